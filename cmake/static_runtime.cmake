# gl_link_runtime_statically(<target>): links the C++ runtime (libstdc++ and libgcc) into the
# program, which then starts without loading and relocating them: a program that CTest starts once
# per case starts noticeably faster. Only with GCC-style drivers that take the flags, and never
# under a sanitizer, whose runtime expects the shared C++ runtime. Windows programs keep the
# cross toolchain's own choice.
include(CheckLinkerFlag)
check_linker_flag(CXX "-static-libstdc++;-static-libgcc" GL_HAS_STATIC_CXX_RUNTIME)

function(gl_link_runtime_statically target)
  if(WIN32 OR NOT GL_HAS_STATIC_CXX_RUNTIME)
    return()
  endif()
  if("${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}" MATCHES "-fsanitize")
    return()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
endfunction()
