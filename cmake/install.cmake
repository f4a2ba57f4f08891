# SPDX-License-Identifier: MIT
# Installation in two parts, which are also the two Debian packages:
# - program (package dawson): the program, its man page, desktop entry and icon;
# - development (package libdawson-dev): the headers, the static library and the CMake package
#   (find_package(dawson) gives dawson::dawson).
# Each carries the licence as a Debian copyright file and the changelog. A parent project that adds
# this one as a subproject installs the library alone, and only when DAWSON_INSTALL is on.

# The library: what a parent project that adds this one as a subproject gets as well.
install(TARGETS dawson_eval EXPORT dawsonTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        COMPONENT development)
install(FILES include/dawson/api.h include/dawson/dawson.h include/dawson/dawson_c.h
              include/dawson/report.h include/dawson/soft_extended.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/dawson COMPONENT development)
# pkg-config's view of the same library, for C and for builds without CMake. Its paths are
# relative to the file itself (${pcfiledir}), where the install directories are relative to the
# prefix, so that --prefix at install time and DESTDIR give a file that is still right.
get_target_property(dawson_library_type dawson_eval TYPE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(runtime_libs " -lstdc++ -lm")
endif()
if(dawson_library_type STREQUAL "SHARED_LIBRARY")
  # The shared library names its C++ runtime itself; a static link needs it.
  set(DAWSON_PC_LIBS "")
  set(DAWSON_PC_LIBS_PRIVATE "${runtime_libs}")
else()
  # The static archive only: every link needs the C++ runtime it was built against.
  set(DAWSON_PC_LIBS "${runtime_libs}")
  set(DAWSON_PC_LIBS_PRIVATE "")
endif()
set(DAWSON_PC_CFLAGS "")
if(DAWSON_SOFT_EXTENDED)
  string(APPEND DAWSON_PC_CFLAGS " -DDAWSON_SOFT_EXTENDED")
endif()
if(WIN32 AND dawson_library_type STREQUAL "SHARED_LIBRARY")
  string(APPEND DAWSON_PC_CFLAGS " -DDAWSON_SHARED")
endif()
set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(DAWSON_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(DAWSON_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(DAWSON_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  # One ".." for each component of lib/pkgconfig (or lib/<multiarch>/pkgconfig).
  string(REGEX REPLACE "[^/]+" ".." up "${pc_dir}")
  set(DAWSON_PC_PREFIX "\${pcfiledir}/${up}")
  set(DAWSON_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(DAWSON_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(cmake/dawson.pc.in ${CMAKE_CURRENT_BINARY_DIR}/dawson.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/dawson.pc DESTINATION ${pc_dir} COMPONENT development)
set(dawson_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/dawson)
install(EXPORT dawsonTargets NAMESPACE dawson:: DESTINATION ${dawson_cmake_dir}
        COMPONENT development)
include(CMakePackageConfigHelpers)
configure_package_config_file(cmake/dawsonConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/dawsonConfig.cmake
                              INSTALL_DESTINATION ${dawson_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/dawsonConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/dawsonConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/dawsonConfigVersion.cmake
        DESTINATION ${dawson_cmake_dir} COMPONENT development)

if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

set(doc_files ${CMAKE_CURRENT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${doc_files})

# The man page with the project's version, compressed as Debian wants it.
configure_file(docs/dawson.1.in ${doc_files}/dawson.1 @ONLY)
configure_file(packaging/changelog.in ${doc_files}/changelog @ONLY)

# The licence in Debian's machine-readable copyright format: its text as an indented block.
file(READ LICENSE license_text)
string(REGEX REPLACE "^MIT License\n\n" "" license_text "${license_text}")
string(REGEX REPLACE "\n$" "" license_text "${license_text}")
string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " license_text "${license_text}")
file(WRITE ${doc_files}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: dawson
Upstream-Contact: Quorvane <dawson@quorvane.example>

Files: *
Copyright: 2026 Quorvane
License: MIT
 ${license_text}
")

find_program(GZIP gzip)
if(GZIP)
  add_custom_command(
    OUTPUT ${doc_files}/dawson.1.gz ${doc_files}/changelog.gz
    COMMAND ${GZIP} -9nkf ${doc_files}/dawson.1 ${doc_files}/changelog
    DEPENDS ${doc_files}/dawson.1 ${doc_files}/changelog
    COMMENT "Compressing the man page and the changelog")
  add_custom_target(dawson_docs ALL DEPENDS ${doc_files}/dawson.1.gz ${doc_files}/changelog.gz)
  set(man_page ${doc_files}/dawson.1.gz)
  set(changelog ${doc_files}/changelog.gz)
else()
  set(man_page ${doc_files}/dawson.1)
  set(changelog ${doc_files}/changelog)
endif()

install(TARGETS dawson RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
if(NOT WIN32)
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
  install(FILES assets/dawson.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          COMPONENT program)
  install(FILES assets/dawson.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          COMPONENT program)
  install(FILES ${doc_files}/copyright ${changelog}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/dawson COMPONENT program)
  install(FILES ${doc_files}/copyright ${changelog}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libdawson-dev COMPONENT development)
endif()

set(CPACK_PACKAGE_NAME dawson)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Quorvane)
set(CPACK_PACKAGE_CONTACT "Quorvane <dawson@quorvane.example>")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
# CPack puts one summary before every package's description; this value is the one it reads as
# "none", so that the first line of each package's own description below is its synopsis.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME dawson)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "${PROJECT_DESCRIPTION}
For every number typed, prints Dawson's integral F(x) twice over: a reference
value from McCabe's continued fraction in x87 extended precision, to 17
significant digits, and five rational approximations of orders 5 down to 1 in
double precision, to 6 digits, so that the accuracy of each can be read off.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libdawson-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "Dawson integral evaluators for C++ (static library)
The evaluators of the dawson program as a static library with its headers and
a CMake package: Dawson's integral by McCabe's continued fraction in x87
extended precision (or an exact software form of it where long double is
another format), and five rational approximations in double precision.")
include(CPack)
