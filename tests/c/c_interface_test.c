/* SPDX-License-Identifier: MIT */
/* The C interface from a C11 program: the values (the correctly rounded ones against Arb's, from
 * tests/data/correctly_rounded_cases.h), the report written snprintf-style into buffers
 * of every size around its length, and the caller's rounding mode left as it was. The report of
 * 1 is the console's (the end-to-end tests hold the same text); F(1) = 0.538079506912768419136...
 * (mpmath). Exit status 0 when all agree; otherwise each disagreement is printed. */
#include <dawson/dawson_c.h>
#include <complex.h>
#include <fenv.h>
#include <float.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

static const char report_of_one[] =
    "F(x) = 0.53807950691276842\nApproximations:\nF5(x)= 0.538081\nF4(x)= 0.538033\n"
    "F3(x)= 0.537949\nF2(x)= 0.54068\nF1(x)= 0.535997\n";

/* A complex number from its parts, by the layout C gives it (an array of the two), so that
 * infinities and signed zeros come through as they are; not C11's CMPLX, which MinGW lacks and
 * musl writes with an extension. */
static double complex make_complex(double re, double im) {
  const double parts[2] = {re, im};
  double complex z;
  memcpy(&z, parts, sizeof z);
  return z;
}
static float complex make_complex_float(float re, float im) {
  const float parts[2] = {re, im};
  float complex z;
  memcpy(&z, parts, sizeof z);
  return z;
}

static int failures = 0;

static void check(int ok, const char* what) {
  if (!ok) {
    printf("FAILED: %s\n", what);
    ++failures;
  }
}

