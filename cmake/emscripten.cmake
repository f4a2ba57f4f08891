# SPDX-License-Identifier: MIT
# WebAssembly with Debian's emscripten: the page for browsers, and the tests and the console
# program run under node. There long double is IEEE quad, so the software Extended is chosen.
# Emscripten's JavaScript glue fails under node 20's fetch unless it is turned off.
find_program(NODE_JS_EXECUTABLE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${NODE_JS_EXECUTABLE} --no-experimental-fetch)
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
# C++ exceptions as WebAssembly's own: a failing read becomes the input stream's bad state, and
# the page catches a failed allocation, at no cost on the paths that throw nothing (emscripten's
# older JavaScript exceptions wrap every call that might throw in a trampoline).
set(CMAKE_CXX_FLAGS_INIT "-fwasm-exceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fwasm-exceptions")
