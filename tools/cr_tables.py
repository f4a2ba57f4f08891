#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Tables and error bounds of the correctly rounded Dawson integral (src/dawson/correctly_rounded.cpp).

Usage: /usr/bin/python3 tools/cr_tables.py > src/dawson/correctly_rounded_tables.h
       /usr/bin/python3 tools/cr_tables.py --check src/dawson/correctly_rounded_tables.h
         (regenerates and compares, the "// Tools:" line aside; exit status 1 when they differ)

Middle range, 2^-28 <= x < 16: Taylor expansions F(x0 + h) = sum c_n h^n around grid points x0,
from the differential equation F' = 1 - 2xF:
    c_1 = 1 - 2 x0 c_0,   (n + 1) c_{n+1} = -2 x0 c_n - 2 c_{n-1}.
c_0 = F(x0) = (sqrt(pi)/2) exp(-x0^2) erfi(x0) by mpmath at 480 bits; the recurrence is run at
the same precision (its growth of errors is far below 2^-300 on these rows).

Error bounds (all in exact arithmetic on mpmath numbers at 480 bits, rounded up at the end):
* truncation after degree N (defect of the truncated series in the differential equation, then
  the solution of e' + 2(x0 + h) e = -r from e(0) = 0):
      |F(x0 + h) - sum_{n<=N} c_n h^n| <= exp(2 x0 |h|) (|c_{N+1}| |h|^{N+1} + 2 |c_N| |h|^{N+2}/(N+2));
* the fast path's rounding errors by a running bound of every double operation as the C++ code
  performs it (each result = exact (1 + d), |d| <= 2^-53, no underflow on these ranges), plus
  the rounding of the stored coefficients; divided by the least |F| on the row's interval (F is
  increasing up to 0.924 and decreasing after, so the least value is at an end; on the row
  around 0 both bound and F are proportional to h and the ratio is largest at the end). The sum
  c0 + c1 h is exact (Fast2Sum, whose condition |c0| >= |c1| step/2 is checked on every row).
The odd series (2^-28 <= x < 2^-9) and the 5-term asymptotic series (256 <= x < 2^54) are one
sequence of operations in the C++ code, b + (r 2b + b (y P(y))) with the form's values chosen by
products with 0 and 1 (exact): the same operations as each form alone, so the two bounds below
are those of the shared sequence. The 5-term bound is taken at w = 1/(2 256^2), its largest w;
every term of it grows with w, so it holds up to 2^54 (w >= 2^-109, nothing underflows).
Large range, 16 <= x < 2^54: F(x) = (1/(2x)) (sum_{k<N} (2k-1)!! w^k + R), w = 1/(2x^2), with
      0 - 2 exp(-x^2/2) x^2 <= R <= (2N-1)!! w^N (1 - (2N+1)/x^2)^-(N+1) + 2 exp(-x^2/2) x^2
