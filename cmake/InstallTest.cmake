# Installs the build into a scratch prefix as the README says (the Runtime and
# Development components, then the package module's) and builds the examples
# outside the source tree against it: through find_package(Tarquel), once with the shared
# and once with the static library, and through pkg-config. Runs each program.
#
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DEXAMPLES_DIR=... -DEXAMPLES=a;b
#         -DLIBDIR=lib -DINCLUDEDIR=include -DGENERATOR=... -DCXX=... -DCC=...
#         [-DFLAGS="compile and link flags"] -P InstallTest.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var BUILD_DIR WORK_DIR EXAMPLES_DIR EXAMPLES LIBDIR INCLUDEDIR GENERATOR CXX CC)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "InstallTest.cmake: ${var} not given")
  endif()
endforeach()

# Runs a command; stops the test with its output when it fails.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " cmd)
    message(FATAL_ERROR "Failed (${rc}): ${cmd}\n${out}")
  endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# The README's route: the Runtime and the Development components, nothing
# more, give a complete CMake package and pkg-config file.
foreach(component Runtime Development)
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component ${component})
endforeach()
foreach(file
    ${INCLUDEDIR}/Tarquel/Tarquel.h ${INCLUDEDIR}/tarquel.h ${INCLUDEDIR}/framework/Component.h ${INCLUDEDIR}/framework/FormText.h
    ${INCLUDEDIR}/c3_tarquel/Package.h ${LIBDIR}/libtarquel.a ${LIBDIR}/libtarquel.so
    ${LIBDIR}/cmake/Tarquel/TarquelConfig.cmake
    ${LIBDIR}/cmake/Tarquel/TarquelConfigVersion.cmake ${LIBDIR}/pkgconfig/tarquel.pc)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "Not installed: ${file}")
  endif()
endforeach()
# No link that leads nowhere.
file(GLOB_RECURSE links LIST_DIRECTORIES false ${prefix}/*)
foreach(link ${links})
  if(IS_SYMLINK ${link} AND NOT EXISTS ${link})
    message(FATAL_ERROR "Installed, but a link to nothing: ${link}")
  endif()
endforeach()

# The package module's component adds its library and Tarquel::Package; a
# consumer that asks for the component is refused without it and gets the
# target with it.
file(WRITE ${WORK_DIR}/package-consumer/CMakeLists.txt [=[
cmake_minimum_required(VERSION 3.25)
project(PackageConsumer LANGUAGES CXX)
find_package(Tarquel 1.14 REQUIRED COMPONENTS Package)
get_target_property(module Tarquel::Package LOCATION)
if(NOT EXISTS "${module}")
  message(FATAL_ERROR "Tarquel::Package points to ${module}, which does not exist")
endif()
]=])
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK_DIR}/package-consumer -B ${WORK_DIR}/package-consumer/before
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "find_package(Tarquel COMPONENTS Package) succeeded without the Package component")
endif()
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component Package)
if(NOT EXISTS ${prefix}/${LIBDIR}/libc3_tarquel.so.1.14.2.4)
  message(FATAL_ERROR "Not installed: ${LIBDIR}/libc3_tarquel.so.1.14.2.4")
endif()
run(${CMAKE_COMMAND} -S ${WORK_DIR}/package-consumer -B ${WORK_DIR}/package-consumer/after
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)

# The internals stay behind, and nothing lands as a bare include/framework/.
foreach(file ${INCLUDEDIR}/Tarquel/detail ${INCLUDEDIR}/framework/FileIO.h include/framework include/Tarquel)
  if(EXISTS ${prefix}/${file})
    message(FATAL_ERROR "Installed, but internal: ${file}")
  endif()
endforeach()

# A copy of the examples away from the source tree, so that nothing of it is
# reachable from the build but through the installed files.
file(COPY ${EXAMPLES_DIR}/ DESTINATION ${WORK_DIR}/src FILES_MATCHING PATTERN "*.cpp" PATTERN "*.c" PATTERN "CMakeLists.txt")

foreach(library Tarquel::Tarquel Tarquel::Static)
  string(REPLACE "::" "-" tag ${library})
  set(build ${WORK_DIR}/cmake-${tag})
  run(${CMAKE_COMMAND} -S ${WORK_DIR}/src -B ${build} -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_C_COMPILER=${CC} "-DCMAKE_C_FLAGS=${FLAGS}" "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}" -DTARQUEL_EXAMPLES_LIBRARY=${library})
  run(${CMAKE_COMMAND} --build ${build})
  foreach(example ${EXAMPLES})
    run(${build}/${example} ${build})
  endforeach()
endforeach()

find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
foreach(query modversion cflags libs variable=libdir)
  execute_process(COMMAND ${PKG_CONFIG} --${query} tarquel RESULT_VARIABLE rc OUTPUT_VARIABLE out
    ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config --${query} tarquel failed: ${err}")
  endif()
  string(REPLACE "variable=" "" query ${query})
  separate_arguments(pc_${query} UNIX_COMMAND "${out}")
endforeach()
if(NOT pc_modversion STREQUAL "1.14.2.4")
  message(FATAL_ERROR "pkg-config version ${pc_modversion}")
endif()
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
file(MAKE_DIRECTORY ${WORK_DIR}/pkg-config)
foreach(example ${EXAMPLES})
  set(exe ${WORK_DIR}/pkg-config/${example})
  if(EXISTS ${WORK_DIR}/src/${example}.c)
    # A C program, compiled and linked by the C compiler alone.
    run(${CC} -std=c99 -Wall -Wextra -Wpedantic -Werror ${flags} ${pc_cflags} ${WORK_DIR}/src/${example}.c -o ${exe}
      ${pc_libs} -Wl,-rpath,${pc_libdir})
  else()
    run(${CXX} -std=c++20 ${flags} ${pc_cflags} ${WORK_DIR}/src/${example}.cpp -o ${exe} ${pc_libs}
      -Wl,-rpath,${pc_libdir})
  endif()
  run(${exe} ${WORK_DIR}/pkg-config)
endforeach()
