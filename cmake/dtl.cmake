# dtl, the header-only diff library of Debian's libdtl-dev, as the target dtl::dtl.
# A host build finds <dtl/dtl.hpp> on its include path (or in GL_DTL_INCLUDE_DIR). The cross build
# puts only dtl's own directory on its include path: /usr/include as a whole would shadow MinGW's
# C library headers with the host's.
if(NOT TARGET dtl::dtl)
  if(CMAKE_CROSSCOMPILING)
    set(GL_DTL_HEADER_DIR /usr/include/dtl CACHE PATH "Headers of dtl for the cross build (libdtl-dev)")
    if(NOT EXISTS ${GL_DTL_HEADER_DIR}/dtl.hpp)
      message(FATAL_ERROR "no dtl.hpp in ${GL_DTL_HEADER_DIR}: install libdtl-dev (scripts/setup)")
    endif()
    set(GL_DTL_INCLUDE_DIR ${CMAKE_BINARY_DIR}/_deps/dtl/include)
    file(MAKE_DIRECTORY ${GL_DTL_INCLUDE_DIR})
    file(CREATE_LINK ${GL_DTL_HEADER_DIR} ${GL_DTL_INCLUDE_DIR}/dtl SYMBOLIC)
  else()
    find_path(GL_DTL_INCLUDE_DIR dtl/dtl.hpp DOC "Directory that holds dtl/dtl.hpp (libdtl-dev)")
    if(NOT GL_DTL_INCLUDE_DIR)
      message(FATAL_ERROR "no dtl/dtl.hpp found: install libdtl-dev (scripts/setup), or name its "
                          "directory in GL_DTL_INCLUDE_DIR")
    endif()
  endif()
  add_library(dtl::dtl INTERFACE IMPORTED GLOBAL)
  set_target_properties(dtl::dtl PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${GL_DTL_INCLUDE_DIR}
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${GL_DTL_INCLUDE_DIR})
endif()