(from F(x) = (1/(2x)) int_0^{x^2} e^-u (1 - u/x^2)^(-1/2) du and Taylor's theorem with the
Lagrange remainder of (1 - v)^(-1/2); see docs/correctly-rounded.md).
"""
import sys

import mpmath as mp

mp.mp.prec = 480
U = mp.mpf(2) ** -53  # unit roundoff of binary64

FAST_DEGREE = 8  # Taylor degree of the fast path
ASYM_FAST_TERMS = 13  # terms (2k-1)!! w^k, k < 13, of the fast path at 16 <= x < 256
ASYM_SHORT_TERMS = 5  # and at x >= 256
ASYM_ACCURATE_TERMS = 33  # and of the accurate path
ACCURATE_LIMIT = mp.mpf(2) ** -170  # truncation bound (absolute) of the accurate Taylor sums

# Segments of the grid: (first x0, step, last x0); a row covers [x0 - step/2, x0 + step/2].
SEGMENTS = [(0, 1, 8), (1, 4, 7), (4, 8, 6), (8, 16, 4)]  # (from x, to x, log2 of 1/step)


def dawson(x):
    return mp.sqrt(mp.pi) / 2 * mp.exp(-x * x) * mp.erfi(x)


def taylor(x0, count):
    c = [dawson(x0)]
    c.append(1 - 2 * x0 * c[0])
    for n in range(1, count):
        c.append((-2 * x0 * c[n] - 2 * c[n - 1]) / (n + 1))
    return c


def to_double(v):
    return float(mp.mpf(v))


def split(v, parts):
    out = []
    for _ in range(parts):
        d = to_double(v)
        out.append(d)
        v -= mp.mpf(d)
    return out


class B:
    """A computed quantity: |exact value| <= m, |computed - exact| <= e."""

    def __init__(self, m, e=0):
        self.m = mp.mpf(m)
        self.e = mp.mpf(e)


def add(a, b, rounded=True):
    m = a.m + b.m
    e = a.e + b.e
    if rounded:
        e += U * (m + e)
    return B(m, e)


def mul(a, b, rounded=True):
    m = a.m * b.m
    e = a.m * b.e + b.m * a.e + a.e * b.e
    if rounded:
        e += U * (m + e)
    return B(m, e)


def truncation(c, x0, hmax, degree):
    n = degree
    return mp.exp(2 * x0 * hmax) * (abs(c[n + 1]) * hmax ** (n + 1) +
                                    2 * abs(c[n]) * hmax ** (n + 2) / (n + 2))


def fast_row_bound(c, stored, x0, hmax):
    """Absolute error bound of the fast Taylor evaluation on |h| <= hmax (as the C++ code does it)."""
    c0h, c0l, _, c1h, c1l = stored[:5]
    coef = stored[5:]
    h = B(hmax)
    # Estrin's scheme, q = ((C2 + C3 h) + h2 (C4 + C5 h)) + h4 ((C6 + C7 h) + h2 C8), h2 = h h,
    # h4 = h2 h2; each coefficient off by its rounding.
    assert FAST_DEGREE == 8
    C = {n: B(abs(coef[n - 2]), abs(mp.mpf(coef[n - 2]) - c[n])) for n in range(2, FAST_DEGREE + 1)}
    h2 = mul(h, h)
    h4 = mul(h2, h2)
    low = add(add(C[2], mul(C[3], h)), mul(h2, add(C[4], mul(C[5], h))))
    high = add(add(C[6], mul(C[7], h)), mul(h2, C[8]))
    q = add(low, mul(h4, high))
    t = mul(h2, q)
    # (p, pe) = C1h h exactly; (s, se) = C0h + p exactly; the rest summed in double.
    c1err = abs(mp.mpf(c1h) + mp.mpf(c1l) - c[1])
    c0err = abs(mp.mpf(c0h) + mp.mpf(c0l) - c[0])
    p = abs(c1h) * hmax
    s = abs(c0h) + p
    lo = mul(B(abs(c1l)), h)
    lo = add(lo, B(abs(c0l)))
    lo = add(lo, B(U * p))
    lo = add(lo, B(U * s))
    lo = add(lo, t)
    # the final fast two-sum (hi, lo) = s + lo is exact
    return lo.e + c1err * hmax + c0err + mp.mpf(2) ** -1060


def rows():
    out = []
    for first, last, shift in SEGMENTS:
        for n in range(first << shift, (last << shift) + 1):
            out.append((mp.ldexp(n, -shift), mp.ldexp(1, -shift - 1)))
    return out


def asym_fast_bound(n=ASYM_FAST_TERMS, wmax=mp.mpf(1) / 512):
    """Relative error bound of the fast asymptotic evaluation for 16 <= x < 2^54.

    Quantities of the size of q = 1/(2x) are scaled by q_hi = 1; w = 1/(2x^2) <= 1/512 is not.
    W = 2 q_hi^2 rounded is within 3.01u w of w; w_lo (the rest) within 10u^2 w of w - W."""
    trunc = mp.fac2(2 * n - 1) * wmax ** n * (1 - (2 * n + 1) * 2 * wmax) ** -(n + 1)
    x2 = 1 / (2 * wmax)
    trunc += 4 * mp.exp(-x2 / 2) * x2 / (2 * wmax)  # the exponentially small parts
    W = B(wmax, mp.mpf(3.01) * U * wmax)
    WL = B(mp.mpf(3.01) * U * wmax, 10 * U * U * wmax)
    qh = B(1)
    ql = B(U * mp.mpf(1.001), 3 * U * U * mp.mpf(1.001))  # r (2 q_hi) for r/a: 2 roundings
    # G = sum_j d_j W^j, d_j = (2j+3)!!, j = 0 .. 10, by Estrin's scheme as the C++ code does it.
    assert n == 13
    d = [B(mp.fac2(2 * j + 3)) for j in range(11)]
    W2 = mul(W, W)
    W4 = mul(W2, W2)
    W8 = mul(W4, W4)

    def pair(j):
        return add(d[j], mul(d[j + 1], W))

    g = add(add(add(pair(0), mul(W2, pair(2))), mul(W4, add(pair(4), mul(W2, pair(6))))),
            mul(W8, add(pair(8), mul(W2, d[10]))))
    v = mul(mul(W2, g), qh)
    v.e += U * mp.mpf(1.001) * (v.m + v.e)  # q_hi in place of q
    lo = mul(qh, WL)
    lo = add(lo, mul(ql, W))
    lo = add(lo, ql)
    lo = add(lo, B(U * wmax))  # m.lo
    lo = add(lo, B(U * (1 + wmax)))  # s.lo
    lo = add(lo, v)
    neglected = U * mp.mpf(1.001) * mp.mpf(3.01) * U * wmax  # q_lo (w - W)
    return trunc + lo.e + neglected


def asym_far_bound(n, wmax):
    """Relative error bound of the short asymptotic evaluation (x >= 256): q as a double-double,
    the sum g - 1 = w (1 + w G(w)) in double from W = 2 q_hi q_hi, F = q_hi + (q_lo + q_hi (g - 1))."""
    trunc = mp.fac2(2 * n - 1) * wmax ** n * (1 - (2 * n + 1) * 2 * wmax) ** -(n + 1)
    x2 = 1 / (2 * wmax)
    trunc += 4 * mp.exp(-x2 / 2) * x2 / (2 * wmax)
    W = B(wmax, mp.mpf(3.01) * U * wmax)
    g = B(mp.fac2(2 * (n - 1) - 1))
    for k in range(n - 2, 1, -1):
        g = add(mul(g, W), B(mp.fac2(2 * k - 1)))
    gl = mul(W, add(B(1), mul(W, g)))
    t = mul(B(1), gl)  # q_hi (g - 1)
    t.e += U * mp.mpf(1.001) * (t.m + t.e)  # q_hi in place of q
    ql = B(U * mp.mpf(1.001), 3 * U * U * mp.mpf(1.001))
    lo = add(ql, t)
    neglected = U * mp.mpf(1.001) * (t.m + t.e)  # q_lo (g - 1)
    return trunc + lo.e + neglected


SMALL_END = mp.mpf(2) ** -9  # the odd series below this
SMALL_COEFFICIENTS = [mp.mpf(-2) / 3, mp.mpf(4) / 15, mp.mpf(-8) / 105]


def small_bound():
    """Relative error bound of F(x) = x + x (x^2 p(x^2)), p = -2/3 + 4/15 y - 8/105 y^2, in double,
    for 2^-28 <= x < 2^-9 (relative to x; F/x >= 1 - 2^-18)."""
    y = B(SMALL_END ** 2, U * SMALL_END ** 2)
    c = [B(abs(v), abs(mp.mpf(to_double(v)) - v)) for v in SMALL_COEFFICIENTS]
    p = c[2]
    for k in (1, 0):
        p = add(mul(p, y), c[k])
    t = mul(mul(y, p), B(1))  # x (y p), relative to x
    trunc = mp.mpf(16) / 945 * SMALL_END ** 8
    return (t.e + trunc) / (1 - 2 * SMALL_END ** 2 / 3)


def asym_accurate_bound():
    n = ASYM_ACCURATE_TERMS
    wmax = mp.mpf(1) / 512
    return (mp.fac2(2 * n - 1) * wmax ** n * (1 - (2 * n + 1) * 2 * wmax) ** -(n + 1) +
            2 * mp.exp(-mp.mpf(128)) * 256 * 512)


def main(w):
    table = []
    worst_fast = mp.mpf(0)
    worst_accurate = mp.mpf(0)
    accurate_terms = 0
    for x0, hmax in rows():
        c = taylor(x0, 80)
        c0 = split(c[0], 3)
        c1 = split(c[1], 2)
        # The fast path adds c0 and p = c1 h rounded by Fast2Sum, exact where |c0| >= |p| (or
        # c0 = 0): |p| <= |c1| hmax, the rounding being monotonic and |c1| hmax exact (hmax is a
        # power of two).
        assert c0[0] == 0 or abs(c0[0]) >= abs(c1[0]) * hmax, "Fast2Sum of c0 + c1 h at %s" % x0
        stored = c0 + c1 + [to_double(c[n]) for n in range(2, FAST_DEGREE + 1)]
        err = fast_row_bound(c, stored, x0, hmax) + truncation(c, x0, hmax, FAST_DEGREE)
        if x0 == 0:
            fmin = dawson(hmax)
        else:
            fmin = min(dawson(x0 - hmax), dawson(x0 + hmax))
        worst_fast = max(worst_fast, err / fmin)
        n = 2
        while truncation(c, x0, hmax, n) > ACCURATE_LIMIT:
            n += 1
        accurate_terms = max(accurate_terms, n)
        # The accurate path's absolute error on this row: c0 from its three doubles, and the
        # fixed-point truncations (each below 2^-176: at most 3 + 3n units for term n, 2^12
        # units in all for 21 terms), carried by exp(2 x0 |h|) as the defect argument says.
        c0_error = abs(sum(mp.mpf(v) for v in c0) - c[0]) + 3 * mp.mpf(2) ** -176
        accurate_error = mp.exp(2 * x0 * hmax) * (c0_error + ACCURATE_LIMIT + mp.mpf(2) ** -164)
        worst_accurate = max(worst_accurate, accurate_error)
        table.append((x0, stored))
    assert worst_accurate < mp.mpf(2) ** -156, "the accurate path's slack of 2^20 units is too small"
    asym_fast = asym_fast_bound()
    asym_short = asym_far_bound(ASYM_SHORT_TERMS, mp.mpf(1) / (2 * 256 ** 2))
    asym_acc = asym_accurate_bound()
    small = small_bound()

    w("// SPDX-License-Identifier: MIT\n")
    w("// Generated by: /usr/bin/python3 tools/cr_tables.py > src/dawson/correctly_rounded_tables.h\n")
    w("// Do not edit: regenerate and compare (tools/cr_tables.py --check).\n")
    w("// Tools: mpmath %s at %d bits\n" % (mp.__version__, mp.mp.prec))
    w("#pragma once\n\nnamespace dawson_integral::detail {\n\n")
    w("// Taylor degree of the fast path on 2^-28 <= |x| < 16, and the number of terms of the\n")
    w("// accurate path, enough for a truncation error below 2^-170 on every row.\n")
    w("inline constexpr int kFastDegree = %d;\n" % FAST_DEGREE)
    w("inline constexpr int kAccurateDegree = %d;\n" % accurate_terms)
    w("// Relative error bounds of the fast paths (before the rounding test's margin):\n")
    w("// odd series, 2^-28 <= |x| < 2^-9: %s (2^%.2f)\n" % (mp.nstr(small, 6), float(mp.log(small, 2))))
    w("// Taylor rows: %s (2^%.2f)\n" % (mp.nstr(worst_fast, 6), float(mp.log(worst_fast, 2))))
    w("// asymptotic, 16 <= |x| < 256: %s (2^%.2f)\n" % (mp.nstr(asym_fast, 6), float(mp.log(asym_fast, 2))))
    w("// asymptotic, 256 <= |x| < 2^54: %s (2^%.2f)\n" % (mp.nstr(asym_short, 6), float(mp.log(asym_short, 2))))
    w("// accurate path on the Taylor rows, absolute: %s (2^%.2f)\n" %
      (mp.nstr(worst_accurate, 6), float(mp.log(worst_accurate, 2))))
    w("// asymptotic accurate-path truncation, %d terms: %s (2^%.2f)\n" %
      (ASYM_ACCURATE_TERMS, mp.nstr(asym_acc, 6), float(mp.log(asym_acc, 2))))
    w("inline constexpr double kSmallFastError = %r;\n" % to_double(small * (1 + mp.mpf(2) ** -20)))
    w("inline constexpr double kSmallCoefficients[3] = {%s};\n" %
      ", ".join(repr(to_double(v)) for v in SMALL_COEFFICIENTS))
    w("inline constexpr double kTaylorFastError = %r;\n" % to_double(worst_fast * (1 + mp.mpf(2) ** -20)))
    w("inline constexpr double kAsymptoticFastError = %r;\n" % to_double(asym_fast * (1 + mp.mpf(2) ** -20)))
    w("inline constexpr int kAsymptoticFastTerms = %d;\n" % ASYM_FAST_TERMS)
    w("inline constexpr double kAsymptoticShortError = %r;\n" % to_double(asym_short * (1 + mp.mpf(2) ** -20)))
    w("inline constexpr int kAsymptoticShortTerms = %d;\n" % ASYM_SHORT_TERMS)
    w("inline constexpr int kAsymptoticAccurateTerms = %d;\n\n" % ASYM_ACCURATE_TERMS)
    w("// One row per grid point x0: F(x0) as a sum of three doubles, F'(x0) = 1 - 2 x0 F(x0) as a\n")
    w("// sum of two, then the Taylor coefficients c_2 .. c_%d, each rounded to nearest.\n" % FAST_DEGREE)
    w("// Rows: x0 = n/256 for n = 0..256, n/128 for 128..512, n/64 for 256..512, n/16 for 128..256.\n")
    w("struct TaylorRow {\n  double c0[3];\n  double c1[2];\n  double c[%d];\n};\n\n" % (FAST_DEGREE - 1))
    w("inline constexpr TaylorRow kTaylorRows[%d] = {\n" % len(table))
    for x0, s in table:
        w("    {{%r, %r, %r}, {%r, %r}, {%s}},  // x0 = %s\n" %
          (s[0], s[1], s[2], s[3], s[4], ", ".join(repr(v) for v in s[5:]), mp.nstr(x0, 10)))
    w("};\n\n}  // namespace dawson_integral::detail\n")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        parts = []
        main(parts.append)
        fresh = [l for l in "".join(parts).splitlines() if not l.startswith("// Tools: ")]
        with open(sys.argv[2]) as f:
            committed = [l for l in f.read().splitlines() if not l.startswith("// Tools: ")]
        if fresh != committed:
            sys.exit("%s differs from what tools/cr_tables.py makes" % sys.argv[2])
        print("%s: regenerated identically" % sys.argv[2])
    else:
        main(sys.stdout.write)
