# The Debian package of the harness, made by CPack from a release build of this tree (usually
# GL_HARNESS_ONLY=ON): `cpack -G DEB` in the build directory writes golden-harness_<version>_<arch>.deb
# with what `cmake --install` installs under /usr: the library, its headers, the CMake package and
# golden_discover_cases, golden_cli and its manual page, and the package's copyright and changelog.
# Debian wants manual pages and changelogs compressed; gzip -n keeps no time stamp in them.
include(GNUInstallDirs)
set(GL_DEB_PACKAGE golden-harness)

find_program(GL_GZIP gzip)
if(GL_GZIP AND NOT WIN32)
  set(compressed "${CMAKE_CURRENT_BINARY_DIR}/debian")
  foreach(pair "golden_cli.1.gz;${PROJECT_SOURCE_DIR}/golden_cli/golden_cli.1"
               "changelog.Debian.gz;${PROJECT_SOURCE_DIR}/cmake/debian/changelog")
    list(POP_FRONT pair output)
    add_custom_command(OUTPUT "${compressed}/${output}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${compressed}"
      COMMAND sh -c "\"$1\" -9nc \"$2\" >\"$3\"" sh "${GL_GZIP}" "${pair}" "${compressed}/${output}"
      DEPENDS "${pair}" VERBATIM)
  endforeach()
  add_custom_target(golden_package_files ALL DEPENDS "${compressed}/golden_cli.1.gz" "${compressed}/changelog.Debian.gz")
  install(FILES "${compressed}/golden_cli.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES "${compressed}/changelog.Debian.gz" "${PROJECT_SOURCE_DIR}/cmake/debian/copyright"
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${GL_DEB_PACKAGE})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${GL_DEB_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "golden_live developers")
# Who answers for the package; a release names a real address (-DGL_DEB_MAINTAINER=...).
set(GL_DEB_MAINTAINER "golden_live developers <golden-live@example.org>" CACHE STRING
  "The Debian package's maintainer, as the Maintainer field writes it")
set(CPACK_PACKAGE_CONTACT "${GL_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "golden test harness for command-line programs, and golden_cli")
set(CPACK_PACKAGE_DESCRIPTION "A C++20 test harness library for suites of named cases that run\n\
command-line programs and check their output against golden files, with\n\
its CMake package (find_package(golden_harness), and golden_discover_cases\n\
for CTest), and golden_cli, which runs transcript files of commands and\n\
what they print against a program under test.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The first packaging of the version: 1.0.0-1, as the changelog says.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A suite links the static library with a C++20 compiler and finds it with CMake.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cmake (>= 3.25), g++ (>= 4:12) | clang (>= 1:14)")
include(CPack)
