// SPDX-License-Identifier: MIT
// Where Extended is the software form, its operations' fast paths are inlined into the evaluators'
// loops; their exact slow paths stay out of line. Private to the library.
// The library's evaluator sources are compiled as one translation unit (CMake's UNITY_BUILD on
// dawson_eval) for this reason alone: the operations are defined in soft_extended.cpp, and only in
// the same unit can the compiler inline them, without link-time optimisation and without moving
// their definitions into a header. Nothing else relies on it; the sources also build one by one.
#pragma once

#include <dawson/dawson.h>

#if DAWSON_EXTENDED_IS_SOFT && (defined(__GNUC__) || defined(__clang__))
#define DAWSON_INLINE_OPERATIONS __attribute__((flatten))
#else
#define DAWSON_INLINE_OPERATIONS
#endif
