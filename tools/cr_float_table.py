#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The float function's table (src/dawson/correctly_rounded.cpp, float_table) and its error bound.

Usage: /usr/bin/python3 tools/cr_float_table.py > src/dawson/correctly_rounded_float_table.h
       /usr/bin/python3 tools/cr_float_table.py --check src/dawson/correctly_rounded_float_table.h
         (regenerates and compares, the "// Tools:" line aside; exit status 1 when they differ,
         or when the bound the C++ code uses is below the proved one)

One polynomial of degree 6 in t for every float 2^-126 <= a < 2^54, chosen by the float's
exponent and top mantissa bits, evaluated by one sequence of operations without a branch:
F(a) ~ 2^-d P(2^-d a - x0), d = 0 below 2^21.
* a < 2^-7: F's Taylor series at 0 (x0 = 0; F is odd: c0 = c2 = c4 = c6 = 0);
* 2^-7 <= a < 2^21: binade [2^e, 2^(e+1)) cut into 2^k equal segments (k by binade, the least
  that meets the target), each with a polynomial in t = a - x0 around its centre x0 (exact):
  below 16 F's Taylor series; from 16 the first 12 terms of the asymptotic series
  F(a) = sum_k (2k-1)!!/2^(k+1) a^-(2k+1) + (1/(2a)) R, each power expanded around x0;
* from 2^21: a = 2^d b, b in [2^21, 2^22): the Taylor series of 1/(2b) around the segments'
  centres m of that binade; 2^-d P(b - m) is then 1/(2a), within 1.01 w = 1.01/(2a^2) of F.

Error bounds, in mpmath at 480 bits (the Taylor coefficients by the recurrence of
tools/cr_tables.py, whose growth of errors is far below 2^-300 here):
* F's Taylor series truncated after degree 6: the defect bound of tools/cr_tables.py,
  exp(2 x0 |h|) (|c_7| |h|^7 + 2 |c_6| |h|^8 / 8), with |h| up to half the segment;
* a power a^-n = x0^-n (1 + u)^-n, u = t/x0, after degree 6: Lagrange's remainder,
  binom(n + 6, 7) |u|^7 (1 - |u|)^-(n+7); the asymptotic series after 12 terms: the remainder
  bound of docs/correctly-rounded.md at the segment's least a;
