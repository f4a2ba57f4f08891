// SPDX-License-Identifier: MIT
// Function attributes of the library's sources, one macro for each purpose, defined once.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
// Kept out of line: a path rarely taken, whose code would otherwise crowd its caller's (a loop's
// registers, a straight path's copies of its arguments).
#define DAWSON_NOINLINE __attribute__((noinline))
// Laid out among the code that rarely runs, apart from the hot paths.
#define DAWSON_COLD __attribute__((cold))
// Reads nothing but its arguments and writes nothing: calls with the same arguments may merge.
#define DAWSON_PURE __attribute__((pure))
// Always inlined, so that a function built for fused multiply-adds has them in every helper it
// calls (an out-of-line copy compiled without them would call the C library's fma).
#define DAWSON_ALWAYS_INLINE __attribute__((always_inline)) inline
#elif defined(_MSC_VER)
#define DAWSON_NOINLINE __declspec(noinline)
#define DAWSON_COLD
#define DAWSON_PURE
#define DAWSON_ALWAYS_INLINE __forceinline
#else
#define DAWSON_NOINLINE
#define DAWSON_COLD
#define DAWSON_PURE
#define DAWSON_ALWAYS_INLINE inline
#endif
