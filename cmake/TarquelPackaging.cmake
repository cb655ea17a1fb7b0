# Debian packages through CPack's DEB generator, one per install component,
# made from a build configured with -DCMAKE_INSTALL_PREFIX=/usr, so that the
# libraries land in Debian's multiarch folder (CMAKE_INSTALL_LIBDIR):
#
#   cmake -S . -B build-debs -DCMAKE_INSTALL_PREFIX=/usr -DTARQUEL_BUILD_PG_EXTENSION=ON
#   cmake --build build-debs -j2
#   cpack -G DEB --config build-debs/CPackConfig.cmake -B packages
#
# scripts/check-debs.sh does that and runs lintian on the result.
#
#   libtarquel1            Runtime      the shared library and the SQLite extension
#   libtarquel-dev         Development  headers, static library, CMake package, pkg-config file
#   tarquel                Tool         the tarquel tool, its man page, bash and zsh completion
#   python3-tarquel        debpython    the Python module, in /usr/lib/python3/dist-packages
#   libc3-tarquelVERSION   Package      the package module with its palette resources
#   postgresql-15-tarquel  postgres     the PostgreSQL extension (TARQUEL_BUILD_PG_EXTENSION)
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
if(TARGET tarquel_pg)
  list(APPEND TARQUEL_PACKAGE_COMPONENTS postgres)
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

include(cmake/TarquelDebian.cmake)
include(CPack)

# The packages built, unpacked into a scratch root and used from there.
if(TARQUEL_BUILD_TESTS AND TARGET tarquel)
  add_test(NAME package.deb
    COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/test-packages.sh ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/package-test
            "$<$<TARGET_EXISTS:tarquel_python>:${Python3_EXECUTABLE}>")
  set_tests_properties(package.deb PROPERTIES LABELS package TIMEOUT 600 SKIP_RETURN_CODE 77)
endif()
