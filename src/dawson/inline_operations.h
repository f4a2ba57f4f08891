// SPDX-License-Identifier: MIT
// Where Extended is the software form, its operations' fast paths are inlined into the evaluators'
// loops (the library is compiled as one translation unit); their exact slow paths stay out of
// line. Private to the library.
#pragma once

#include <dawson/dawson.h>

#if DAWSON_EXTENDED_IS_SOFT && (defined(__GNUC__) || defined(__clang__))
#define DAWSON_INLINE_OPERATIONS __attribute__((flatten))
#else
#define DAWSON_INLINE_OPERATIONS
#endif
