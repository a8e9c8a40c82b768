# dtl, the header-only diff library of Debian's libdtl-dev, as the target dtl::dtl, for the host
# and the cross build alike. Only its own directory is put on the include path: /usr/include as
# a whole would shadow MinGW's C library headers with the host's in the cross build.
if(NOT TARGET dtl::dtl)
  set(GL_DTL_HEADER_DIR /usr/include/dtl CACHE PATH "Headers of dtl (Debian package libdtl-dev)")
  if(NOT EXISTS ${GL_DTL_HEADER_DIR}/dtl.hpp)
    message(FATAL_ERROR "no dtl/dtl.hpp in ${GL_DTL_HEADER_DIR}: install libdtl-dev (scripts/setup)")
  endif()
  set(include_root ${CMAKE_BINARY_DIR}/_deps/dtl/include)
  file(MAKE_DIRECTORY ${include_root})
  file(CREATE_LINK ${GL_DTL_HEADER_DIR} ${include_root}/dtl SYMBOLIC)
  add_library(dtl::dtl INTERFACE IMPORTED GLOBAL)
  set_target_properties(dtl::dtl PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${include_root}
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${include_root})
  unset(include_root)
endif()
