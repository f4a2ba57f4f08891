// SPDX-License-Identifier: MIT
// A proved bound on the relative error of dawson_cf, per range of |x|, by Arb's ball arithmetic.
//
// The model (docs/accuracy.md writes it out): every Extended operation returns z(1 + δ) with
// |δ| ≤ u = 2^-64 (round to nearest, 64-bit significand; within the double range no value of the
// loop is subnormal, and a finite last denominator means that nothing overflowed). With y = 2x²
// exact, aₖ = −2(k − 1)y and bₖ = 2k − 1 + y, the computed values are
//   ŷ = y(1 + δ);  b̂₁ = fl(ŷ + 1), b̂₂ = fl(ŷ + 3), b̂ₖ = fl(b̂ₖ₋₁ + 2);  â₂ = −2ŷ, âₖ = fl(âₖ₋₁ −
//   2ŷ); Âₖ = fl(fl(b̂ₖÂₖ₋₁) + fl(âₖÂₖ₋₂)), B̂ₖ likewise;  Ĉₖ = fl(Âₖ/B̂ₖ);  result fl(x·Ĉ_K).
// The error of the convergent is split in two, each propagated by the Green's function of a
// three-term recurrence, which is positive here (every tail denominator of the fraction is), so
// that the absolute values of the local errors give a bound without the cancellation of the
// recurrence itself:
//   1. the roundings of the products and sums: Â, B̂ against the exact recurrence Ã, B̃ on the
//      computed coefficients;
//   2. the rounded coefficients: Ã/B̃ against the exact convergent A/B, where a coefficient's
//      error enters A and B alike, so that only its difference between the two counts.
// Truncation: the exact convergents rise to G = F/x, and G − C_K is bounded by the rest of the
// series of their differences. A stop at K < 100 needs Ĉ_K = Ĉ_{K−1}, which is impossible where
// C_K − C_{K−1} exceeds the rounding noise of the computed difference (the Casoratian of the
// computed sequences) and of the two quotients; the bound over a subinterval of x is the
// largest, over the indices where a stop is possible, of rounding and truncation together.
// Every quantity is a ball over the subinterval (written as normalised ratios of successive
// values, which keeps the balls narrow); subintervals whose ball bound exceeds that of their
// midpoint by more than 1/32 are halved.
//
// Usage:
//   cf_bound [--found ACCURACY.md] [--depth N] [--threads T]
//       the write-up and the table of docs/accuracy.md, the bound beside the largest error found
//       that ACCURACY.md gives per range (at most N = 16 halvings; the output depends on nothing
//       else); exits 1 if any subinterval fails a check or an error found exceeds its bound.
//   cf_bound --at X | --range LO HI     the bound at one x or over one interval.
//   cf_bound --test BITS COUNT          the derivation against an emulation at BITS bits.
// CF_BOUND_DEBUG=1 in the environment writes every subinterval's bound to stderr.
#include <arb.h>
#include <arb_hypgeom.h>
#include <dawson/dawson.h>
#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "step_count.h"

using namespace dawson_integral;

