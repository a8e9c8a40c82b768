# GoogleTest for the cross build, compiled from the sources of Debian's googletest package.
# Provides GTest::gtest, GTest::gtest_main, GTest::gmock and GTest::gmock_main like the host's
# installed package does.
if(NOT TARGET GTest::gtest)
  set(GL_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "Sources of GoogleTest")
  if(NOT EXISTS ${GL_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
    set(GTest_FOUND FALSE)
    set(GTest_NOT_FOUND_MESSAGE "no GoogleTest sources in ${GL_GOOGLETEST_SOURCE_DIR} (Debian package googletest)")
    return()
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${GL_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)
  # Not our code: its warnings must not fail a build with warnings as errors.
  foreach(target gtest gtest_main gmock gmock_main)
    target_compile_options(${target} PRIVATE -w)
  endforeach()
endif()
set(GTest_FOUND TRUE)
