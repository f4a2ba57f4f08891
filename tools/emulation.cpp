// SPDX-License-Identifier: MIT
#include "emulation.h"

#include <cstdio>
#include <vector>

namespace {

// One binary floating-point format: significand bits and the exponent range in MPFR's convention
// (value = m·2^e with 1/2 ≤ m < 1), emin chosen so that the smallest subnormal is representable.
struct Format {
  mpfr_prec_t precision;
  mpfr_exp_t emin;
  mpfr_exp_t emax;
};

constexpr Format extended{64, -16444,
                          16384};  // x87 double-extended: 2^-16445 … (2 − 2^-63)·2^16383
constexpr Format binary64{53, -1073, 1024};  // IEEE binary64: 2^-1074 … (2 − 2^-52)·2^1023

// Extended's range is wider than double's, so it is the global one; a double result is brought
// into binary64's range after it is formed.
void round_into(const Format& f, mpfr_t r, int ternary) {
  if (f.emin != extended.emin) {
    mpfr_set_emin(f.emin);
    mpfr_set_emax(f.emax);
    ternary = mpfr_check_range(r, ternary, MPFR_RNDN);
  }
  mpfr_subnormalize(r, ternary, MPFR_RNDN);
  if (f.emin != extended.emin) {
    mpfr_set_emin(extended.emin);
    mpfr_set_emax(extended.emax);
  }
}

// A number of one format, with its operations; each result is one correctly rounded value.
struct Number {
  const Format* format;
  mpfr_t v;
  explicit Number(const Format& f) : format(&f) { mpfr_init2(v, f.precision); }
  Number(const Number& o) : format(o.format) {
    mpfr_init2(v, format->precision);
    mpfr_set(v, o.v, MPFR_RNDN);
  }
  Number& operator=(const Number& o) {
    mpfr_set_prec(v, o.format->precision);
    format = o.format;
    mpfr_set(v, o.v, MPFR_RNDN);
    return *this;
  }
  ~Number() { mpfr_clear(v); }
};

Number from_double(const Format& f, double d) {
  Number r(f);
  round_into(f, r.v, mpfr_set_d(r.v, d, MPFR_RNDN));
  return r;
}

Number converted(const Format& f, const Number& a) {
  Number r(f);
  round_into(f, r.v, mpfr_set(r.v, a.v, MPFR_RNDN));
  return r;
}

using Op = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

Number apply(const Format& f, Op op, const Number& a, const Number& b) {
  Number r(f);
  round_into(f, r.v, op(r.v, a.v, b.v, MPFR_RNDN));
  return r;
}

// Extended arithmetic.
Number operator+(const Number& a, const Number& b) { return apply(extended, mpfr_add, a, b); }
Number operator-(const Number& a, const Number& b) { return apply(extended, mpfr_sub, a, b); }
Number operator*(const Number& a, const Number& b) { return apply(extended, mpfr_mul, a, b); }
Number operator/(const Number& a, const Number& b) { return apply(extended, mpfr_div, a, b); }

Number ext(double d) { return from_double(extended, d); }

std::string hex_of(const Number& n) {
  char text[128];
  mpfr_snprintf(text, sizeof text, "%Ra", n.v);
  return text;
}

// Extended: the continued fraction, in the evaluator's order of operations.
Number continued_fraction(const Number& x, int& last_index) {
  const Number one = ext(1), two = ext(2), minus_two = ext(-2), three = ext(3);
  const Number y = (x * two) * x;
  Number A_older = one;
  Number B_older = y + one;
  Number a = y * minus_two;
  Number b = y + three;
  Number A_old = b;
  Number B_old = (b * B_older) + a;
  Number previous = A_old / B_old;
  Number B = B_old, current = previous;
  int k = 3;
  for (;; ++k) {
    a = a - (y * two);
    b = b + two;
    const Number A = (b * A_old) + (a * A_older);
    B = (b * B_old) + (a * B_older);
    current = A / B;
    if (mpfr_equal_p(current.v, previous.v)) break;
    previous = current;
    A_older = A_old;
    A_old = A;
    B_older = B_old;
    B_old = B;
    if (k >= 100) break;
  }
  last_index = k;
  if (!mpfr_number_p(B.v)) return ext(0.5) / x;
  return x * current;
}

// 1 + c₁y + … + cₘyᵐ, top down, Extended steps, rounded to double.
Number polynomial(const std::vector<double>& c, const Number& y) {
  Number t = ext(c.back()) * y;
  for (std::size_t k = c.size() - 1; k > 0; --k) t = (t + ext(c[k - 1])) * y;
  return converted(binary64, t + ext(1));
}

double rational(double xd, const std::vector<double>& p, const std::vector<double>& q) {
  const Number x = ext(xd);
  const Number y = converted(binary64, x * x);
  const Number P = polynomial(p, y);
  const Number Q = polynomial(q, y);
  if (!mpfr_number_p(P.v) || !mpfr_number_p(Q.v)) {
    const Number r = apply(binary64, mpfr_div, from_double(binary64, 0.5), x);
    return mpfr_get_d(r.v, MPFR_RNDN);
  }
  const Number r = (P / Q) * x;
  return mpfr_get_d(converted(binary64, r).v, MPFR_RNDN);
}

// The coefficient table, p₁… and q₁… for each order, as ten-place decimals read by strtod.
struct Coefficients {
  const char* p;
  const char* q;
};

const Coefficients table[6] = {
    {"", ""},
    {"0.4582332073", "0.8041350741 0.9164664146"},
    {"0.1329766230 0.0996005943", "0.8544964660 0.2259838671 0.1992011886"},
    {"0.1349423927 0.0352304655 0.0138159073",
     "0.8001569104 0.3190611301 0.0540828748 0.0276318146"},
    {"0.1107817784 0.0437734184 0.0049750952 0.0015481656",
     "0.7783701713 0.2924513912 0.0756152146 0.0084730365 0.0030963312"},
    {"0.1049934947 0.0424060604 0.0072644182 0.0005064034 0.0001789971",
     "0.7715471019 0.2909738639 0.0694555761 0.0140005442 0.0008327945 0.0003579942"},
};

std::vector<double> parse(const char* text) {
  std::vector<double> v;
  mpfr_t c;
  mpfr_init2(c, 53);
  const char* s = text;
  while (*s) {
    char* end = nullptr;
    // Nearest double to the decimal, by MPFR's correctly rounded conversion.
    mpfr_strtofr(c, s, &end, 10, MPFR_RNDN);
    v.push_back(mpfr_get_d(c, MPFR_RNDN));
    s = end;
    while (*s == ' ') ++s;
  }
  mpfr_clear(c);
  return v;
}

}  // namespace

void emulation_init() {
  mpfr_set_emin(extended.emin);
  mpfr_set_emax(extended.emax);
}

Emulated emulate(double x) {
  static const struct Parsed {
    std::vector<double> p[6], q[6];
    Parsed() {
      for (int n = 1; n <= 5; ++n) {
        p[n] = parse(table[n].p);
        q[n] = parse(table[n].q);
      }
    }
  } coefficients;

  Emulated e{};
  const Number cf = continued_fraction(ext(x), e.last_index);
  e.cf = hex_of(cf);
  e.cf_value = mpfr_get_ld(cf.v, MPFR_RNDN);
  for (int n = 1; n <= 5; ++n) {
    e.f_value[n] = rational(x, coefficients.p[n], coefficients.q[n]);
    char text[64];
    std::snprintf(text, sizeof text, "%a", e.f_value[n]);
    e.f[n] = text;
  }
  return e;
}
