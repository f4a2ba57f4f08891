/* SPDX-License-Identifier: MIT */
/* DAWSON_API marks the names the library exports; everything else in it stays hidden. A shared
 * library built with -fvisibility=hidden shows only these; on Windows the DLL exports them, and
 * a program that links the DLL imports them (DAWSON_SHARED, which the CMake package and
 * dawson.pc define for it). Usable from C89 and C++. */
#ifndef DAWSON_API_H
#define DAWSON_API_H

#ifndef DAWSON_API
#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(DAWSON_BUILDING_SHARED)
#define DAWSON_API __declspec(dllexport)
#elif defined(DAWSON_SHARED)
#define DAWSON_API __declspec(dllimport)
#else
#define DAWSON_API
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define DAWSON_API __attribute__((visibility("default")))
#else
#define DAWSON_API
#endif
#endif

#endif /* DAWSON_API_H */