namespace {

constexpr slong prec = 128;
constexpr int last_index = 100;
// The slow stoppers with the largest errors that scans of 10^7 to 3·10^7 draws a range found
// (tools/accuracy measures them too).
constexpr double long_scan_finds[] = {0x1.b8dcab6e4795ep+2, -0x1.0116a9b565445p+3,
                                      -0x1.011998b00f759p+13, -0x1.ffe8fe8f37671p-1};
// The significand's bits: 64 for the format proved; fewer only for the test of the proof itself
// (--test), where the same derivation must hold for an emulation at that precision.
slong significand_bits = 64;
// The exact convergents' differences are followed this far at most before the analytic bound of
// their rest takes over.
constexpr int longest_tail = 20000;

// An Arb ball with a destructor.
struct Ball {
  arb_t v;
  Ball() { arb_init(v); }
  ~Ball() { arb_clear(v); }
  Ball(const Ball&) = delete;
  Ball& operator=(const Ball&) = delete;
  Ball(Ball&& o) noexcept {
    arb_init(v);
    arb_swap(v, o.v);
  }
};

// Balls indexed by int, as the recurrences count.
struct Balls {
  std::vector<Ball> items;
  Balls() = default;
  explicit Balls(int count) : items(static_cast<std::size_t>(count)) {}
  arb_ptr operator[](int i) { return items[static_cast<std::size_t>(i)].v; }
};

// The largest real of a ball, rounded up to a double.
double upper(const arb_t b) {
  arf_t t;
  arf_init(t);
  arb_get_ubound_arf(t, b, 64);
  const double d = arf_get_d(t, ARF_RND_UP);
  arf_clear(t);
  return d;
}

// What a subinterval gives: the bound (an upper bound of the relative error for every x in it),
// the largest index at which a stop is possible, and whether every check of the model held.
struct Outcome {
  double bound;
  int last_possible;
  bool valid;
  double fallback;  // |fl(0.5/x)/F − 1| at most, the result where the fraction overflows
};

// Small helpers on balls.
void one_plus(arb_t r, const arb_t a) { arb_add_ui(r, a, 1, prec); }
void one_minus(arb_t r, const arb_t a) {
  arb_sub_ui(r, a, 1, prec);
  arb_neg(r, r);
}

// cₖ = |aₖ|/(bₖ·bₖ₋₁) = 2(k − 1)y/((2k − 1 + y)(2k − 3 + y)) over y in [y_lo, y_hi]: it rises up
// to y* = √((2k − 1)(2k − 3)) and falls beyond, so its ends and, inside, y* enclose it.
void c_over(arb_t c, int k, const arb_t y_lo, const arb_t y_hi) {
  Ball v, d, e, ys;
  auto at = [&](arb_t r, const arb_t yy) {
    arb_mul_ui(v.v, yy, static_cast<ulong>(2 * (k - 1)), prec);
    arb_add_ui(d.v, yy, static_cast<ulong>(2 * k - 1), prec);
    arb_add_ui(e.v, yy, static_cast<ulong>(2 * k - 3), prec);
    arb_mul(d.v, d.v, e.v, prec);
    arb_div(r, v.v, d.v, prec);
  };
  Ball c2;
  at(c, y_lo);
  at(c2.v, y_hi);
  arb_union(c, c, c2.v, prec);
  arb_set_ui(ys.v, static_cast<ulong>((2 * k - 1) * (2 * k - 3)));
  arb_sqrt(ys.v, ys.v, prec);
  if (!arb_lt(ys.v, y_lo) && !arb_gt(ys.v, y_hi)) {
    at(c2.v, ys.v);
    arb_union(c, c, c2.v, prec);
  }
}

// Normalised ratios wₖ = Xₖ/(bₖXₖ₋₁) of a positive solution of Xₖ = bₖXₖ₋₁ − |aₖ|Xₖ₋₂, from
// w_first = 1: wₖ = 1 − cₖ/wₖ₋₁. False if one is not proved positive.
bool normalised_ratios(Balls& c, int first, int last, Balls& w) {
  arb_one(w[first]);
  Ball t;
  for (int k = first + 1; k <= last; ++k) {
    arb_div(t.v, c[k], w[k - 1], prec);
    one_minus(w[k], t.v);
    if (!arb_is_positive(w[k])) return false;
  }
  return true;
}

// The bound over x in [lo, hi] (0 < lo ≤ hi, doubles).
Outcome bound_over(double lo, double hi) {
  const int n = last_index;
  Ball x, y, y_lo, y_hi, u, t;
  bool valid = true;
  arb_set_d(y_lo.v, lo);
  arb_sqr(y_lo.v, y_lo.v, prec);
  arb_mul_2exp_si(y_lo.v, y_lo.v, 1);
  arb_set_d(y_hi.v, hi);
  arb_sqr(y_hi.v, y_hi.v, prec);
  arb_mul_2exp_si(y_hi.v, y_hi.v, 1);
  arb_union(y.v, y_lo.v, y_hi.v, prec);  // y = 2x², x² rising for x > 0
  arb_one(u.v);
  arb_mul_2exp_si(u.v, u.v, -significand_bits);
  // The sum's rounding against its rounded value: u(1 + 32u) (tools/cf_step.gappa).
  Ball u_sum;
  arb_mul_2exp_si(u_sum.v, u.v, 5);
  one_plus(u_sum.v, u_sum.v);
  arb_mul(u_sum.v, u_sum.v, u.v, prec);

  // Exact coefficients and bounds e_b, e_a on the computed ones' absolute errors, and their
  // relative forms β* = e_b/b, α* = e_a/|a|.
  Balls b(n + 1), a(n + 1), eb(n + 1), ea(n + 1), beta(n + 1), alpha(n + 1);
  for (int k = 1; k <= n; ++k) {
    arb_add_ui(b[k], y.v, static_cast<ulong>(2 * k - 1), prec);
    arb_mul_ui(a[k], y.v, static_cast<ulong>(2 * (k - 1)), prec);  // |aₖ|
  }
  {
    Ball uy, yhat, m, cap, two_uy;
    arb_mul(uy.v, u.v, y.v, prec);  // |ŷ − y| ≤ u·y
    arb_add(yhat.v, y.v, uy.v, prec);
    // fl(ŷ + c): error at most u·(ŷ + c), and at most c (ŷ itself is a representable neighbour).
    for (int k = 1; k <= 2; ++k) {
      const ulong c = k == 1 ? 1 : 3;
      arb_add_ui(m.v, yhat.v, c, prec);
      arb_mul(m.v, m.v, u.v, prec);
      arb_set_ui(cap.v, c);
      arb_min(m.v, m.v, cap.v, prec);
      arb_add(eb[k], uy.v, m.v, prec);
    }
    // b̂ₖ = fl(b̂ₖ₋₁ + 2): error at most u·(bₖ + e_b(k − 1)), and at most 2.
    for (int k = 3; k <= n; ++k) {
      arb_add(m.v, b[k], eb[k - 1], prec);
      arb_mul(m.v, m.v, u.v, prec);
      arb_set_ui(cap.v, 2);
      arb_min(m.v, m.v, cap.v, prec);
      arb_add(eb[k], eb[k - 1], m.v, prec);
    }
    // â₂ = −2ŷ exactly; âₖ = fl(âₖ₋₁ − 2ŷ) = aₖ + (âₖ₋₁ − aₖ₋₁) − 2(ŷ − y) + a rounding of at
    // most u·(|aₖ| + e_a(k − 1) + 2uy).
    arb_zero(ea[1]);
    arb_mul_2exp_si(two_uy.v, uy.v, 1);
    arb_set(ea[2], two_uy.v);
    for (int k = 3; k <= n; ++k) {
      arb_add(m.v, a[k], ea[k - 1], prec);
      arb_add(m.v, m.v, two_uy.v, prec);
      arb_mul(m.v, m.v, u.v, prec);
      arb_add(ea[k], ea[k - 1], two_uy.v, prec);
      arb_add(ea[k], ea[k], m.v, prec);
    }
    for (int k = 1; k <= n; ++k) {
      arb_div(beta[k], eb[k], b[k], prec);
      if (k >= 2) arb_div(alpha[k], ea[k], a[k], prec);
    }
  }
  // cₖ exact (tight over the subinterval) and ĉₖ of the computed coefficients:
  // ĉ = c·(1 ± α*)/((1 ± β*ₖ)(1 ± β*ₖ₋₁)).
  Balls c(n + 1), hc(n + 1);
  for (int k = 2; k <= n; ++k) {
    c_over(c[k], k, y_lo.v, y_hi.v);
    Ball f, g;
    arb_one(f.v);
    arb_add_error(f.v, alpha[k]);
    arb_one(g.v);
    arb_add_error(g.v, beta[k]);
    arb_div(f.v, f.v, g.v, prec);
    arb_one(g.v);
    arb_add_error(g.v, beta[k - 1]);
    arb_div(f.v, f.v, g.v, prec);
    arb_mul(hc[k], c[k], f.v, prec);
  }
  // Normalised ratios: B from B₁/(b₁B₀) = 1, A from A₂/(b₂A₁) = 1; exact and computed
  // coefficients. qₖ = |aₖ|Xₖ₋₂/Xₖ = cₖ/(wₖwₖ₋₁).
  Balls wB(n + 1), wA(n + 1), hwB(n + 1), hwA(n + 1);
  valid = normalised_ratios(c, 1, n, wB) && valid;
  valid = normalised_ratios(c, 2, n, wA) && valid;
  valid = normalised_ratios(hc, 1, n, hwB) && valid;
  valid = normalised_ratios(hc, 2, n, hwA) && valid;
  auto q_of = [&](arb_t q, Balls& cc, Balls& w, int k) {
    arb_mul(q, w[k], w[k - 1], prec);
    arb_div(q, cc[k], q, prec);
  };

  // σₖ ≥ |error of Xₖ|/Xₖ for the local errors of a solution, propagated by the positive Green's
  // function: the differences Δₖ = σₖ − σₖ₋₁ obey Δₖ = qₖΔₖ₋₁ + sₖ, every term positive, with the
  // source sₖ = x1ₖ(1 + σₖ₋₁)/wₖ + x2ₖ(1 + σₖ₋₂)qₖ (the local error over Xₖ). For the roundings
  // x1 = x2 = u, and the sum's rounding, at most u'·X̂ₖ with u' = u(1 + 32u), adds u'(1 + σₖ):
  // Δₖ(1 − u') = qΔₖ₋₁ + sₖ + u'(1 + σₖ₋₁). σ is 0 before start − 1, σ_{start−1} = Δ_{start−1}
  // = delta0.
  auto propagate = [&](Balls& cc, Balls& w, int start, Balls* x1, Balls* x2, const arb_t delta0,
                       Balls& sigma) {
    for (auto& e : sigma.items) arb_zero(e.v);
    Ball delta, q, src, p1, p2, v;
    arb_set(delta.v, delta0);
    arb_set(sigma[start - 1], delta0);
    for (int k = start; k <= n; ++k) {
      q_of(q.v, cc, w, k);
      one_plus(v.v, sigma[k - 1]);
      arb_div(p1.v, v.v, w[k], prec);
      arb_mul(p1.v, p1.v, x1 ? (*x1)[k] : u.v, prec);
      one_plus(v.v, sigma[k - 2]);
      arb_mul(p2.v, v.v, q.v, prec);
      arb_mul(p2.v, p2.v, x2 ? (*x2)[k] : u.v, prec);
      arb_add(src.v, p1.v, p2.v, prec);
      arb_mul(delta.v, delta.v, q.v, prec);
      arb_add(delta.v, delta.v, src.v, prec);
      if (!x1) {
        one_plus(v.v, sigma[k - 1]);
        arb_mul(v.v, v.v, u_sum.v, prec);
        arb_add(delta.v, delta.v, v.v, prec);
        one_minus(v.v, u_sum.v);
        arb_div(delta.v, delta.v, v.v, prec);
      }
      arb_add(sigma[k], sigma[k - 1], delta.v, prec);
    }
  };

  // 1. The roundings of the products and sums, against Ã, B̃ (the exact recurrence on the
  // computed coefficients): Â₁ = 1 and Â₂ = b̂₂ are exact, B̂₀ = 1 and B̂₁ = b̂₁ too.
  Ball zero;
  arb_zero(zero.v);
  Balls sA(n + 1), sB(n + 1), tA(n + 1), tB(n + 1);
  propagate(hc, hwA, 3, nullptr, nullptr, zero.v, sA);
  propagate(hc, hwB, 2, nullptr, nullptr, zero.v, sB);
  // ε1ₖ ≥ |Ĉₖ/C̃ₖ − 1|, Ĉₖ = (Âₖ/B̂ₖ)(1 + δ): the larger of (1 + σA)(1 + u)/(1 − σB) − 1 and
  // 1 − (1 − σA)(1 − u)/(1 + σB).
  Balls eps1(n + 1);
  for (int k = 2; k <= n; ++k) {
    Ball num, den, e_hi, e_lo;
    one_plus(num.v, sA[k]);
    one_plus(t.v, u.v);
    arb_mul(num.v, num.v, t.v, prec);
    one_minus(den.v, sB[k]);
    if (!arb_is_positive(den.v)) valid = false;
    arb_div(e_hi.v, num.v, den.v, prec);
    arb_sub_ui(e_hi.v, e_hi.v, 1, prec);
    one_minus(num.v, sA[k]);
    one_minus(t.v, u.v);
    arb_mul(num.v, num.v, t.v, prec);
    one_plus(den.v, sB[k]);
    arb_div(e_lo.v, num.v, den.v, prec);
    one_minus(e_lo.v, e_lo.v);
    arb_max(eps1[k], e_hi.v, e_lo.v, prec);
  }

  // 2. The coefficients' errors: τ ≥ |Ãₖ/Aₖ − 1|, |B̃ₖ/Bₖ − 1|, sources e_b, e_a. Ã₂ − A₂ =
  // b̂₂ − b₂ (A₁ exact, A₀ = 0), B̃₁ − B₁ = b̂₁ − b₁ (B₀ exact).
  propagate(c, wA, 3, &beta, &alpha, beta[2], tA);
  propagate(c, wB, 2, &beta, &alpha, beta[1], tB);

  // Differences of the exact convergents in units of C₁: D₁ = 1, Dᵢ = Dᵢ₋₁·qᵢ; Cs_m = C_m/C₁ =
  // D₁ + … + D_m.
  Balls D(n + 1), Cs(n + 1), q(n + 1);
  arb_one(D[1]);
  arb_one(Cs[1]);
  arb_zero(Cs[0]);
  for (int i = 2; i <= n; ++i) {
    q_of(q[i], c, wB, i);
    arb_mul(D[i], D[i - 1], q[i], prec);
    arb_add(Cs[i], Cs[i - 1], D[i], prec);
  }
  // beyond[K] ≥ Σ_{i>K} Dᵢ: followed past the last index until the rest is negligible. The rest
  // after index i: wⱼ ≥ 1/2 for every j, so qⱼ ≤ 4cⱼ, which is at most 1 but at one index (at
  // most 8/7 there, where |2j − 2 − y| < 1), and at most 1/2 from j ≥ 16y/3 + 1: at most
  // 2·Dᵢ·(max(0, J₀ − i) + 2) with J₀ = 16y/3 + 2.
  Balls beyond(n + 1);
  {
    Ball w_prev, w_i, ci, Di, sum, rest, j0, qi, scale;
    arb_set(w_prev.v, wB[n]);
    arb_set(Di.v, D[n]);
    arb_zero(sum.v);
    arb_mul_ui(j0.v, y_hi.v, 16, prec);
    arb_div_ui(j0.v, j0.v, 3, prec);
    arb_add_ui(j0.v, j0.v, 2, prec);
    arb_mul_2exp_si(scale.v, Cs[n], -200);
    for (int i = n + 1;; ++i) {
      c_over(ci.v, i, y_lo.v, y_hi.v);
      arb_div(t.v, ci.v, w_prev.v, prec);
      one_minus(w_i.v, t.v);
      if (!arb_is_positive(w_i.v)) {
        valid = false;
        break;
      }
      arb_mul(qi.v, w_i.v, w_prev.v, prec);
      arb_div(qi.v, ci.v, qi.v, prec);
      arb_mul(Di.v, Di.v, qi.v, prec);
      arb_add(sum.v, sum.v, Di.v, prec);
      arb_swap(w_prev.v, w_i.v);
      arb_sub_ui(rest.v, j0.v, static_cast<ulong>(i), prec);
      arb_max(rest.v, rest.v, zero.v, prec);
      arb_add_ui(rest.v, rest.v, 2, prec);
      arb_mul(rest.v, rest.v, Di.v, prec);
      arb_mul_2exp_si(rest.v, rest.v, 1);
      if (arb_lt(rest.v, scale.v) || i >= longest_tail) {
        arb_add(sum.v, sum.v, rest.v, prec);
        break;
      }
    }
    arb_set(beyond[n], sum.v);
    for (int k = n - 1; k >= 1; --k) arb_add(beyond[k], beyond[k + 1], D[k + 1], prec);
  }

  // ε2_K ≥ |C̃_K/C_K − 1|. With G the Green's function of the exact recurrence (G(j, j) = 1,
  // G(j − 1, j) = 0; positive, its ratios Tᵢ = G(i, j)/G(i − 1, j) are at least Rᵢ = Bᵢ/Bᵢ₋₁),
  // Ã_K − A_K = Σⱼ G(K, j)ρᵃⱼ with ρᵃⱼ = Δbⱼ·Ãⱼ₋₁ + Δaⱼ·Ãⱼ₋₂, and B alike with the same Δb, Δa:
  //   Ã_K/A_K − B̃_K/B_K = Σⱼ G(K, j)·(Δbⱼ·(Ãⱼ₋₁/A_K − B̃ⱼ₋₁/B_K) + Δaⱼ·(Ãⱼ₋₂/A_K − B̃ⱼ₋₂/B_K)),
  // where |Ã_m/A_K − B̃_m/B_K| ≤ (B_m/B_K)·W_m, W_m = (1 + τB_m)((1 − C_m/C_K) + (C_m/C_K)ε2_m)
  // (W₀ = 1). In ratios: G(K, j)B_{j−1}/B_K = h(K, j)/(bⱼwⱼ), h(K, j) = Πᵢ₌ⱼ₊₁..K wTᵢ/wᵢ, so
  //   ε2_K = Σⱼ h(K, j)·(β*ⱼ/wⱼ·W_{j−1} + α*ⱼqⱼ·W_{j−2}) / (1 − τB_K).
  std::vector<Balls> h(static_cast<std::size_t>(n + 1));
  for (int j = 1; j <= n; ++j) {
    h[static_cast<std::size_t>(j)] = Balls(n + 1);
    Ball wT, f;
    arb_one(f.v);
    arb_set(h[static_cast<std::size_t>(j)][j], f.v);
    arb_one(wT.v);  // T_{j+1} = b_{j+1}
    for (int i = j + 1; i <= n; ++i) {
      if (i > j + 1) {
        arb_div(t.v, c[i], wT.v, prec);
        one_minus(wT.v, t.v);
        if (!arb_is_positive(wT.v)) valid = false;
      }
      arb_div(t.v, wT.v, wB[i], prec);
      arb_mul(f.v, f.v, t.v, prec);
      arb_set(h[static_cast<std::size_t>(j)][i], f.v);
    }
  }
  Balls eps(n + 1), eps2(n + 1);
  for (int K = 1; K <= n; ++K) {
    Ball sum, W, ratio, term, t2, den, wt;
    arb_zero(sum.v);
    auto weight = [&](int m) {
      if (m <= 0) {
        arb_one(W.v);
        return;
      }
      arb_div(ratio.v, Cs[m], Cs[K], prec);
      one_minus(W.v, ratio.v);
      arb_nonnegative_part(W.v, W.v);  // C_m ≤ C_K: the convergents rise
      arb_mul(wt.v, ratio.v, eps2[m], prec);
      arb_add(W.v, W.v, wt.v, prec);
      one_plus(wt.v, tB[m]);
      arb_mul(W.v, W.v, wt.v, prec);
    };
    for (int j = 1; j <= K; ++j) {
      weight(j - 1);
      arb_div(term.v, beta[j], wB[j], prec);
      arb_mul(term.v, term.v, W.v, prec);
      if (j >= 2) {
        weight(j - 2);
        arb_mul(t2.v, alpha[j], q[j], prec);
        arb_mul(t2.v, t2.v, W.v, prec);
        arb_add(term.v, term.v, t2.v, prec);
      }
      arb_mul(term.v, term.v, h[static_cast<std::size_t>(j)][K], prec);
      arb_add(sum.v, sum.v, term.v, prec);
    }
    one_minus(den.v, tB[K]);
    if (!arb_is_positive(den.v)) valid = false;
    arb_div(eps2[K], sum.v, den.v, prec);
    if (K == 1) continue;
    // ε_K = (1 + ε1)(1 + ε2) − 1 ≥ |Ĉ_K/C_K − 1|
    one_plus(term.v, eps1[K]);
    one_plus(t.v, eps2[K]);
    arb_mul(term.v, term.v, t.v, prec);
    arb_sub_ui(eps[K], term.v, 1, prec);
    if (std::getenv("CF_BOUND_DEBUG") && lo == hi && (K % 10 == 0 || K < 6))
      std::fprintf(stderr, "K %d: eps1 %.3g (sA %.3g sB %.3g) eps2 %.3g tA %.3g tB %.3g D %.3g\n",
                   K, upper(eps1[K]), upper(sA[K]), upper(sB[K]), upper(eps2[K]), upper(tA[K]),
                   upper(tB[K]), upper(D[K]));
  }

  // The stop at K < 100 needs Ĉ_K = Ĉ_{K−1}: the quotients before rounding, X = Â_K/B̂_K and
  // Y = Â_{K−1}/B̂_{K−1}, then differ by at most 2u'·Ĉ_K. X − Y = Cas_K/(B̂_K·B̂_{K−1}), with the
  // Casoratian Cas_k = Â_k·B̂_{k−1} − Â_{k−1}·B̂_k of the computed sequences, which obeys
  // Cas_k = |â_k|·Cas_{k−1} + (rᴬ_k·B̂_{k−1} − rᴮ_k·Â_{k−1}) (rᴬ, rᴮ the local rounding errors;
  // Cas₁ = 1): the exact convergents' difference d_K (up to the relative errors of the
  // coefficients and denominators) plus noise that decays with the same factors q. Where d_K
  // exceeds noise and rounding together, no stop is possible.
  Balls omA(n + 1), omB(n + 1);  // |Âₖ/Aₖ − 1|, |B̂ₖ/Bₖ − 1|
  for (int m = 1; m <= n; ++m) {
    Ball v;
    one_plus(v.v, sA[m]);
    one_plus(t.v, tA[m]);
    arb_mul(v.v, v.v, t.v, prec);
    arb_sub_ui(omA[m], v.v, 1, prec);
    one_plus(v.v, sB[m]);
    one_plus(t.v, tB[m]);
    arb_mul(v.v, v.v, t.v, prec);
    arb_sub_ui(omB[m], v.v, 1, prec);
  }
  Balls noise(n + 1), grow(n + 1), shrink(n + 1);
  {
    Ball N, nu, rho, v, qk, c1, c2;
    arb_zero(N.v);
    arb_one(grow[1]);
    arb_one(shrink[1]);
    // ρˣₖ ≥ |rˣₖ|/(u·Xₖ) = (1 + β*)(1 + ω_{k−1})/wₖ + (1 + α*)(1 + ω_{k−2})qₖ + (1 + ωₖ).
    auto local = [&](Balls& w, Balls& om, int k) {
      one_plus(c1.v, beta[k]);
      one_plus(v.v, om[k - 1]);
      arb_mul(c1.v, c1.v, v.v, prec);
      arb_div(c1.v, c1.v, w[k], prec);
      q_of(qk.v, c, w, k);
      one_plus(c2.v, alpha[k]);
      arb_mul(c2.v, c2.v, qk.v, prec);
      if (k - 2 >= 1) {
        one_plus(v.v, om[k - 2]);
        arb_mul(c2.v, c2.v, v.v, prec);
      }
      arb_add(rho.v, c1.v, c2.v, prec);
      one_plus(v.v, om[k]);
      arb_mul(v.v, v.v, u_sum.v, prec);
      arb_div(v.v, v.v, u.v, prec);
      arb_add(rho.v, rho.v, v.v, prec);
    };
    for (int k = 2; k <= n; ++k) {
      one_plus(t.v, alpha[k]);
      arb_mul(grow[k], grow[k - 1], t.v, prec);
      one_minus(t.v, alpha[k]);
      arb_mul(shrink[k], shrink[k - 1], t.v, prec);
      // ν_k/C₁ ≤ u·(Cs_k·ρᴬ_k·(1 + ωᴮ_{k−1}) + Cs_{k−1}·ρᴮ_k·(1 + ωᴬ_{k−1})); rᴬ₂ = 0.
      arb_zero(nu.v);
      if (k >= 3) {
        local(wA, omA, k);
        arb_mul(nu.v, rho.v, Cs[k], prec);
        one_plus(v.v, omB[k - 1]);
        arb_mul(nu.v, nu.v, v.v, prec);
      }
      local(wB, omB, k);
      arb_mul(rho.v, rho.v, Cs[k - 1], prec);
      one_plus(v.v, omA[k - 1]);
      arb_mul(rho.v, rho.v, v.v, prec);
      arb_add(nu.v, nu.v, rho.v, prec);
      arb_mul(nu.v, nu.v, u.v, prec);
      arb_mul(N.v, N.v, q[k], prec);
      arb_add(N.v, N.v, nu.v, prec);
      arb_set(noise[k], N.v);
    }
  }
  double worst = 0;
  int last_possible = 0;
  for (int K = 3; K <= n; ++K) {
    Ball room, tt, main_, nz, v;
    // Rounding of the two quotients: u'·(Cs_K(1 + ε_K) + Cs_{K−1}(1 + ε_{K−1})).
    one_plus(v.v, eps[K]);
    arb_mul(room.v, v.v, Cs[K], prec);
    one_plus(v.v, eps[K - 1]);
    arb_mul(tt.v, v.v, Cs[K - 1], prec);
    arb_add(room.v, room.v, tt.v, prec);
    arb_mul(room.v, room.v, u_sum.v, prec);
    // (X − Y)/C₁ ≥ D_K·Π(1 − α*)/((1 + ω_K)(1 + ω_{K−1})) − Π(1 + α*)·N_K/((1 − ω_K)(1 − ω_{K−1}))
    arb_mul(main_.v, D[K], shrink[K], prec);
    one_plus(v.v, omB[K]);
    arb_div(main_.v, main_.v, v.v, prec);
    one_plus(v.v, omB[K - 1]);
    arb_div(main_.v, main_.v, v.v, prec);
    arb_mul(nz.v, noise[K], grow[K], prec);
    one_minus(v.v, omB[K]);
    arb_div(nz.v, nz.v, v.v, prec);
    one_minus(v.v, omB[K - 1]);
    arb_div(nz.v, nz.v, v.v, prec);
    arb_sub(main_.v, main_.v, nz.v, prec);
    arb_sub(main_.v, main_.v, room.v, prec);
    const bool possible = K == n || !arb_is_positive(main_.v);
    if (!possible) continue;
    last_possible = K;
    // The result fl(x·Ĉ_K) against F = x·G, C_K ≤ G ≤ C_K(1 + τ) with τ = beyond_K/Cs_K:
    // err_K = max((1 + ε)(1 + u) − 1, 1 − (1 − τ)(1 − ε)(1 − u)) (G ≥ C_K, so 1/G ≤ 1/C_K).
    Ball tau, e1, e2;
    arb_div(tau.v, beyond[K], Cs[K], prec);
    one_plus(e1.v, eps[K]);
    one_plus(v.v, u.v);
    arb_mul(e1.v, e1.v, v.v, prec);
    arb_sub_ui(e1.v, e1.v, 1, prec);
    // C_K/G ≥ 1/(1 + τ) ≥ 1 − τ
    one_minus(e2.v, tau.v);
    one_minus(v.v, eps[K]);
    arb_mul(e2.v, e2.v, v.v, prec);
    one_minus(v.v, u.v);
    arb_mul(e2.v, e2.v, v.v, prec);
    one_minus(e2.v, e2.v);
    worst = std::max({worst, upper(e1.v), upper(e2.v)});
  }
  if (!std::isfinite(worst)) valid = false;
  // Where B overflows the result is fl(0.5/x) = (1 + δ)/(2x), and F = x·G with
  // C_n ≤ G ≤ C_n + C₁·beyond_n, C₁ = 1/(1 + y): 2x·F = y·G.
  double fallback = 0;
  {
    Ball G, yG, v, e1, e2, w;
    arb_add(w.v, Cs[n], beyond[n], prec);
    arb_union(G.v, Cs[n], w.v, prec);
    arb_add_ui(w.v, y.v, 1, prec);
    arb_div(G.v, G.v, w.v, prec);
    arb_mul(yG.v, y.v, G.v, prec);
    arb_inv(v.v, yG.v, prec);
    one_plus(w.v, u.v);
    arb_mul(e1.v, v.v, w.v, prec);
    arb_sub_ui(e1.v, e1.v, 1, prec);
    one_minus(w.v, u.v);
    arb_mul(e2.v, v.v, w.v, prec);
    one_minus(e2.v, e2.v);
    fallback = std::max(upper(e1.v), upper(e2.v));
  }
  return {worst, last_possible, valid, fallback};
}

// A range of |x|: lo ≤ |x| ≤ hi, first cut into `pieces` equal parts (in log2 |x| if
// logarithmic).
struct Range {
  const char* name;
  double lo, hi;
  bool logarithmic;
  int pieces;
  bool overflow_possible;  // the fraction may overflow: fl(0.5/x) is then the result
};

const std::vector<Range> ranges{
    {"below 1e-3", 0x1p-1074, 1e-3, true, 133, false},
    {"1e-3 to 1", 1e-3, 1, false, 16, false},
    {"1 to 4", 1, 4, false, 24, false},
    {"4 to 7.5", 4, 7.5, false, 56, false},
    {"7.5 to 20", 7.5, 20, false, 50, false},
    {"20 to 3.2e24", 20, 0x1.5p81, true, 40, false},
    {"3.2e24 to the largest double", 0x1.5p81, 0x1.fffffffffffffp+1023, true, 118, true},
};

struct Piece {
  double lo, hi;
  int depth;
};

struct Result {
  double bound = 0, lo = 0, hi = 0;
  int last_possible = 0;
  long pieces = 0;
  bool failed = false;
};

// The bound over one range: pieces are halved (at most `depth` times) while the bound over a
// piece exceeds the bound at its midpoint by more than 1/32.
Result bound_range(const Range& range, int depth, unsigned threads) {
  std::vector<Piece> work;
  for (int i = 0; i < range.pieces; ++i) {
    auto at = [&](int j) {
      if (j == 0) return range.lo;
      if (j == range.pieces) return range.hi;
      const double t = static_cast<double>(j) / range.pieces;
      return range.logarithmic
                 ? std::exp2(std::log2(range.lo) + (std::log2(range.hi) - std::log2(range.lo)) * t)
                 : range.lo + (range.hi - range.lo) * t;
    };
    work.push_back({at(i), at(i + 1), 0});
  }
  Result result;
  std::mutex m;
  std::atomic<int> busy{0};
  auto worker = [&] {
    for (;;) {
      Piece p;
      {
        std::lock_guard<std::mutex> lock(m);
        if (work.empty()) {
          if (busy == 0) return;
          p.depth = -1;
        } else {
          p = work.back();
          work.pop_back();
          ++busy;
        }
      }
      if (p.depth < 0) {
        std::this_thread::yield();
        continue;
      }
      const Outcome o = bound_over(p.lo, p.hi);
      if (std::getenv("CF_BOUND_DEBUG"))
        std::fprintf(stderr, "%a %a depth %d bound %.4g %s\n", p.lo, p.hi, p.depth, o.bound,
                     o.valid ? "" : "invalid");
      bool split = !o.valid;
      if (o.valid && p.depth < depth) {
        const double mid =
            range.logarithmic ? std::sqrt(p.lo) * std::sqrt(p.hi) : p.lo + (p.hi - p.lo) / 2;
        const Outcome c = bound_over(mid, mid);
        split = o.bound > c.bound * (1 + 1.0 / 32);
      }
      std::lock_guard<std::mutex> lock(m);
      --busy;
      if (split && p.depth < depth) {
        const double mid =
            range.logarithmic ? std::sqrt(p.lo) * std::sqrt(p.hi) : p.lo + (p.hi - p.lo) / 2;
        work.push_back({p.lo, mid, p.depth + 1});
        work.push_back({mid, p.hi, p.depth + 1});
        continue;
      }
      ++result.pieces;
      if (!o.valid) result.failed = true;
      double b = o.bound;
      if (range.overflow_possible) b = std::max(b, o.fallback);
      if (b > result.bound || (b == result.bound && p.lo < result.lo)) {
        result.bound = b;
        result.lo = p.lo;
        result.hi = p.hi;
      }
      result.last_possible = std::max(result.last_possible, o.last_possible);
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
  for (auto& t : pool) t.join();
  return result;
}

// The bound rounded up to three significant digits, as the texts state it.
double rounded_up(double v) {
  if (!(v > 0)) return v;
  const double unit = std::pow(10.0, std::floor(std::log10(v)) - 2);
  for (double m = std::floor(v / unit);; m += 1) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2e", m * unit);
    const double r = std::strtod(text, nullptr);
    if (r >= v) return r;
  }
}

// |v/F(x) − 1| against F = x·M(1, 3/2, −x²) from Arb at 256 bits (x ≠ 0), rounded up.
double relative_error(const mpfr_t v, double x) {
  arb_t f, p, q, z, r;
  for (arb_ptr w : {f, p, q, z, r}) arb_init(w);
  arb_one(p);
  arb_set_d(q, 1.5);
  arb_set_d(z, x);
  arb_sqr(z, z, 256);
  arb_neg(z, z);
  arb_hypgeom_1f1(f, p, q, z, 0, 256);
  arb_set_d(z, x);
  arb_mul(f, f, z, 256);
  arf_t c;
  arf_init(c);
  arf_set_mpfr(c, v);
  arb_set_arf(r, c);
  arb_sub(r, r, f, 256);
  arb_div(r, r, f, 256);
  arb_abs(r, r);
  const double e = upper(r);
  arf_clear(c);
  for (arb_ptr w : {f, p, q, z, r}) arb_clear(w);
  return e;
}

// The test of the proof: the evaluator's operation sequence emulated in MPFR at `bits`
// significand bits (the exponent range unbounded), on x with that many bits, against F from
// Arb; every error must lie below the bound derived for u = 2^-bits. At low precision the
// roundings dominate and the loop stops early, so a flaw in the derivation (a missed term, a
// stop wrongly excluded) shows as an error above its bound.
double emulated(double x, mpfr_prec_t bits) {
  mpfr_t y, a, b, A_old, A_older, B_old, B_older, A, B, t, prev, cur, xx, two_y;
  for (mpfr_ptr v : {y, a, b, A_old, A_older, B_old, B_older, A, B, t, prev, cur, xx, two_y})
    mpfr_init2(v, bits);
  mpfr_set_d(xx, x, MPFR_RNDN);  // exact: x has `bits` bits
  mpfr_mul_2ui(y, xx, 1, MPFR_RNDN);
  mpfr_mul(y, y, xx, MPFR_RNDN);
  mpfr_mul_2ui(two_y, y, 1, MPFR_RNDN);
  mpfr_set_ui(A_older, 1, MPFR_RNDN);
  mpfr_add_ui(B_older, y, 1, MPFR_RNDN);
  mpfr_neg(a, two_y, MPFR_RNDN);
  mpfr_add_ui(b, y, 3, MPFR_RNDN);
  mpfr_set(A_old, b, MPFR_RNDN);
  mpfr_mul(B_old, b, B_older, MPFR_RNDN);
  mpfr_add(B_old, B_old, a, MPFR_RNDN);
  mpfr_div(prev, A_old, B_old, MPFR_RNDN);
  for (int k = 3;; ++k) {
    mpfr_sub(a, a, two_y, MPFR_RNDN);
    mpfr_add_ui(b, b, 2, MPFR_RNDN);
    mpfr_mul(A, b, A_old, MPFR_RNDN);
    mpfr_mul(t, a, A_older, MPFR_RNDN);
    mpfr_add(A, A, t, MPFR_RNDN);
    mpfr_mul(B, b, B_old, MPFR_RNDN);
    mpfr_mul(t, a, B_older, MPFR_RNDN);
    mpfr_add(B, B, t, MPFR_RNDN);
    mpfr_div(cur, A, B, MPFR_RNDN);
    if (mpfr_equal_p(cur, prev) || k == last_index) break;
    mpfr_set(prev, cur, MPFR_RNDN);
    mpfr_swap(A_older, A_old);
    mpfr_swap(A_old, A);
    mpfr_swap(B_older, B_old);
    mpfr_swap(B_old, B);
  }
  mpfr_mul(cur, cur, xx, MPFR_RNDN);
  const double e = relative_error(cur, x);
  for (mpfr_ptr v : {y, a, b, A_old, A_older, B_old, B_older, A, B, t, prev, cur, xx, two_y})
    mpfr_clear(v);
  return e;
}

// --test: `count` seeded arguments (uniform on [0, 12] and log-uniform on [1e-6, 1e8], in turn),
// rounded to `bits` bits; reports the largest ratio of error to bound, fails on any above 1.
int test_the_proof(mpfr_prec_t bits, long count, unsigned threads) {
  std::atomic<long> next{0}, above{0};
  std::mutex m;
  double worst_ratio = 0, worst_x = 0, worst_error = 0;
  auto work = [&] {
    for (long i; (i = next.fetch_add(1)) < count;) {
      std::uint64_t z = 0x9e3779b97f4a7c15u * static_cast<std::uint64_t>(i + 1);
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
      z ^= z >> 31;
      const double t = static_cast<double>(z >> 11) * 0x1p-53;
      double x = i % 2 ? 12 * t : std::exp(std::log(1e-6) + t * (std::log(1e8) - std::log(1e-6)));
      mpfr_t r;
      mpfr_init2(r, bits);
      mpfr_set_d(r, x, MPFR_RNDN);
      x = mpfr_get_d(r, MPFR_RNDN);
      mpfr_clear(r);
      if (x == 0) continue;
      const double e = emulated(x, bits);
      const Outcome o = bound_over(x, x);
      const double ratio = e / o.bound;
      std::lock_guard<std::mutex> lock(m);
      if (!(ratio <= 1) || !o.valid) ++above;
      if (ratio > worst_ratio) {
        worst_ratio = ratio;
        worst_x = x;
        worst_error = e;
      }
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (auto& t : pool) t.join();
  std::printf(
      "%ld arguments at %ld bits: largest error/bound %.3g (error %.3g at x = %a), %ld above\n",
      count, static_cast<long>(bits), worst_ratio, worst_error, worst_x, above.load());
  return above > 0 ? 1 : 0;
}

// The section of docs/accuracy.md that this tool writes: what is proved and how.
const char* const write_up = R"(
## A proved bound on the reference value's error

The figures above are the largest errors a search found. The bounds below hold for every
double argument: they are proved as follows, and the proof's computation is
`build/verify/cf_bound --found docs/accuracy.md` (Arb's ball arithmetic; about 20 s on two
cores),
which writes this section and fails if any check below fails or an error found exceeds its bound.
The rounding model of a step (the two products, the sum, the division, the final product) is
checked by Gappa, `gappa tools/cf_step.gappa`. The derivation itself is tested by
`build/verify/cf_bound --test BITS COUNT`: the evaluator's operation sequence emulated in MPFR
with BITS-bit significands, where the roundings weigh far more and the loop stops earlier, must
stay below the bound derived for u = 2^-BITS; on 2000 seeded arguments each at 16, 24, 32, 40
and 53 bits the largest error is 0.06 of its bound.

**Model.** Every Extended operation returns z(1 + δ) with |δ| ≤ u = 2^-64 (round to nearest,
64-bit significand; the x87 unit at 64-bit precision, or the software form, which the tests hold
to the same bits); products by 2 and −2 are exact. For a double argument no value of the loop is
subnormal (y ≥ 2^-2147), and where the last denominator is finite nothing overflowed (an
overflow in B stays infinite or turns B into a NaN, and Â stays far below B̂ where B̂ can
overflow). With y = 2x², aₖ = −2(k − 1)y and bₖ = 2k − 1 + y, the evaluator computes
ŷ = fl(2x·x) = y(1 + δ), b̂₁ = fl(ŷ + 1), b̂₂ = fl(ŷ + 3), b̂ₖ = fl(b̂ₖ₋₁ + 2), â₂ = −2ŷ,
âₖ = fl(âₖ₋₁ − 2ŷ), Â₁ = 1, Â₂ = b̂₂, B̂₀ = 1, B̂₁ = b̂₁, X̂ₖ = fl(fl(b̂ₖX̂ₖ₋₁) + fl(âₖX̂ₖ₋₂)) for
X = A, B, Ĉₖ = fl(Âₖ/B̂ₖ), and returns fl(x·Ĉ_K) (fl(0.5/x) where B̂_K is not finite).
F(−x) = −F(x) bit for bit, and F(0) = 0 exactly.

1. *Coefficients.* |b̂ₖ − bₖ| ≤ e_b(k) and |âₖ − aₖ| ≤ e_a(k) with e_b(1) = uy + min(u(ŷ + 1), 1),
   e_b(2) = uy + min(u(ŷ + 3), 3), e_b(k) = e_b(k − 1) + min(u(bₖ + e_b(k − 1)), 2) (rounding
   b̂ + 2 moves it by at most 2, b̂ being representable), e_a(2) = 2uy and
   e_a(k) = e_a(k − 1) + 2uy + u(|aₖ| + e_a(k − 1) + 2uy).
2. *Propagation.* A solution of Xₖ = bₖXₖ₋₁ + aₖXₖ₋₂ + rₖ differs from the one without the rₖ
   by Σⱼ G(k, j)rⱼ, G the recurrence's Green's function (G(j, j) = 1, G(j − 1, j) = 0). G is
   positive: its ratios G(i, j)/G(i − 1, j) are at least Bᵢ/Bᵢ₋₁ > 0, since bᵢ + aᵢ/t rises with
   t (aᵢ < 0). So σₖ = Σⱼ G(k, j)|rⱼ|/Xₖ bounds the relative error, and with
   qₖ = |aₖ|Xₖ₋₂/Xₖ it obeys σₖ − σₖ₋₁ = qₖ(σₖ₋₁ − σₖ₋₂) + |rₖ|/Xₖ, a recurrence of positive
   terms. Everything is written in the normalised ratios wₖ = Xₖ/(bₖXₖ₋₁) = 1 − cₖ/wₖ₋₁ with
   cₖ = |aₖ|/(bₖbₖ₋₁) (cₖ rises up to y = √((2k − 1)(2k − 3)) and falls beyond, so that its ends
   enclose it on a subinterval), which keeps the balls narrow.
   - *Roundings*, against the exact recurrence Ã, B̃ on the computed coefficients: a step's
     local error is at most u(b̂ₖ|X̂ₖ₋₁| + |âₖ||X̂ₖ₋₂|) + u'|X̂ₖ| (two products, one sum;
     u' = u(1 + 32u)), giving σᴬₖ, σᴮₖ and, with the division,
     |Ĉₖ/C̃ₖ − 1| ≤ ε1ₖ = (1 + σᴬₖ)(1 + u)/(1 − σᴮₖ) − 1.
   - *Rounded coefficients*, C̃ against the exact convergent C = A/B: Ãₖ − Aₖ is
     Σⱼ G(k, j)(Δbⱼ·Ãⱼ₋₁ + Δaⱼ·Ãⱼ₋₂) and B̃ₖ − Bₖ the same with B̃, with the same Δb = b̂ − b,
     Δa = â − a, so that in C̃_K/C_K − 1 only Ãₘ/A_K − B̃ₘ/B_K counts, at most
     (Bₘ/B_K)(1 + τᴮₘ)((1 − Cₘ/C_K) + (Cₘ/C_K)·ε2ₘ) (τᴮ: the relative error of B̃, by the
     recurrence above), small once the convergents have settled. This gives ε2_K from the ε2 of
     the earlier indices, and |Ĉ_K/C_K − 1| ≤ ε_K = (1 + ε1_K)(1 + ε2_K) − 1.
3. *Truncation.* The exact convergents rise to G = F/x, dₖ = Cₖ − Cₖ₋₁ = dₖ₋₁·qₖ (q from B),
   G − C_K = Σᵢ₌K₊₁.. dᵢ. Past the hundredth index the sum is followed until its rest is
   negligible, the rest bounded thus: wᵢ ≥ 1/2 for every i (by induction wᵢ ≥ (i + 1)/(2i) while
   every cⱼ ≤ 1/4, which holds but at the one index with |2j − 2 − y| < 1, where
   cⱼ ≤ 1/(4 − 1/(2(j − 1)y)), and wᵢ stays above 1/2 there), so qᵢ ≤ 4cᵢ, at most 1 but once at
   most 8/7, and at most 1/2 from i ≥ 16y/3 + 1.
4. *The stopping rule.* A stop at K < 100 needs Ĉ_K = Ĉ_{K−1}: the quotients before rounding
   differ by at most 2u'·Ĉ_K. Their difference is Cas_K/(B̂_K·B̂_{K−1}) with
   Cas_k = Â_kB̂_{k−1} − Â_{k−1}B̂_k = |â_k|·Cas_{k−1} + rᴬ_k·B̂_{k−1} − rᴮ_k·Â_{k−1} (r the local
   rounding errors, Cas₁ = 1): the exact d_K, up to the relative errors of the coefficients and
   denominators, plus the noise of each step's roundings, decaying with the same factors q.
   Where d_K exceeds noise and rounding together, no stop at K is possible. The bound at x is
   the largest, over the K not so excluded (the hundredth always), of
   max((1 + ε_K)(1 + u) − 1, 1 − (1 − τ_K)(1 − ε_K)(1 − u)) with τ_K = (G − C_K)/C_K; where the
   fraction may overflow, also that of fl(0.5/x) against F = x·G, C₁₀₀ ≤ G ≤ C₁₀₀ + the rest.
5. *Over a range.* Every quantity is an Arb ball over a subinterval of x (128 bits); a
   subinterval whose bound exceeds its midpoint's by more than 1/32 is halved, up to 16 times.
   Checked on every subinterval: every ratio w, of A and B, exact and computed, positive, and
   1 − σᴮ, 1 − τᴮ positive.

What is assumed: the arithmetic model of the first paragraph (each operation's rounding as
Gappa checks it; that fl(b̂ + 2) is within 2 of b̂ + 2, b̂ being representable; no subnormal and
no overflow where B̂ stays finite), and the correctness of Arb and Gappa. What is covered: every
argument of the double range, 2^-1074 ≤ |x| ≤ the largest double (the console passes nothing
else; an 80-bit value in that range that is not a double is covered too, since the subintervals
are intervals of reals), and x = ±0; an infinity gives 0 = F(±∞). Smaller or larger 80-bit
arguments, which only the C++ and C interfaces can pass, are not.
What the bound does not use: any argument that the loop stops early. It can run to the
hundredth convergent (a few arguments in a million do), so the bound covers 98 steps whose
roundings all fall the same way, about 4u a step and more where the recurrence's two solutions
grow alike (|x| from about 4 to 10). The errors found grow more like a random walk, and most
loops stop far earlier, which is why the bound lies 10 to 35 times above them.

)";

}  // namespace

int main(int argc, char** argv) {
  int depth = 16;
  const char* found_path = nullptr;
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--depth") == 0 && i + 1 < argc) {
      depth = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--found") == 0 && i + 1 < argc) {
      found_path = argv[++i];
    } else if (std::strcmp(argv[i], "--test") == 0 && i + 2 < argc) {
      significand_bits = std::atoi(argv[i + 1]);
      const long count = std::atol(argv[i + 2]);
      i += 2;
      if (significand_bits < 8 || significand_bits > 53 || count < 1) {
        std::fprintf(stderr, "cf_bound: --test BITS COUNT with 8 <= BITS <= 53\n");
        return 2;
      }
      return test_the_proof(static_cast<mpfr_prec_t>(significand_bits), count, threads);
    } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
    } else if ((std::strcmp(argv[i], "--at") == 0 && i + 1 < argc) ||
               (std::strcmp(argv[i], "--range") == 0 && i + 2 < argc)) {
      const bool at = std::strcmp(argv[i], "--at") == 0;
      const double lo = std::fabs(std::strtod(argv[i + 1], nullptr));
      const double hi = at ? lo : std::fabs(std::strtod(argv[i + 2], nullptr));
      if (!(lo > 0 && lo <= hi && hi <= 0x1.fffffffffffffp+1023)) {
        std::fprintf(stderr, "cf_bound: |x| must be a positive finite double (LO <= HI)\n");
        return 2;
      }
      const Outcome o = bound_over(lo, hi);
      std::printf("[%a, %a]: bound %.4g, last possible stop %d, %s\n", lo, hi, o.bound,
                  o.last_possible, o.valid ? "valid" : "INVALID");
      return o.valid ? 0 : 1;
    } else {
      std::fprintf(stderr,
                   "usage: cf_bound [--found ACCURACY.md] [--depth N] [--threads T]\n"
                   "       cf_bound --at X | --range LO HI | --test BITS COUNT\n");
      return 2;
    }
  }
  // The search's figures for the reference, per range of the report (docs/accuracy.md).
  std::vector<double> found;
  if (found_path) {
    FILE* f = std::fopen(found_path, "r");
    if (!f) {
      std::fprintf(stderr, "cf_bound: cannot read %s\n", found_path);
      return 2;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, f)) {
      if (std::strncmp(line, "| dawson_cf |", 13) != 0) continue;
      const char* p = line + 13;
      while (found.size() < 6 && *p) {
        char* end_ = nullptr;
        const double v = std::strtod(p, &end_);
        if (end_ == p) break;
        found.push_back(v);
        p = std::strchr(end_, '|');
        if (!p) break;
        ++p;
      }
    }
    std::fclose(f);
    if (found.size() != 6) {
      std::fprintf(stderr, "cf_bound: no dawson_cf row of six ranges in %s\n", found_path);
      return 2;
    }
  }
  std::printf("%s", write_up);
  bool failed = false, exceeded = false;
  std::vector<Result> results;
  for (const auto& r : ranges) {
    results.push_back(bound_range(r, depth, threads));
    failed = failed || results.back().failed;
  }
  std::printf(
      "| range of \\|x\\| | proved bound | largest error found | subintervals | bound largest on "
      "|\n|---|---|---|---|---|\n");
  // The search's ranges; beyond 20 the largest of the two ranges proved there.
  for (std::size_t r = 0; r < 6; ++r) {
    Result res = results[r];
    if (r == 5) {
      const Result& other = results[6];
      if (other.bound > res.bound) {
        res.bound = other.bound;
        res.lo = other.lo;
        res.hi = other.hi;
      }
      res.pieces += other.pieces;
      res.last_possible = std::max(res.last_possible, other.last_possible);
    }
    const char* name = r == 5 ? "beyond 20" : ranges[r].name;
    const double bound = rounded_up(res.bound);
    char found_text[32] = "not read";
    if (!found.empty()) {
      std::snprintf(found_text, sizeof found_text, "%.3g", found[r]);
      if (!(found[r] <= res.bound)) exceeded = true;
    }
    std::printf("| %s | %.3g | %s | %ld | %.6g to %.6g |\n", name, bound, found_text, res.pieces,
                res.lo, res.hi);
  }
  std::printf(
      "\nBeyond 20 in two parts: the working range, and where the fraction may overflow "
      "and\nthe result is then fl(0.5/x):\n\n| range of \\|x\\| | proved bound |\n"
      "|---|---|\n");
  for (std::size_t r = 5; r < 7; ++r)
    std::printf("| %s | %.3g |\n", ranges[r].name, rounded_up(results[r].bound));
  // The slow stoppers that longer scans found, measured here against Arb.
  std::printf(
      "\nThe four slow stoppers that longer scans found (in the search above), dawson_cf's\n"
      "error at each against Arb at 256 bits, and the bound at that argument:\n\n"
      "| x | steps (index of the last convergent) | error | bound at x |\n"
      "|---|---|---|---|\n");
  for (const double x : long_scan_finds) {
    mpfr_t v;
    mpfr_init2(v, 64);
    mpfr_set_ld(v, dawson_cf(static_cast<Extended>(x)), MPFR_RNDN);  // exact
    const double e = relative_error(v, x);
    mpfr_clear(v);
    const Outcome o = bound_over(std::fabs(x), std::fabs(x));
    if (!(e <= o.bound) || !o.valid) exceeded = true;
    std::printf("| %a | %d | %.4g | %.4g |\n", x, last_convergent_index(x), e, o.bound);
  }
  if (exceeded) std::fprintf(stderr, "cf_bound: an error found exceeds its bound\n");
  failed = failed || exceeded;
  if (failed) std::fprintf(stderr, "cf_bound: a check of the model failed somewhere\n");
  return failed ? 1 : 0;
}
