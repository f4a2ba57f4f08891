// SPDX-License-Identifier: MIT
// The ball arithmetic of the complex accurate path against MPFR: every ball must hold MPFR's
// value (computed with 256 bits more), and its radius must be small (at most 2^-(64n - 16)
// relative, n limbs), at every precision from 1 to 70 limbs, on seeded arguments.
#include "../src/dawson/multiprecision.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace {

namespace mp = dawson_integral::detail::mp;

void to_mpfr(mpfr_t out, const mp::Float& v) {
  mpfr_set_ui(out, 0, MPFR_RNDN);
  mpfr_t limb;
  mpfr_init2(limb, 64);
  for (std::size_t i = v.limbs.size(); i-- > 0;) {
    mpfr_mul_2ui(out, out, 64, MPFR_RNDN);
    mpfr_set_ui(limb, 0, MPFR_RNDN);
    mpfr_set_ui_2exp(limb, static_cast<unsigned long>(v.limbs[i] >> 32), 32, MPFR_RNDN);
    mpfr_add_ui(limb, limb, static_cast<unsigned long>(v.limbs[i] & 0xFFFFFFFFu), MPFR_RNDN);
    mpfr_add(out, out, limb, MPFR_RNDN);  // exact: the precision holds every limb
  }
  mpfr_mul_2si(out, out, static_cast<long>(v.exponent), MPFR_RNDN);
  if (v.negative) mpfr_neg(out, out, MPFR_RNDN);
  mpfr_clear(limb);
}

// |value - mid| <= rad, and rad <= |value| 2^-(64n - 16) (for a value not zero).
void expect_holds(const mp::Ball& b, const mpfr_t value, int n, const char* what) {
  const mpfr_prec_t prec = 64 * static_cast<mpfr_prec_t>(b.mid.limbs.size()) + 64 * n + 512;
  mpfr_t mid, d, rad;
  mpfr_inits2(prec, mid, d, rad, static_cast<mpfr_ptr>(nullptr));
  to_mpfr(mid, b.mid);
  mpfr_sub(d, value, mid, MPFR_RNDN);
  mpfr_abs(d, d, MPFR_RNDN);
  mpfr_set_ui_2exp(rad, static_cast<unsigned long>(b.rad.m), static_cast<long>(b.rad.e), MPFR_RNDN);
  EXPECT_LE(mpfr_cmp(d, rad), 0) << what << " at " << n << " limbs: the ball misses the value";
  if (!mpfr_zero_p(value)) {
    mpfr_abs(d, value, MPFR_RNDN);
    mpfr_mul_2si(d, d, -(64 * n - 16), MPFR_RNDN);
    EXPECT_LE(mpfr_cmp(rad, d), 0) << what << " at " << n << " limbs: the radius is too large";
  }
  mpfr_clears(mid, d, rad, static_cast<mpfr_ptr>(nullptr));
}

TEST(Multiprecision, ElementaryFunctionsHoldMpfrValues) {
  std::mt19937_64 gen(12345);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const int n : {1, 2, 3, 5, 8, 17, 40, 70}) {
    const mpfr_prec_t prec = 64 * n + 256;
    mpfr_t a, b, r;
    mpfr_inits2(prec, a, b, r, static_cast<mpfr_ptr>(nullptr));
    for (int i = 0; i < 20; ++i) {
      const double x = std::ldexp(unit(gen), static_cast<int>(unit(gen) * 40) - 20);
      const double y = std::ldexp(1 + unit(gen), static_cast<int>(unit(gen) * 600) - 500);
      const mp::Ball bx = mp::ball_exact(mp::float_from_double(x));
      const mp::Ball by = mp::ball_exact(mp::float_from_double(y));
      mpfr_set_d(a, x, MPFR_RNDN);
      mpfr_set_d(b, y, MPFR_RNDN);
      // A sum (whose truncated midpoint may end in zero limbs), a difference, a product, a
      // quotient by an integer, a reciprocal.
      mpfr_add(r, a, b, MPFR_RNDN);
      expect_holds(mp::ball_add(bx, by, n), r, n, "add");
      mpfr_sub(r, a, b, MPFR_RNDN);
      expect_holds(mp::ball_sub(bx, by, n), r, n, "sub");
      mpfr_mul(r, a, b, MPFR_RNDN);
      expect_holds(mp::ball_mul(bx, by, n), r, n, "mul");
      mpfr_div_ui(r, a, 12345679, MPFR_RNDN);
      expect_holds(mp::ball_div_ui(bx, 12345679, n), r, n, "div_ui");
      mp::Ball inv;
      ASSERT_TRUE(mp::ball_inverse(by, n, inv));
      mpfr_ui_div(r, 1, b, MPFR_RNDN);
      expect_holds(inv, r, n, "inverse");
      // exp on [-10^5, 10^5], sin and cos on [-1, 1].
      const double t = (unit(gen) - 0.5) * (i < 10 ? 20 : 2e5);
      mpfr_set_d(a, t, MPFR_RNDN);
      mpfr_exp(r, a, MPFR_RNDN);
      expect_holds(mp::ball_exp(mp::ball_exact(mp::float_from_double(t)), n), r, n, "exp");
      const double s = 2 * unit(gen) - 1;
      mp::Ball bs, bc;
      mp::ball_sin_cos(mp::ball_exact(mp::float_from_double(s)), n, bs, bc);
      mpfr_set_d(a, s, MPFR_RNDN);
      mpfr_sin(r, a, MPFR_RNDN);
      expect_holds(bs, r, n, "sin");
      mpfr_cos(r, a, MPFR_RNDN);
      expect_holds(bc, r, n, "cos");
    }
    mpfr_clears(a, b, r, static_cast<mpfr_ptr>(nullptr));
  }
}

// sin(2xy) and cos(2xy) for 2xy up to 2^2049, by the reduction modulo pi/2, against MPFR's own
// reduction at enough bits.
TEST(Multiprecision, SineAndCosineOfHugeProducts) {
  std::mt19937_64 gen(777);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const int n : {1, 2, 8, 40}) {
    const mpfr_prec_t prec = 64 * n + 2400;
    mpfr_t a, r;
    mpfr_inits2(prec, a, r, static_cast<mpfr_ptr>(nullptr));
    for (int i = 0; i < 30; ++i) {
      const double x = std::ldexp(1 + unit(gen), static_cast<int>(unit(gen) * 2046) - 1023);
      double y = std::ldexp(1 + unit(gen), static_cast<int>(unit(gen) * 2046) - 1023);
      if (i == 0) y = 1.7976931348623157e308;
      const double xx = i == 0 ? 1.7976931348623157e308 : x;
      mpfr_set_d(a, xx, MPFR_RNDN);
      mpfr_mul_d(a, a, y, MPFR_RNDN);  // exact at this precision
      mpfr_mul_2ui(a, a, 1, MPFR_RNDN);
      mp::Ball s, c;
      ASSERT_TRUE(mp::sin_cos_of_twice_product(xx, y, n, s, c));
      mpfr_sin(r, a, MPFR_RNDN);
      expect_holds(s, r, n, "sin(2xy)");
      mpfr_cos(r, a, MPFR_RNDN);
      expect_holds(c, r, n, "cos(2xy)");
    }
    mpfr_clears(a, r, static_cast<mpfr_ptr>(nullptr));
  }
}

}  // namespace
