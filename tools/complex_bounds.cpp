// SPDX-License-Identifier: MIT
// The remainder bounds of the complex accurate path (src/dawson/complex_accurate.cpp) against the
// true remainders by Arb, on a grid of z and every number of terms N up to about |z|^2. Prints
// the least ratio bound/|remainder| of each bound (every one must be at least 1), and exits 1 if
// one is below 1.
//   near the real axis (y < 1): |R_N| <= 10.1 Q_N and |Im R_N| <= y Q_N (20.2 N/x + 57),
//     Q_N = sqrt((2N)!)/(2x^2)^N, R_N = F - S_N;
//   away from it (y >= 1): |R| <= G_N/(2y), G_N = (2N-1)!!/(2|z|^2)^N, and
//     |Re R| <= x (2N+1) H_N/(2y^2), H_N = (2N-1)!!/(2y^2)^N, R = F - (i sqrt(pi)/2) e^(-z^2) -
//     S_N;
//   Taylor's tail after the terms k < K, once 4|z|^2 <= 2K + 1: |Re| <= 2(2K+1) t_K x and
//     |Im| <= 2(2K+1) t_K y, t_K = (2|z|^2)^K/(2K+1)!!.
#include <acb.h>
#include <acb_hypgeom.h>
#include <arb.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace {

void dawson(acb_t f, const acb_t z, slong prec) {
  acb_t e;
  arb_t s;
  acb_init(e);
  arb_init(s);
  acb_hypgeom_erfi(f, z, prec);
  acb_sqr(e, z, prec);
  acb_neg(e, e);
  acb_exp(e, e, prec);
  acb_mul(f, f, e, prec);
  arb_const_sqrt_pi(s, prec);
  acb_mul_arb(f, f, s, prec);
  acb_mul_2exp_si(f, f, -1);
  acb_clear(e);
  arb_clear(s);
}

// log2 of |v| (its midpoint), -inf for zero.
double log2_abs(const arb_t v) {
  arf_t m;
  arf_init(m);
  arf_abs(m, arb_midref(v));
  if (arf_is_zero(m)) {
    arf_clear(m);
    return -INFINITY;
  }
  fmpz_t e;
  fmpz_init(e);
  arf_t mant;
  arf_init(mant);
  arf_frexp(mant, e, m);
  const double r = std::log2(arf_get_d(mant, ARF_RND_NEAR)) + static_cast<double>(fmpz_get_si(e));
  arf_clear(mant);
  fmpz_clear(e);
  arf_clear(m);
  return r;
}

double worst[5] = {INFINITY, INFINITY, INFINITY, INFINITY, INFINITY};
const char* names[5] = {"near the real axis |R_N|", "near the real axis |Im R_N|",
                        "away from it |R|", "away from it |Re R|", "Taylor's tails"};

void note(int which, double log2_bound, const arb_t remainder) {
  const double r = log2_bound - log2_abs(remainder);  // log2(bound/|remainder|)
  if (r < worst[which]) worst[which] = r;
}

// S_N(z) for N = 1, 2, ...: calls back with N and F - S_N (less `subtract` first).
template <typename Each>
void remainders(double x, double y, int n_max, const acb_t subtract, slong prec, Each each) {
  acb_t z, f, inv, v, term, r;
  acb_init(z);
  acb_init(f);
  acb_init(inv);
  acb_init(v);
  acb_init(term);
  acb_init(r);
  acb_set_d_d(z, x, y);
  dawson(f, z, prec);
  acb_sub(f, f, subtract, prec);
  acb_inv(inv, z, prec);
  acb_sqr(v, inv, prec);
  acb_mul_2exp_si(term, inv, -1);
  acb_set(r, f);
  for (int n = 1; n <= n_max; ++n) {
    acb_sub(r, r, term, prec);  // minus the term k = n - 1
    each(n, r);
    acb_mul(term, term, v, prec);
    acb_mul_ui(term, term, static_cast<ulong>(2 * n - 1), prec);
    acb_mul_2exp_si(term, term, -1);
  }
  acb_clear(z);
  acb_clear(f);
  acb_clear(inv);
  acb_clear(v);
  acb_clear(term);
  acb_clear(r);
}

}  // namespace

