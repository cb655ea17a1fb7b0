# Configures the source tree twice in a scratch folder, with the tests on and
# TARQUEL_BUILD_EXAMPLES off, then on, and checks that the example programs
# and the tests that run them are there exactly when the option is on.
#
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DCXX=...
#         -P ExamplesOptionTest.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var SOURCE_DIR WORK_DIR GENERATOR CXX)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "ExamplesOptionTest.cmake: ${var} not given")
  endif()
endforeach()

# Runs a command; its output in `out_var`, or the test stops when it fails.
function(run out_var)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " cmd)
    message(FATAL_ERROR "failed (${rc}): ${cmd}\n${out}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

set(example_targets form_streaming encrypt_string_and_file)
set(example_tests example.form_streaming example.encrypt_string_and_file install.examples)

foreach(value OFF ON)
  set(dir ${WORK_DIR}/examples-${value})
  file(REMOVE_RECURSE ${dir})
  run(configured ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${dir} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
      -DTARQUEL_BUILD_EXAMPLES=${value} -DTARQUEL_BUILD_TESTS=ON -DTARQUEL_BUILD_CLI=OFF
      -DTARQUEL_BUILD_BENCH=OFF -DTARQUEL_BUILD_FUZZ=OFF)
  run(targets ${CMAKE_COMMAND} --build ${dir} --target help)
  run(tests ${CMAKE_CTEST_COMMAND} --test-dir ${dir} -N)
  foreach(name ${example_targets} ${example_tests})
    if(name IN_LIST example_targets)
      set(listing "${targets}")
      set(what "target")
    else()
      set(listing "${tests}")
      set(what "test")
    endif()
    string(REGEX MATCH "[ :]${name}([\r\n: ]|$)" found "${listing}")
    if(value AND NOT found)
      message(FATAL_ERROR "TARQUEL_BUILD_EXAMPLES=ON: no ${what} ${name}")
    elseif(NOT value AND found)
      message(FATAL_ERROR "TARQUEL_BUILD_EXAMPLES=OFF, yet there is the ${what} ${name}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR}/examples-OFF ${WORK_DIR}/examples-ON)
message(STATUS "TARQUEL_BUILD_EXAMPLES honoured: examples and their tests only when it is on")
