# CLI11 for the cross build: Debian's header-only copy, reached through a
# folder that holds only its CLI/ headers (the package's own config would
# put the whole of the host's /usr/include before the cross compiler's).
if(NOT TARGET CLI11::CLI11)
  set(_cli11_root ${CMAKE_BINARY_DIR}/cli11-include)
  file(MAKE_DIRECTORY ${_cli11_root})
  file(CREATE_LINK /usr/include/CLI ${_cli11_root}/CLI SYMBOLIC)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_cli11_root})
endif()
set(CLI11_FOUND TRUE)
