#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Error bounds of the float function's forms by range in double (float_fast in
src/dawson/correctly_rounded.cpp, which detail::dawson_float_by_ranges takes, and the array
forms' vector paths in src/dawson/array_lanes.h; the scalar function takes the table of
tools/cr_float_table.py), by the running bound of tools/cr_tables.py: every double operation as
the C++ code performs it (result = exact (1 + d), |d| <= 2^-53, no underflow on these ranges),
the stored coefficients' roundings as input errors, the truncation bounds stated there; relative
to the least |F| on each interval. Prints the bounds and the constants the C++ code uses, and fails
when a constant is below its bound.

Usage: /usr/bin/python3 tools/cr_float_bounds.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cr_tables as t  # noqa: E402
import mpmath as mp  # noqa: E402

B, add, mul, U = t.B, t.add, t.mul, t.U
FLOAT_DEGREE = 4  # Taylor degree of the float path
FLOAT_ASYM_TERMS = 6  # terms (2k-1)!! w^k, k < 6, from 16 on
# The constants in correctly_rounded.cpp (kFloatTaylorError, kFloatAsymptoticError,
# kFloatSmallError): relative bounds before the rounding test.
CONSTANTS = {"taylor": mp.mpf(2) ** -37, "asymptotic": mp.mpf(2) ** -38, "small": mp.mpf(2) ** -48}


def taylor_row_bound(c, x0, hmax):
    """Estrin's scheme in double, (c0 + c1 h) + h2 ((c2 + c3 h) + h2 c4), h2 = h h; c0 and c1
    their first stored doubles."""
    assert FLOAT_DEGREE == 4
    stored = [t.to_double(v) for v in c[:FLOAT_DEGREE + 1]]
    C = [B(abs(c[n]), abs(mp.mpf(stored[n]) - c[n])) for n in range(FLOAT_DEGREE + 1)]
    h = B(hmax)
    h2 = mul(h, h)
    q = add(add(C[0], mul(C[1], h)), mul(h2, add(add(C[2], mul(C[3], h)), mul(h2, C[4]))))
    return q.e + t.truncation(c, x0, hmax, FLOAT_DEGREE) + mp.mpf(2) ** -1060


def asymptotic_bound(wmax):
    """q = 0.5/a (one rounding), w = 2 q q in double, g = sum (2k-1)!! w^k (k < N) by Estrin,
    F = q g; relative to F."""
    n = FLOAT_ASYM_TERMS
    trunc = mp.fac2(2 * n - 1) * wmax ** n * (1 - (2 * n + 1) * 2 * wmax) ** -(n + 1)
    x2 = 1 / (2 * wmax)
    trunc += 4 * mp.exp(-x2 / 2) * x2 / (2 * wmax)
    q = B(1, U)  # relative to q: q_hi = q (1 + d)
    w = B(wmax, wmax * (2 * U + 3 * U + U * U * 8))  # 2 q_hi^2: q's error twice and one rounding
    # g = (1 + w) + w2 ((3 + 15 w) + w2 (105 + 945 w)), w2 = w w (Estrin's scheme).
    assert n == 6
    d = [B(mp.fac2(2 * k - 1)) for k in range(n)]
    w2 = mul(w, w)

    def pair(k):
        return add(d[k], mul(d[k + 1], w))

    g = add(pair(0), mul(w2, add(pair(2), mul(w2, pair(4)))))
    f = mul(q, g)
    return f.e + trunc


def small_bound():
    """F = a + a (y p(y)), y = a^2, p = -2/3 + 4/15 y - 8/105 y^2, all in double, 2^-28 <= a < 2^-9;
    the coefficients rounded; relative to a (F/a >= 1 - 2^-18), the final addition included."""
    end = t.SMALL_END
    y = B(end ** 2, U * end ** 2)
    c = [B(abs(v), abs(mp.mpf(t.to_double(v)) - v)) for v in t.SMALL_COEFFICIENTS]
    p = c[2]
    for k in (1, 0):
        p = add(mul(p, y), c[k])
    s = add(B(1), mul(mul(y, p), B(1)))  # a + a (y p), relative to a
    trunc = mp.mpf(16) / 945 * end ** 8
    return (s.e + trunc) / (1 - 2 * end ** 2 / 3)


def main():
    worst = mp.mpf(0)
    for x0, hmax in t.rows():
        c = t.taylor(x0, FLOAT_DEGREE + 3)
        err = taylor_row_bound(c, x0, hmax)
        fmin = t.dawson(hmax) if x0 == 0 else min(t.dawson(x0 - hmax), t.dawson(x0 + hmax))
        worst = max(worst, err / fmin)
    bounds = {"taylor": worst, "asymptotic": asymptotic_bound(mp.mpf(1) / 512),
              "small": small_bound()}
    ok = True
    for name, b in bounds.items():
        print("%s: %s (2^%.2f), constant 2^%.0f" % (name, mp.nstr(b, 6), float(mp.log(b, 2)),
                                                   float(mp.log(CONSTANTS[name], 2))))
        ok = ok and b < CONSTANTS[name]
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
