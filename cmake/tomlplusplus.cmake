# toml++, the header-only TOML reader of Debian's libtomlplusplus-dev, as the target tomlplusplus::tomlplusplus.
# A host build finds <toml++/toml.h> on its include path (or in GL_TOMLPLUSPLUS_INCLUDE_DIR). The
# cross build puts only toml++'s own directory on its include path, as cmake/dtl.cmake does for dtl.
if(NOT TARGET tomlplusplus::tomlplusplus)
  if(CMAKE_CROSSCOMPILING)
    set(GL_TOMLPLUSPLUS_HEADER_DIR /usr/include/toml++ CACHE PATH
        "Headers of toml++ for the cross build (libtomlplusplus-dev)")
    if(NOT EXISTS ${GL_TOMLPLUSPLUS_HEADER_DIR}/toml.h)
      message(FATAL_ERROR "no toml.h in ${GL_TOMLPLUSPLUS_HEADER_DIR}: install libtomlplusplus-dev (scripts/setup)")
    endif()
    set(GL_TOMLPLUSPLUS_INCLUDE_DIR ${CMAKE_BINARY_DIR}/_deps/tomlplusplus/include)
    file(MAKE_DIRECTORY ${GL_TOMLPLUSPLUS_INCLUDE_DIR})
    file(CREATE_LINK ${GL_TOMLPLUSPLUS_HEADER_DIR} ${GL_TOMLPLUSPLUS_INCLUDE_DIR}/toml++ SYMBOLIC)
  else()
    find_path(GL_TOMLPLUSPLUS_INCLUDE_DIR toml++/toml.h DOC "Directory that holds toml++/toml.h (libtomlplusplus-dev)")
    if(NOT GL_TOMLPLUSPLUS_INCLUDE_DIR)
      message(FATAL_ERROR "no toml++/toml.h found: install libtomlplusplus-dev (scripts/setup), or name its "
                          "directory in GL_TOMLPLUSPLUS_INCLUDE_DIR")
    endif()
  endif()
  add_library(tomlplusplus::tomlplusplus INTERFACE IMPORTED GLOBAL)
  set_target_properties(tomlplusplus::tomlplusplus PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${GL_TOMLPLUSPLUS_INCLUDE_DIR}
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${GL_TOMLPLUSPLUS_INCLUDE_DIR})
endif()