* 1/(2b) = (1/(2m)) / (1 + u), u = t/m: the series truncated after degree 6 leaves exactly
  (-u)^7 / (1 + u), |u|^7 relative to 1/(2b); and F(a) = (1/(2a)) (1 + delta), |delta| <
  1.01 w (the asymptotic series' first term and its remainder);
* rounding: the running bound of tools/cr_tables.py (each double operation exact (1 + d),
  |d| <= 2^-53; every operand and result is normal or zero for normal float arguments), the
  coefficients' roundings to double as input errors; the products by 2^-d are exact.
Relative to the least F (or 1/(2b)) on the segment: F increases up to 0.924 and decreases after,
so its least value on a segment is at an end; on the entry at 0 the bound E(h) is a sum of
powers h^j, j >= 1, with nonnegative coefficients, so E(h)/h grows with h while F(h)/h falls
(its derivative (h - F - 2h^2 F)/h^2 is negative there): E/F is largest at the end, 2^-7.
"""
import sys
import os

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cr_tables as t  # noqa: E402
import mpmath as mp  # noqa: E402

B, add, mul, U = t.B, t.add, t.mul, t.U
DEGREE = 6
SMALL_EXPONENT = -7  # the Taylor series at 0 below 2^-7
TAYLOR_END_EXPONENT = 4  # F's Taylor series below 2^4 = 16, the asymptotic series' from there
FAR_EXPONENT = 21  # from 2^21 on, 2^-d times the polynomial of 1/(2b) on [2^21, 2^22)
ASYM_TERMS = 12  # terms of the asymptotic series whose expansions the entries from 16 hold
ENTRY_TARGET = mp.mpf(2) ** -41  # each polynomial's relative bound, truncation and rounding
BOUND = mp.mpf(2) ** -40  # kFloatTableError, the bound the rounding test uses


def estrin(C, h):
    """((c0 + c1 t) + t2 (c2 + c3 t)) + t4 ((c4 + c5 t) + t2 c6), t2 = t t, t4 = t2 t2."""
    assert DEGREE == 6
    t2 = mul(h, h)
    t4 = mul(t2, t2)
    low = add(add(C[0], mul(C[1], h)), mul(t2, add(C[2], mul(C[3], h))))
    high = add(add(C[4], mul(C[5], h)), mul(t2, C[6]))
    return add(low, mul(t4, high))


def stored(c):
    return [t.to_double(v) for v in c[:DEGREE + 1]]


def balls(c, s):
    return [B(abs(c[n]), abs(mp.mpf(s[n]) - c[n])) for n in range(DEGREE + 1)]


def fmin_on(x0, hmax):
    return t.dawson(hmax) if x0 == 0 else min(t.dawson(x0 - hmax), t.dawson(x0 + hmax))


def taylor_entry(x0, hmax):
    """F's Taylor polynomial at x0 < 16: the stored doubles and the relative bound on
    |h| <= hmax."""
    c = t.taylor(x0, DEGREE + 3)
    s = stored(c)
    err = estrin(balls(c, s), B(hmax)).e + t.truncation(c, x0, hmax, DEGREE)
    return s, err / fmin_on(x0, hmax)


def binomial_remainder(n, u):
    """|(1 + u)^-n - sum_{j <= DEGREE} binom(-n, j) u^j| for |u| <= u (Lagrange's remainder:
    the derivative of order DEGREE + 1 is (-1)^(D+1) n (n+1) ... (n+D) (1 + xi)^(-n-D-1))."""
    d = DEGREE
    return mp.binomial(n + d, d + 1) * u ** (d + 1) * (1 - u) ** -(n + d + 1)


def asymptotic_entry(x0, hmax):
    """From 16: F(a) = sum_{k < N} (2k-1)!!/2^(k+1) a^-(2k+1) + (1/(2a)) R, each power of
    a = x0 (1 + u) expanded in t = a - x0 to degree 6; the remainders of the expansions
    (binomial_remainder) and R's bound of docs/correctly-rounded.md at the least a."""
    n = ASYM_TERMS
    amin = x0 - hmax
    assert amin >= 16 and 2 * n + 1 < amin ** 2
    umax = hmax / x0
    c = [mp.mpf(0)] * (DEGREE + 1)
    trunc = mp.mpf(0)
    for k in range(n):
        a_k = mp.fac2(2 * k - 1) / mp.mpf(2) ** (k + 1)
        p = 2 * k + 1
        for j in range(DEGREE + 1):
            c[j] += a_k * x0 ** -(p + j) * mp.binomial(-p, j)
        trunc += a_k * x0 ** -p * binomial_remainder(p, umax)
    wmax = 1 / (2 * amin ** 2)
    r = (mp.fac2(2 * n - 1) * wmax ** n * (1 - (2 * n + 1) / amin ** 2) ** -(n + 1) +
         2 * amin ** 2 * mp.exp(-amin ** 2 / 2))
    s = stored(c)
    err = estrin(balls(c, s), B(hmax)).e + trunc + r / (2 * amin)
    return s, err / fmin_on(x0, hmax)


def reciprocal_entry(m, hmax):
    """1/(2b) at b = m + t: the stored doubles and the relative bound on |t| <= hmax, as an
    approximation of F(2^d b) 2^d for every d >= 0: 1/(2b) 2^-d is 1/(2a), and F(a) lies
    within 1.01 w = 1.01/(2a^2) <= 1.01/(2 m_min^2) of it, relative (the series above with
    one term: F = (1/(2a)) (1 + delta), -2a^2 exp(-a^2/2) <= delta <= w (1 - 3/a^2)^-2 + ...)."""
    c = [(-1) ** n / (2 * m ** (n + 1)) for n in range(DEGREE + 1)]
    s = stored(c)
    err = estrin(balls(c, s), B(hmax)).e
    rel = err * 2 * (m + hmax) + (hmax / m) ** (DEGREE + 1)  # |P - 1/(2b)| (2b)
    delta = mp.mpf(1.01) / (2 * (m - hmax) ** 2)
    return s, (rel + delta) / (1 - delta)  # |(1 + rel)/(1 + delta) - 1| at most


def binade_entries(e, entry):
    """The least k whose 2^k segments of [2^e, 2^(e+1)) all meet the target, and the entries."""
    for k in range(0, 16):
        width = mp.ldexp(1, e - k)
        entries = []
        worst = mp.mpf(0)
        for j in range(2 ** k):
            x0 = mp.ldexp(1, e) + (j + mp.mpf(1) / 2) * width
            s, err = entry(x0, width / 2)
            entries.append((x0, s))
            worst = max(worst, err)
            if worst > ENTRY_TARGET:
                break
        if worst <= ENTRY_TARGET:
            return k, entries, worst
    raise SystemExit("binade 2^%d: no segmentation meets the target" % e)


def main(w):
    binades = []  # (biased exponent, first entry, shift)
    entries = []  # (x0, stored, comment)
    s, small = taylor_entry(mp.mpf(0), mp.ldexp(1, SMALL_EXPONENT))
    assert small <= ENTRY_TARGET
    binades.append((127 + SMALL_EXPONENT - 1, 0, 23))
    entries.append((0.0, s, "F at 0, a < 2^%d" % SMALL_EXPONENT))
    worst = {"taylor": small, "asymptotic": mp.mpf(0), "far": mp.mpf(0)}
    for e in range(SMALL_EXPONENT, FAR_EXPONENT + 1):
        if e < TAYLOR_END_EXPONENT:
            kind, entry, what = "taylor", taylor_entry, "F"
        elif e < FAR_EXPONENT:
            kind, entry, what = "asymptotic", asymptotic_entry, "F"
        else:
            kind, entry, what = "far", reciprocal_entry, "1/(2b)"
        k, es, bound = binade_entries(e, entry)
        binades.append((127 + e, len(entries), 23 - k))
        for x0, s in es:
            entries.append((t.to_double(x0), s, "%s at %s" % (what, mp.nstr(x0, 12))))
        worst[kind] = max(worst[kind], bound)
    proved = max(worst.values())
    if not proved < BOUND:
        raise SystemExit("the proved bound 2^%.2f is not below kFloatTableError 2^%.0f" %
                         (float(mp.log(proved, 2)), float(mp.log(BOUND, 2))))

    def lg(v):
        return float(mp.log(v, 2))

    w("// SPDX-License-Identifier: MIT\n")
    w("// Generated by: /usr/bin/python3 tools/cr_float_table.py > "
      "src/dawson/correctly_rounded_float_table.h\n")
    w("// Do not edit: regenerate and compare (tools/cr_float_table.py --check).\n")
    w("// Tools: mpmath %s at %d bits\n" % (mp.__version__, mp.mp.prec))
    w("#pragma once\n\n#include <cstdint>\n\nnamespace dawson_integral::detail {\n\n")
    w("// The float function's polynomials of degree %d, by the float's exponent and top mantissa\n"
      % DEGREE)
    w("// bits (tools/cr_float_table.py says how). Relative error bounds before the rounding\n")
    w("// test: F's Taylor polynomials below 16: %s (2^%.2f); the asymptotic\n" %
      (mp.nstr(worst["taylor"], 6), lg(worst["taylor"])))
    w("// series' expansions from 16: %s (2^%.2f); 1/(2b) from 2^%d: %s (2^%.2f)\n" %
      (mp.nstr(worst["asymptotic"], 6), lg(worst["asymptotic"]), FAR_EXPONENT,
       mp.nstr(worst["far"], 6), lg(worst["far"])))
    w("inline constexpr double kFloatTableError = 0x1p%d;\n" % round(lg(BOUND)))
    w("inline constexpr int kFloatTableDegree = %d;\n\n" % DEGREE)
    w("// Per biased float exponent: 2^-d, which scales a into [2^%d, 2^%d) from there on (else\n"
      % (FAR_EXPONENT, FAR_EXPONENT + 1))
    w("// 1), the binade's first entry, and the shift that leaves the mantissa's top bits (23\n")
    w("// below 2^%d, where every float takes the first entry; exponents from 2^54 on are not\n"
      % SMALL_EXPONENT)
    w("// used). F(a) ~ 2^-d P(2^-d a - x0).\n")
    w("struct FloatBinade {\n  double scale;\n  std::uint32_t first;\n  std::uint32_t shift;\n};\n")
    w("inline constexpr FloatBinade kFloatBinades[256] = {\n")
    by_exponent = {be: (first, shift) for be, first, shift in binades}
    lowest, highest = binades[0][0], binades[-1][0]
    for be in range(256):
        d = max(be - highest, 0)
        first, shift = by_exponent[min(max(be, lowest), highest)]
        w("    {0x1p-%d, %d, %d},  // 2^%d\n" % (d, first, shift, be - 127))
    w("};\n\n")
    w("// x0, then c0 .. c%d: P(t) = sum c_n t^n, t = a - x0.\n" % DEGREE)
    w("struct alignas(64) FloatSegment {\n  double x0;\n  double c[%d];\n};\n" % (DEGREE + 1))
    w("inline constexpr FloatSegment kFloatSegments[%d] = {\n" % len(entries))
    for x0, s, comment in entries:
        w("    {%r, {%s}},  // %s\n" % (x0, ", ".join(repr(v) for v in s), comment))
    w("};\n\n}  // namespace dawson_integral::detail\n")
    sys.stderr.write("entries %d; %s\n" % (len(entries), ", ".join(
        "%s 2^%.2f" % (k, lg(v)) for k, v in worst.items())))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        parts = []
        main(parts.append)
        fresh = [line for line in "".join(parts).splitlines() if not line.startswith("// Tools: ")]
        with open(sys.argv[2]) as f:
            committed = [line for line in f.read().splitlines()
                         if not line.startswith("// Tools: ")]
        if fresh != committed:
            sys.exit("%s differs from what tools/cr_float_table.py makes" % sys.argv[2])
        print("%s: regenerated identically" % sys.argv[2])
    else:
        main(sys.stdout.write)
