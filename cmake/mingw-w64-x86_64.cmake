# Cross build for Windows x86-64 with MinGW-w64 on Debian (g++-mingw-w64-x86-64-posix).
# The posix thread model is required: the win32 one has no std::thread or std::mutex.
# Executables are linked statically, so they need no MinGW DLLs at run time; Wine runs them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${GL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${GL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Libraries the host has only for itself are made from what Debian ships as sources or headers
# (cmake/cross/*Config.cmake): GoogleTest from /usr/src/googletest, nlohmann/json from /usr/include.
set(GTest_DIR ${CMAKE_CURRENT_LIST_DIR}/cross CACHE PATH "GoogleTest built from source for the cross build")
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/cross CACHE PATH "nlohmann/json headers for the cross build")

# ctest runs the test programs under Wine when it is installed.
find_program(GL_WINE wine)
if(GL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GL_WINE})
endif()
