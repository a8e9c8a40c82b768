# nlohmann/json for the cross build: the header-only library of Debian's nlohmann-json3-dev.
# Only its own directory is put on the include path; /usr/include as a whole would shadow
# MinGW's C library headers with the host's.
if(NOT TARGET nlohmann_json::nlohmann_json)
  set(GL_NLOHMANN_JSON_HEADER_DIR /usr/include/nlohmann CACHE PATH "Headers of nlohmann/json")
  if(NOT EXISTS ${GL_NLOHMANN_JSON_HEADER_DIR}/json.hpp)
    set(nlohmann_json_FOUND FALSE)
    set(nlohmann_json_NOT_FOUND_MESSAGE "no nlohmann/json.hpp in ${GL_NLOHMANN_JSON_HEADER_DIR} (Debian package nlohmann-json3-dev)")
    return()
  endif()
  set(include_root ${CMAKE_BINARY_DIR}/_deps/nlohmann_json/include)
  file(MAKE_DIRECTORY ${include_root})
  file(CREATE_LINK ${GL_NLOHMANN_JSON_HEADER_DIR} ${include_root}/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${include_root}
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${include_root})
  unset(include_root)
endif()
set(nlohmann_json_FOUND TRUE)
