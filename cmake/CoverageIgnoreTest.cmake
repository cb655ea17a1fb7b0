# Checks that every line of the fuzzers' coverage ignore list names something
# real: a src: pattern a source file of the tree, a fun: pattern a function
# the library defines. A line that names nothing leaves out nothing.
#
#   cmake -DLIST=coverage-ignore.txt -DSOURCE_DIR=... -DLIBRARY=libtarquel.a
#         -DNM=nm -P CoverageIgnoreTest.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var LIST SOURCE_DIR LIBRARY NM)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "CoverageIgnoreTest.cmake: ${var} not given")
  endif()
endforeach()

file(GLOB sources ${SOURCE_DIR}/*/*.cpp ${SOURCE_DIR}/*/*.h ${SOURCE_DIR}/*/*/*.cpp ${SOURCE_DIR}/*/*/*.h)
execute_process(COMMAND ${NM} --defined-only ${LIBRARY} RESULT_VARIABLE rc OUTPUT_VARIABLE symbols ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} ${LIBRARY} failed: ${err}")
endif()
string(REGEX MATCHALL "[^ \n]+\n" symbols "${symbols}")
list(TRANSFORM symbols STRIP)

file(STRINGS ${LIST} lines)
set(checked 0)
foreach(line ${lines})
  if(line MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  if(NOT line MATCHES "^(src|fun):(.+)$")
    message(FATAL_ERROR "not a src: or fun: line: ${line}")
  endif()
  set(kind ${CMAKE_MATCH_1})
  # The list's glob, * for any run of characters, as an anchored regex.
  string(REGEX REPLACE "([][.+?^$()|\\\\])" "\\\\\\1" regex "${CMAKE_MATCH_2}")
  string(REPLACE "*" ".*" regex "${regex}")
  if(kind STREQUAL "src")
    set(candidates ${sources})
  else()
    set(candidates ${symbols})
  endif()
  list(FILTER candidates INCLUDE REGEX "^${regex}$")
  if(NOT candidates)
    message(FATAL_ERROR "${LIST}: '${line}' names nothing the ${kind} check can find")
  endif()
  math(EXPR checked "${checked} + 1")
endforeach()
message(STATUS "${checked} lines, each naming something that exists")