int main(void) {
  char text[256];
  const size_t length = strlen(report_of_one);

  check(dawson_integral_report(1.0, text, sizeof text) == length, "report length");
  check(strcmp(text, report_of_one) == 0, "report text");
  check(dawson_integral_report(1.0, NULL, 0) == length, "length alone, no buffer");
  for (size_t size = 1; size <= length + 1; ++size) {
    char cut[256];
    memset(cut, '#', sizeof cut);
    const size_t n = dawson_integral_report(1.0, cut, size);
    check(n == length && strlen(cut) == size - 1 && strncmp(cut, report_of_one, size - 1) == 0 &&
              cut[size] == '#',
          "report cut to the buffer, terminated, nothing written beyond");
  }

  char line[128];
  snprintf(line, sizeof line, "%.17Lg", dawson_integral_cf(1.0L));
  check(strcmp(line, "0.53807950691276842") == 0, "dawson_integral_cf(1)");
  check(fabsl(dawson_integral_cf(1.0L) / 0.538079506912768419136L - 1) < 3e-19L,
        "dawson_integral_cf(1) within two units of F(1)");
  snprintf(line, sizeof line, "%.6g %.6g %.6g %.6g %.6g", dawson_integral_f5(1.0),
           dawson_integral_f4(1.0), dawson_integral_f3(1.0), dawson_integral_f2(1.0),
           dawson_integral_f1(1.0));
  check(strcmp(line, "0.538081 0.538033 0.537949 0.54068 0.535997") == 0, "approximations at 1");
  check(signbit(dawson_integral_f5(-0.0)) && dawson_integral_f5(-0.0) == 0, "f5(-0) is -0");
#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
  /* Where long double is the 80-bit format, an argument no double holds is taken as it is:
   * F(x) = x(1 - 2x^2/3 + ...) is x itself to every bit at 2^-1080, where a double gives 0. */
  check(dawson_integral_cf(0x1p-1080L) == 0x1p-1080L, "dawson_integral_cf(2^-1080) = 2^-1080");
#endif

  /* Correctly rounded: {x, F(x) to double, F((float)x) to float}, edge and hard cases. */
  static const struct {
    double x, f;
    float ff;
  } rounded[] = {
      {0x1p-28, 0x1p-28, 0x1p-28f},
      {0x1p+0, 0x1.137f2839ad218p-1, 0x1.137f28p-1f},
      {0x1p+4, 0x1.0080c1e6ae2ebp-5, 0x1.0080c2p-5f},
      {0x1p+1022, 0x0.8p-1022, 0x0p+0f},
      {0x1.a2888bfce551cp+1, 0x1.4aa9ee89c9eecp-3, 0x1.4aa9eep-3f},
      {0x1.255016bd38b3cp+1, 0x1.004da48a6c07bp-2, 0x1.004da6p-2f},
      {0x1.0a8307b0602dap+48, 0x1.ebce387eaa6f2p-50, 0x1.ebce38p-50f},
  };
  for (size_t i = 0; i < sizeof rounded / sizeof rounded[0]; ++i) {
    const double f = cr_dawson(rounded[i].x), g = cr_dawson(-rounded[i].x);
    const float ff = cr_dawsonf((float)rounded[i].x);
    check(memcmp(&f, &rounded[i].f, sizeof f) == 0 && -g == rounded[i].f, "cr_dawson");
    check(memcmp(&ff, &rounded[i].ff, sizeof ff) == 0, "cr_dawsonf");
  }
  {
    /* The array forms: the table's arguments and their negatives, then the same again in place. */
    enum { count = sizeof rounded / sizeof rounded[0] };
    double x[2 * count], y[2 * count];
    float xf[2 * count], yf[2 * count];
    for (size_t i = 0; i < count; ++i) {
      x[i] = rounded[i].x;
      x[count + i] = -rounded[i].x;
      xf[i] = (float)rounded[i].x;
      xf[count + i] = -(float)rounded[i].x;
    }
    cr_dawson_n(x, y, 2 * count);
    cr_dawsonf_n(xf, yf, 2 * count);
    for (size_t i = 0; i < count; ++i) {
      check(memcmp(&y[i], &rounded[i].f, sizeof y[i]) == 0 && -y[count + i] == rounded[i].f,
            "cr_dawson_n");
      check(memcmp(&yf[i], &rounded[i].ff, sizeof yf[i]) == 0 && -yf[count + i] == rounded[i].ff,
            "cr_dawsonf_n");
    }
    cr_dawson_n(x, x, 2 * count);
    check(memcmp(x, y, sizeof x) == 0, "cr_dawson_n in place");
    cr_dawson_n(NULL, NULL, 0);
  }
  check(signbit(cr_dawson(-0.0)) && signbit(cr_dawsonf(-INFINITY)) && cr_dawson(INFINITY) == 0,
        "cr_dawson at -0 and the infinities");
  check(isnan(cr_dawson(NAN)) && isnan(cr_dawsonf(NAN)), "cr_dawson of a NaN");

  /* The complex function: values correctly rounded (mpmath at 300 bits, F by erfi, each part
   * rounded to nearest), the symmetries and the axes. */
  {
    static const struct {
      double x, y, re, im;
    } values[] = {
        {1.0, 1.0, 0x1.fb122e94b9d21p-1, -0x1.471a5e5d87aedp-1},
        {0.5, 2.0, 0x1.127cf43948f7fp+5, -0x1.fcc5fb9bc8f9bp+3},
        {3.0, 0.25, 0x1.693c8525fc43ep-3, -0x1.19705caa7ec2fp-6},
    };
    size_t i;
    for (i = 0; i < sizeof values / sizeof values[0]; ++i) {
      const double complex f = cr_cdawson(make_complex(values[i].x, values[i].y));
      const double complex g = cr_cdawson(make_complex(-values[i].x, values[i].y));
      const float complex h = cr_cdawsonf(make_complex_float((float)values[i].x, (float)values[i].y));
      check(creal(f) == values[i].re && cimag(f) == values[i].im, "cr_cdawson");
      check(creal(g) == -values[i].re && cimag(g) == values[i].im, "cr_cdawson(-conj z)");
      check(crealf(h) == (float)values[i].re && cimagf(h) == (float)values[i].im, "cr_cdawsonf");
    }
    check(creal(cr_cdawson(make_complex(2.0, 0.0))) == cr_dawson(2.0) &&
              signbit(cimag(cr_cdawson(make_complex(2.0, 0.0)))),
          "cr_cdawson on the real axis");
    check(signbit(creal(cr_cdawson(make_complex(-0.0, INFINITY)))) &&
              cimag(cr_cdawson(make_complex(-0.0, INFINITY))) == INFINITY,
          "cr_cdawson on the imaginary axis at infinity");
  }

  /* From a caller that rounds upward: the same report, and the mode still upward afterwards. */
  if (fesetround(FE_UPWARD) == 0 && fegetround() == FE_UPWARD) { /* not in WebAssembly */
    char upward[256];
    dawson_integral_report(1.0, upward, sizeof upward);
    const double rounded_upward = cr_dawson(1.0);
    const int mode = fegetround();
    fesetround(FE_TONEAREST);
    check(strcmp(upward, report_of_one) == 0, "report under FE_UPWARD");
    check(rounded_upward == 0x1.137f2839ad218p-1, "cr_dawson(1) under FE_UPWARD");
    check(mode == FE_UPWARD, "rounding mode restored");
  }

  if (failures == 0) printf("C interface: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
