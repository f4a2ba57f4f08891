# SPDX-License-Identifier: MIT
# Installation in parts, which are also the Debian packages:
# - library (package libdawson1, where the library is shared): libdawson.so.1;
# - development (package libdawson-dev): the headers, the link libdawson.so, the static library,
#   dawson.pc and the CMake package (find_package(dawson) gives dawson::dawson, and
#   dawson::dawson_static where both were built);
# - program (package dawson): the program, its man page, desktop entry and icon.
# Each carries the licence as a Debian copyright file and the changelog. A parent project that adds
# this one as a subproject installs the library alone, and only when DAWSON_INSTALL is on.

# The library: what a parent project that adds this one as a subproject gets as well.
# The shared library itself goes to its own package (libdawson1), its link for the linker to the
# development one.
set(dawson_installed dawson_eval)
if(TARGET dawson_static)
  list(APPEND dawson_installed dawson_static)
endif()
install(TARGETS ${dawson_installed} EXPORT dawsonTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
                NAMELINK_COMPONENT development
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library)
install(FILES include/dawson/api.h include/dawson/dawson.h include/dawson/dawson_c.h
              include/dawson/report.h include/dawson/soft_extended.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/dawson COMPONENT development)
# pkg-config's view of the same library, for C and for builds without CMake. Its paths are
# relative to the file itself (${pcfiledir}), where the install directories are relative to the
# prefix, so that --prefix at install time and DESTDIR give a file that is still right.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(runtime_libs " -lstdc++ -lm")
endif()
if(dawson_library_type STREQUAL "SHARED")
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
if(WIN32 AND dawson_library_type STREQUAL "SHARED")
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
  if(dawson_library_type STREQUAL "SHARED")
    install(FILES ${doc_files}/copyright ${changelog}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libdawson${PROJECT_VERSION_MAJOR}
            COMPONENT library)
  endif()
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
if(dawson_library_type STREQUAL "SHARED")
  # The shared library's package, named after its SONAME as Debian names them. The program and
  # the development package depend on it at this very version; the symbols file lists the C
  # names (the C++ ones follow the compiler's mangling and are not promised across compilers).
  set(library_package libdawson${PROJECT_VERSION_MAJOR})
  list(APPEND CPACK_COMPONENTS_ALL library)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${library_package})
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "Dawson integral evaluators (shared library)
The evaluators of the dawson program as a shared library for C and C++:
Dawson's integral by McCabe's continued fraction in x87 extended precision,
five rational approximations in double precision, and the correctly rounded
Dawson integral in double and float.")
  # Control files as Debian's own library packages have them: the symbols and shlibs files for
  # dpkg-shlibdeps, and the trigger that runs ldconfig once after the package is unpacked.
  configure_file(packaging/symbols.in ${doc_files}/symbols @ONLY)
  file(WRITE ${doc_files}/shlibs
       "libdawson ${PROJECT_VERSION_MAJOR} ${library_package} (>= ${PROJECT_VERSION})\n")
  file(WRITE ${doc_files}/triggers "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${doc_files}/symbols ${doc_files}/shlibs
      ${doc_files}/triggers)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/deb_ldconfig_trigger.cmake)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${library_package} (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "${library_package} (= ${PROJECT_VERSION})")
  # The program's own library is not yet on the system when dpkg-shlibdeps looks at it.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_CURRENT_BINARY_DIR})
endif()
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
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "Dawson integral evaluators for C and C++ (development files)
The evaluators of the dawson program with their headers, the static library,
a pkg-config file and a CMake package: Dawson's integral by McCabe's continued
fraction in x87 extended precision (or an exact software form of it where long
double is another format), five rational approximations in double precision,
and the correctly rounded Dawson integral in double and float.")
include(CPack)
