// SPDX-License-Identifier: MIT
// Options that change what an operation rounds to cannot build the library. Its own targets pin
// the options it needs after a consumer's (CMakeLists.txt); this stops a build that got one
// through anyway, or that bypasses those targets, before it computes other digits.
#include <cfloat>

#if defined(__FAST_MATH__)
#error \
    "the library cannot be built with -ffast-math or -Ofast: its results depend on every rounding"
#endif
#if defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error \
    "the library cannot be built with -ffinite-math-only: it takes and returns infinities and NaNs"
#endif
#if defined(__GNUC__) && !defined(__clang__) && defined(__GCC_IEC_559) && __GCC_IEC_559 == 0
#error \
    "the library needs IEEE 754 arithmetic: no -funsafe-math-optimizations, -fassociative-math, -freciprocal-math, -fno-signed-zeros or -fsingle-precision-constant"
#endif
#if (defined(__i386__) || defined(_M_IX86)) && !defined(__SSE2_MATH__) && !defined(_M_IX86_FP)
#error \
    "on 32-bit x86 the library computes doubles with SSE2 (-msse2 -mfpmath=sse): the x87 unit's excess precision would round them differently"
#endif
#if defined(_M_IX86_FP) && _M_IX86_FP < 2
#error "on 32-bit x86 the library computes doubles with SSE2 (/arch:SSE2)"
#endif
#if FLT_EVAL_METHOD != 0 && FLT_EVAL_METHOD != -1
#error "float and double operations must round to their own type (FLT_EVAL_METHOD 0)"
#endif
