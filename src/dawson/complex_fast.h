// SPDX-License-Identifier: MIT
// The complex fast path's test hook: either form of its exact products.
#pragma once

#include "complex_core.h"

namespace dawson_integral::detail {

// cdawson_fast with exact products by fused multiply-adds (fma, where the host has them) or by
// Dekker's splitting: the same decisions and parts either way.
bool cdawson_fast_with_products(double x, double y, Format format, ComplexParts& out, bool fma);

}  // namespace dawson_integral::detail
