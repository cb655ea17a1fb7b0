# The extension built through PGXS against this build's static library, and
# installed by the component `postgres` into the server's own folders.
if(NOT EXISTS "${TARQUEL_PG_CONFIG}")
  message(FATAL_ERROR "TARQUEL_BUILD_PG_EXTENSION: no pg_config at ${TARQUEL_PG_CONFIG} "
                      "(Debian's postgresql-server-dev-15, or -DTARQUEL_PG_CONFIG=...)")
endif()
find_program(TARQUEL_MAKE NAMES make gmake REQUIRED)
foreach(query pkglibdir sharedir pgxs version)
  execute_process(COMMAND "${TARQUEL_PG_CONFIG}" --${query} OUTPUT_VARIABLE _pg_${query}
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${TARQUEL_PG_CONFIG} --${query} failed")
  endif()
endforeach()
if(NOT EXISTS "${_pg_pgxs}")
  message(FATAL_ERROR "TARQUEL_BUILD_PG_EXTENSION: PGXS missing (${_pg_pgxs}); install postgresql-server-dev")
endif()
string(REGEX MATCH "[0-9]+" TARQUEL_PG_MAJOR "${_pg_version}")
set(TARQUEL_PG_MAJOR ${TARQUEL_PG_MAJOR} CACHE INTERNAL "Major version of the server the extension is built for")

# The packages install under /usr; the server's folders are placed there.
foreach(dir pkglibdir sharedir)
  cmake_path(IS_PREFIX CMAKE_INSTALL_PREFIX "${_pg_${dir}}" NORMALIZE _under)
  if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr" OR NOT _under)
    message(FATAL_ERROR "TARQUEL_BUILD_PG_EXTENSION: ${_pg_${dir}} must lie under the install prefix, "
                        "configure with -DCMAKE_INSTALL_PREFIX=/usr")
  endif()
  cmake_path(RELATIVE_PATH _pg_${dir} BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" OUTPUT_VARIABLE _pg_rel_${dir})
endforeach()

set(_pgxs_dir ${CMAKE_CURRENT_BINARY_DIR}/pgxs)
file(MAKE_DIRECTORY ${_pgxs_dir})
add_custom_command(OUTPUT ${_pgxs_dir}/tarquel.so
  COMMAND ${TARQUEL_MAKE} -C ${_pgxs_dir} -f ${CMAKE_CURRENT_SOURCE_DIR}/Makefile
          VPATH=${CMAKE_CURRENT_SOURCE_DIR} PG_CONFIG=${TARQUEL_PG_CONFIG} TARQUEL_BUILD_DIR=${PROJECT_BINARY_DIR}
  DEPENDS tarquel_static ${CMAKE_CURRENT_SOURCE_DIR}/tarquel_pg.c ${CMAKE_CURRENT_SOURCE_DIR}/Makefile
          ${PROJECT_SOURCE_DIR}/capi/tarquel.h
  COMMENT "PostgreSQL ${TARQUEL_PG_MAJOR} extension (PGXS)"
  VERBATIM)
add_custom_target(tarquel_pg ALL DEPENDS ${_pgxs_dir}/tarquel.so)

install(PROGRAMS ${_pgxs_dir}/tarquel.so DESTINATION ${_pg_rel_pkglibdir} COMPONENT postgres EXCLUDE_FROM_ALL)
# Every script of the extension: the first version's and each update path,
# since the control file's default version is reached through them.
file(GLOB _pg_scripts CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tarquel--*.sql)
install(FILES tarquel.control ${_pg_scripts} DESTINATION ${_pg_rel_sharedir}/extension
  COMPONENT postgres EXCLUDE_FROM_ALL)
# Stripped like the targets when the install strips (cpack, --strip).
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${_pg_rel_pkglibdir}/tarquel.so\" COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT postgres EXCLUDE_FROM_ALL)
