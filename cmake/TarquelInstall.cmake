# Installing: the headers, the static and the shared library, the package
# module, a CMake package (find_package(Tarquel) gives Tarquel::Tarquel, the
# shared library, and Tarquel::Static) and a pkg-config file (tarquel).
include(CMakePackageConfigHelpers)

set(TARQUEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tarquel)
set(TARQUEL_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set_target_properties(tarquel_shared PROPERTIES EXPORT_NAME Tarquel)
set_target_properties(tarquel_static PROPERTIES EXPORT_NAME Static)
install(TARGETS tarquel_shared tarquel_static EXPORT TarquelTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
# The public headers only, under one versioned root; the internals
# (Tarquel/detail/, the framework's own helpers) stay in the source tree.
set(TARQUEL_PUBLIC_HEADERS
  Tarquel/Batch.h Tarquel/CipherStream.h Tarquel/Export.h Tarquel/FileJob.h Tarquel/FileTargets.h Tarquel/Identify.h Tarquel/ModeNames.h Tarquel/SecureWipe.h Tarquel/Tarquel.h
  Tarquel/TarquelCore.h Tarquel/TarquelErrors.h Tarquel/TarquelTypes.h Tarquel/TextCheck.h Tarquel/Version.h
  framework/Classes.h framework/Component.h framework/Exceptions.h framework/Export.h framework/FormText.h framework/Object.h
  framework/Streams.h framework/TypInfo.h)
foreach(header ${TARQUEL_PUBLIC_HEADERS})
  get_filename_component(dir ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${TARQUEL_INSTALL_INCLUDEDIR}/${dir}
    COMPONENT Development)
endforeach()

install(EXPORT TarquelTargets NAMESPACE Tarquel:: DESTINATION ${TARQUEL_CMAKE_DIR} COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TarquelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TarquelConfig.cmake INSTALL_DESTINATION ${TARQUEL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TarquelConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TarquelConfig.cmake ${PROJECT_BINARY_DIR}/TarquelConfigVersion.cmake
  DESTINATION ${TARQUEL_CMAKE_DIR} COMPONENT Development)

# The .pc file finds the prefix from its own place, so it stays right for
# any `cmake --install --prefix`.
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR} OR IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR})
  message(FATAL_ERROR "pkg-config file: CMAKE_INSTALL_LIBDIR and CMAKE_INSTALL_INCLUDEDIR must be relative")
endif()
file(RELATIVE_PATH TARQUEL_PC_TO_PREFIX /prefix/${TARQUEL_PKGCONFIG_DIR} /prefix)
string(REGEX REPLACE "/$" "" TARQUEL_PC_TO_PREFIX "${TARQUEL_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarquel.pc.in ${PROJECT_BINARY_DIR}/tarquel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tarquel.pc DESTINATION ${TARQUEL_PKGCONFIG_DIR} COMPONENT Development)
