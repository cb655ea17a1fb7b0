# The DEB generator's settings, and the files every Debian package carries:
# /usr/share/doc/PACKAGE/copyright (machine-readable) and changelog.Debian.gz.
# The two libraries come with shlibs files and activate the ldconfig
# trigger instead of running ldconfig from maintainer scripts.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarquel)
set(CPACK_PACKAGE_VENDOR "The Tarquel developers")
# Each component's description starts with its own synopsis line. CPack's
# DEB generator puts the project's summary line before it unless that
# summary is CPack's default one, so it stays the default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${TARQUEL_PACKAGE_COMPONENTS})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(TARQUEL_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tarquel maintainers <maintainers@tarquel.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "Debian packages: configure with -DCMAKE_INSTALL_PREFIX=/usr for Debian's layout "
                 "(libraries in lib/<multiarch>); this build puts them in ${CMAKE_INSTALL_LIBDIR}")
endif()

# The system libraries each binary needs, found by dpkg-shlibdeps where
# dpkg-dev is there.
find_program(TARQUEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TARQUEL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libc6, libstdc++6")
  set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "libc6, libstdc++6, libcsv3")
  set(CPACK_DEBIAN_DEBPYTHON_PACKAGE_DEPENDS "libc6, libstdc++6")
  set(CPACK_DEBIAN_POSTGRES_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()
# shlibs for the libraries: a program built against this version needs at
# least this version.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtarquel${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtarquel-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME tarquel)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_DEBPYTHON_PACKAGE_NAME python3-tarquel)
set(CPACK_DEBIAN_DEBPYTHON_PACKAGE_SECTION python)
# The package module's soname holds the whole version, and so does the
# package's name, as Debian names library packages after their sonames.
set(CPACK_DEBIAN_PACKAGE_PACKAGE_NAME libc3-tarquel${PROJECT_VERSION})
# Its one library beyond the C and C++ runtimes is libtarquel1's, a
# component dependency that dpkg-shlibdeps cannot resolve before
# libtarquel1 is installed.
set(CPACK_DEBIAN_PACKAGE_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
if(TARGET tarquel_pg)
  set(CPACK_DEBIAN_POSTGRES_PACKAGE_NAME postgresql-${TARQUEL_PG_MAJOR}-tarquel)
  set(CPACK_DEBIAN_POSTGRES_PACKAGE_SECTION database)
  list(APPEND CPACK_DEBIAN_POSTGRES_PACKAGE_DEPENDS postgresql-${TARQUEL_PG_MAJOR})
  list(JOIN CPACK_DEBIAN_POSTGRES_PACKAGE_DEPENDS ", " CPACK_DEBIAN_POSTGRES_PACKAGE_DEPENDS)
endif()
# The extension module is built for one Python version: the package needs
# an interpreter of that version.
if(TARGET tarquel_python)
  string(REPLACE "." ";" _py "${TARQUEL_PYTHON_MAJOR_MINOR}")
  list(GET _py 0 _py_major)
  list(GET _py 1 _py_minor)
  math(EXPR _py_next "${_py_minor} + 1")
  list(APPEND CPACK_DEBIAN_DEBPYTHON_PACKAGE_DEPENDS
    "python3 (>= ${_py_major}.${_py_minor})" "python3 (<< ${_py_major}.${_py_next})")
  list(JOIN CPACK_DEBIAN_DEBPYTHON_PACKAGE_DEPENDS ", " CPACK_DEBIAN_DEBPYTHON_PACKAGE_DEPENDS)
endif()

# Synopsis, then the long description.
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "Blowfish encryption component - shared library
Tarquel encrypts and decrypts strings, files and streams with Blowfish in
the ECB, CBC, CFB and OFB modes. This package holds the shared library and
the SQLite extension (/usr/lib/<multiarch>/sqlite3/tarquel.so).")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "Blowfish encryption component - development files
Tarquel encrypts and decrypts with Blowfish. This package holds the C++ and
C headers, the static library, the CMake package (find_package(Tarquel))
and the pkg-config file (tarquel).")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime Package)
set(CPACK_COMPONENT_TOOL_DESCRIPTION "Blowfish encryption of files, pipes, strings and CSV columns
The tarquel command encrypts and decrypts files, pipes, strings and chosen
columns of CSV files with Blowfish, with a man page and bash and zsh
completion.")
set(CPACK_COMPONENT_DEBPYTHON_DESCRIPTION "Blowfish encryption component - Python 3 module
The tarquel module gives Python scripts Tarquel's Blowfish encryption of
bytes, strings, files and streams, typed for mypy.")
set(CPACK_COMPONENT_PACKAGE_DESCRIPTION "Blowfish encryption component - package module
The package module registers the Tarquel component on its palette page and
carries the palette resources, for hosts built for this exact version.")
set(CPACK_COMPONENT_PACKAGE_DEPENDS Runtime)
set(CPACK_COMPONENT_POSTGRES_DESCRIPTION "Blowfish column functions for PostgreSQL ${TARQUEL_PG_MAJOR}
The tarquel extension (CREATE EXTENSION tarquel) gives PostgreSQL
${TARQUEL_PG_MAJOR} functions that encrypt and decrypt column values with
Blowfish. The library is linked in: the extension needs no other package.")

# The ldconfig trigger for the packages with libraries in the linker's
# folders. CPack adds maintainer scripts that run ldconfig unless the list
# names a postinst and a postrm of the package's own: the names given here
# are files that do not exist, so none is shipped and the trigger does the
# work.
set(_ldconfig_extra ${CMAKE_CURRENT_LIST_DIR}/debian/triggers ${PROJECT_BINARY_DIR}/debian/none/postinst
                    ${PROJECT_BINARY_DIR}/debian/none/postrm)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${_ldconfig_extra})
set(CPACK_DEBIAN_PACKAGE_PACKAGE_CONTROL_EXTRA ${_ldconfig_extra})

# The Python package byte-compiles its module when installed and removes the
# compiled files before it is removed, with python3's py3compile and py3clean.
if(TARGET tarquel_python)
  set(package ${CPACK_DEBIAN_DEBPYTHON_PACKAGE_NAME})
  foreach(script postinst prerm)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/python-${script}.in ${PROJECT_BINARY_DIR}/debian/scripts/${package}/${script}
      @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    list(APPEND CPACK_DEBIAN_DEBPYTHON_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/scripts/${package}/${script})
  endforeach()
  set(CPACK_DEBIAN_DEBPYTHON_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

# copyright: the format's identifier as the machine's own dpkg gives it in
# its copyright file, the notice and the licence from LICENSE.
set(TARQUEL_DEB_FORMAT_LINE "")
if(EXISTS /usr/share/doc/dpkg/copyright)
  file(STRINGS /usr/share/doc/dpkg/copyright _format LIMIT_COUNT 1 REGEX "^Format: ")
  if(_format)
    set(TARQUEL_DEB_FORMAT_LINE "${_format}\n")
  endif()
endif()
if(NOT TARQUEL_DEB_FORMAT_LINE)
  message(STATUS "Debian packages: no machine-readable copyright format line found in dpkg's copyright file")
endif()
file(READ ${PROJECT_SOURCE_DIR}/LICENSE _license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" _notice "${_license}")
set(TARQUEL_DEB_COPYRIGHT "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^[^\n]*\n\nCopyright[^\n]*\n\n" "" _license "${_license}")
string(REGEX REPLACE "\n+$" "" _license "${_license}")
string(REGEX REPLACE "\n\n" "\n.\n" _license "${_license}")
string(REPLACE "\n" "\n " TARQUEL_DEB_LICENSE_TEXT " ${_license}")
# The changelog entry's date: SOURCE_DATE_EPOCH where it is set.
string(TIMESTAMP TARQUEL_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

find_program(TARQUEL_GZIP gzip REQUIRED)
foreach(component ${TARQUEL_PACKAGE_COMPONENTS})
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(dir ${PROJECT_BINARY_DIR}/debian/${package})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${dir}/copyright @ONLY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${dir}/changelog.Debian @ONLY)
  execute_process(COMMAND ${TARQUEL_GZIP} -9 -n -f -k ${dir}/changelog.Debian COMMAND_ERROR_IS_FATAL ANY)
  set(files ${dir}/copyright ${dir}/changelog.Debian.gz)
  # Lintian's tags that do not apply to these packages, each with its reason.
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
    RENAME ${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
  install(FILES ${files} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
