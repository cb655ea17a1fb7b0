# Debian packages through CPack's DEB generator, one per install component:
#
#   cpack -G DEB --config build/CPackConfig.cmake -B packages
#
#   libtarquel1            Runtime      the shared library and the SQLite extension
#   libtarquel-dev         Development  headers, static library, CMake package, pkg-config file
#   tarquel                Tool         the tarquel tool, its man page, bash and zsh completion
#   python3-tarquel        debpython    the Python module, in /usr/lib/python3/dist-packages
#   libc3-tarquel          Package      the package module with its palette resources
#
# `cmake --install build --component NAME [--strip]` installs the same
# components. Binaries go into the packages stripped.
set(TARQUEL_PACKAGE_COMPONENTS Runtime Development Package)
if(TARGET tarquel)
  list(APPEND TARQUEL_PACKAGE_COMPONENTS Tool)
endif()
if(TARGET tarquel_python)
  list(APPEND TARQUEL_PACKAGE_COMPONENTS debpython)
endif()

# On Windows: one ZIP with everything, `cpack` in the build folder:
#   Tarquel-VERSION-win64.zip   bin/ (DLLs, tarquel.exe), lib/ (import and
#                               static libraries, CMake package), include/
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME Tarquel)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarquel)
set(CPACK_PACKAGE_VENDOR "The Tarquel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Blowfish encryption component")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${TARQUEL_PACKAGE_COMPONENTS})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Tarquel developers")
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# The system libraries each binary needs, found by dpkg-shlibdeps where
# dpkg-dev is there.
find_program(TARQUEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TARQUEL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libc6, libstdc++6")
  set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "libc6, libstdc++6, libcsv3")
endif()

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtarquel${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtarquel-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME tarquel)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_DEBPYTHON_PACKAGE_NAME python3-tarquel)
set(CPACK_DEBIAN_DEBPYTHON_PACKAGE_SECTION python)

set(CPACK_DEBIAN_DEBPYTHON_PACKAGE_DEPENDS "python3")
set(CPACK_DEBIAN_PACKAGE_PACKAGE_NAME libc3-tarquel)
# Its one library beyond the C and C++ runtimes is libtarquel1's, a
# component dependency.
set(CPACK_DEBIAN_PACKAGE_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_PACKAGE_DEPENDS "libc6, libstdc++6")

set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "Tarquel: the shared library and the SQLite extension")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "Tarquel: headers, static library, CMake package and pkg-config file")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime Package)
set(CPACK_COMPONENT_TOOL_DESCRIPTION "tarquel: Blowfish encryption of files, pipes, strings and CSV columns")
set(CPACK_COMPONENT_DEBPYTHON_DESCRIPTION "Tarquel for Python 3")
set(CPACK_COMPONENT_PACKAGE_DESCRIPTION "Tarquel: the package module with its palette resources")
set(CPACK_COMPONENT_PACKAGE_DEPENDS Runtime)

include(CPack)

# The packages built, unpacked into a scratch root and used from there.
if(TARQUEL_BUILD_TESTS AND TARGET tarquel)
  add_test(NAME package.deb
    COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/test-packages.sh ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/package-test
            "$<$<TARGET_EXISTS:tarquel_python>:${Python3_EXECUTABLE}>")
  set_tests_properties(package.deb PROPERTIES LABELS package TIMEOUT 600 SKIP_RETURN_CODE 77)
endif()
