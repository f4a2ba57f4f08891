# SPDX-License-Identifier: MIT
# Configures and builds the parent project of this folder in BINARY_DIR with the tree at
# SOURCE_DIR as its subproject; fails if the subproject defined a test, a program, a fuzz target,
# a man page or packages, if its build-tree include directory shows more than the public headers,
# or if the consumer prints other values. With FLAGS, the parent's CMAKE_CXX_FLAGS, it also
# builds and runs the bit-exact tests against the library so built (and skips the checks of the
# targets, which the plain run makes).
# Usage: cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DCXX=... [-DFLAGS=...] -P check.cmake
file(REMOVE_RECURSE ${BINARY_DIR})
set(flag_options)
if(DEFINED FLAGS)
  set(flag_options -DCMAKE_CXX_FLAGS=${FLAGS} -DDAWSON_BIT_TESTS=ON -DCMAKE_BUILD_TYPE=)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/subproject -B ${BINARY_DIR}
                        -G Ninja -DCMAKE_CXX_COMPILER=${CXX} -DDAWSON_SOURCE_DIR=${SOURCE_DIR}
                        ${flag_options}
                RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(failed)
  message(FATAL_ERROR "configuring the parent failed:\n${log}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR}
                RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(failed)
  message(FATAL_ERROR "building the parent failed:\n${log}")
endif()

if(DEFINED FLAGS)
  execute_process(COMMAND ${BINARY_DIR}/bit_tests --gtest_brief=1 RESULT_VARIABLE failed
                  OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(failed)
    message(FATAL_ERROR "under the parent's flags \"${FLAGS}\" the library's bits differ:\n${log}")
  endif()
  message(STATUS "under the parent's flags \"${FLAGS}\": every bit of the tables")
  return()
endif()

find_program(NINJA ninja REQUIRED)
execute_process(COMMAND ${NINJA} -C ${BINARY_DIR} -t targets all OUTPUT_VARIABLE targets)
foreach(unwanted dawson/dawson: unit_tests verification_tests end_to_end_tests fuzz_console
                 dawson.1.gz CPackConfig)
  string(FIND "${targets}" "${unwanted}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the subproject defined ${unwanted}")
  endif()
endforeach()
string(FIND "${targets}" "dawson/libdawson.a:" at)
if(at EQUAL -1)
  message(FATAL_ERROR "no library among the targets:\n${targets}")
endif()
if(EXISTS ${BINARY_DIR}/dawson/CTestTestfile.cmake OR EXISTS ${BINARY_DIR}/CPackConfig.cmake)
  message(FATAL_ERROR "the subproject defined tests or packages")
endif()

# What the parent's compiler sees: the public headers' directory, nothing of src/.
file(STRINGS ${BINARY_DIR}/build.ninja includes REGEX "^ *INCLUDES = ")
foreach(line IN LISTS includes)
  if(line MATCHES "${SOURCE_DIR}/src" OR NOT line MATCHES "${SOURCE_DIR}/include")
    message(FATAL_ERROR "the parent compiles with: ${line}")
  endif()
endforeach()

execute_process(COMMAND ${BINARY_DIR}/consumer OUTPUT_VARIABLE printed
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT printed STREQUAL "0.53807950691276842 0.538081")
  message(FATAL_ERROR "the consumer printed: ${printed}")
endif()
message(STATUS "as a subproject: the library alone, its public headers alone, right values")
