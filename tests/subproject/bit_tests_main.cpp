// SPDX-License-Identifier: MIT
// The bit-exact tests' entry under a parent's flags: a program linked with -ffast-math starts with
// flush-to-zero and denormals-are-zero set, under which the tests' own checks of subnormal values
// would fail; the tests run in the default environment (the library guards itself against the
// other, as its own tests check).
#include <gtest/gtest.h>

#include <cfenv>

int main(int argc, char** argv) {
  std::fesetenv(FE_DFL_ENV);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