int main() {
  acb_t zero;
  acb_init(zero);
  // Near the real axis.
  for (const double x : {6.5, 8.0, 12.0, 20.0, 40.0}) {
    for (const double y : {1e-30, 1e-3, 0.3, 0.7, 0.999}) {
      const slong prec = static_cast<slong>(3 * x * x) + 256;
      const int n_max = static_cast<int>(x * x);
      remainders(x, y, n_max, zero, prec, [&](int n, const acb_t r) {
        // log2 Q_N = log2(sqrt((2N)!)) - N log2(2x^2)
        const double lq = 0.5 * std::lgamma(2.0 * n + 1) / std::log(2.0) - n * std::log2(2 * x * x);
        arb_t a;
        arb_init(a);
        acb_abs(a, r, prec);
        note(0, std::log2(10.1) + lq, a);
        note(1, std::log2(y) + lq + std::log2(20.2 * n / x + 57), acb_imagref(r));
        arb_clear(a);
      });
    }
  }
  // Away from it.
  for (const double x : {0.0, 1e-8, 0.5, 3.0, 10.0, 30.0}) {
    for (const double y : {1.0, 2.0, 5.0, 10.0, 30.0}) {
      const double r2 = x * x + y * y;
      if (r2 < 20) continue;
      const slong prec = static_cast<slong>(3 * r2) + 256;
      acb_t e, z;
      acb_init(e);
      acb_init(z);
      acb_set_d_d(z, x, y);
      acb_sqr(e, z, prec);
      acb_neg(e, e);
      acb_exp(e, e, prec);
      arb_t s;
      arb_init(s);
      arb_const_sqrt_pi(s, prec);
      acb_mul_arb(e, e, s, prec);
      acb_mul_2exp_si(e, e, -1);
      acb_mul_onei(e, e);
      remainders(x, y, static_cast<int>(r2), e, prec, [&](int n, const acb_t r) {
        // log2 of (2N-1)!! = log2((2N)!/(2^N N!))
        const double ldf = (std::lgamma(2.0 * n + 1) - std::lgamma(n + 1.0)) / std::log(2.0) - n;
        arb_t a;
        arb_init(a);
        acb_abs(a, r, prec);
        note(2, ldf - n * std::log2(2 * r2) - std::log2(2 * y), a);
        if (x > 0)
          note(3,
               std::log2(x) + std::log2(2.0 * n + 1) + ldf - n * std::log2(2 * y * y) -
                   std::log2(2 * y * y),
               acb_realref(r));
        arb_clear(a);
      });
      arb_clear(s);
      acb_clear(e);
      acb_clear(z);
    }
  }
  // Taylor's tails.
  for (const double x : {1e-20, 0.3, 1.0, 3.0, 5.0}) {
    for (const double y : {1e-20, 0.2, 1.0, 4.0}) {
      const slong prec = 600;
      acb_t z, f, term, z2, r;
      acb_init(z);
      acb_init(f);
      acb_init(term);
      acb_init(z2);
      acb_init(r);
      acb_set_d_d(z, x, y);
      dawson(f, z, prec);
      acb_sqr(z2, z, prec);
      acb_mul_si(z2, z2, -2, prec);
      acb_set(term, z);
      acb_sub(r, f, term, prec);  // F minus the terms k < K, K = 1 here
      const double r2 = x * x + y * y;
      for (int k = 1; k < 400; ++k) {
        // r = F - sum_{j<k} a_j; bound when 4|z|^2 <= 2k + 1.
        if (4 * r2 <= 2 * k + 1) {
          const double lt = k * std::log2(2 * r2) -
                            (std::lgamma(2.0 * k + 2) - std::lgamma(k + 1.0)) / std::log(2.0) + k;
          const double lb = std::log2(2.0 * (2 * k + 1)) + lt;
          if (lb > -500) {
            note(4, lb + std::log2(x), acb_realref(r));
            note(4, lb + std::log2(y), acb_imagref(r));
          }
        }
        acb_mul(term, term, z2, prec);
        acb_div_ui(term, term, static_cast<ulong>(2 * k + 1), prec);
        acb_sub(r, r, term, prec);
      }
      acb_clear(z);
      acb_clear(f);
      acb_clear(term);
      acb_clear(z2);
      acb_clear(r);
    }
  }
  acb_clear(zero);
  bool ok = true;
  for (int i = 0; i < 5; ++i) {
    std::printf("%-30s least bound/|remainder| = 2^%.6f\n", names[i], worst[i]);
    ok = ok && worst[i] >= 0;
  }
  return ok ? 0 : 1;
}
