#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The certified reference for Dawson's integral of a complex argument (tools/cdawson_reference)
against independent values, and the committed test table against the reference.

Usage: complex_reference_test.py CDAWSON_REFERENCE COMPLEX_CASES_CSV

1. mpmath at 60 digits, F(z) = sqrt(pi)/2 exp(-z^2) erfi(z), rounded to binary64 here (at points
   where each part lies farther than 1e-6 ulp from a midpoint, which 60 digits decide).
2. The imaginary axis by another function: F(iy) = i sqrt(pi)/2 exp(y^2) erf(y), with Re F a zero
   of the sign of x; and the real axis' zero imaginary parts, whose sign is that of y F'(x),
   F'(x) = 1 - 2xF(x).
3. The first rows of every set and format of tests/data/complex_cases.csv, recomputed.
"""
import math
import subprocess
import sys
from collections import defaultdict

import mpmath as mp

mp.mp.dps = 60


def dawson(z):
    return mp.sqrt(mp.pi) / 2 * mp.exp(-z * z) * mp.erfi(z)


def round_binary64(v):
    """v rounded to nearest binary64 (normal range), and its distance from a midpoint in ulps."""
    if v == 0:
        return 0.0, 1.0
    m, e = mp.frexp(abs(v))  # |v| = m 2^e, 1/2 <= m < 1
    q = max(int(e) - 1, -1022) - 52
    t = abs(v) * mp.mpf(2) ** (-q)
    n = int(mp.nint(t))
    distance = abs(t - mp.floor(t) - mp.mpf(0.5))
    r = math.ldexp(n, q)
    return (-r if v < 0 else r), float(distance)


def run(program, lines, *options):
    out = subprocess.run([program, *options], input="".join(lines), capture_output=True,
                         text=True, check=True).stdout.split("\n")
    return [tuple(float.fromhex(w) for w in line.split()) for line in out if line]


def same(a, b):
    return a == b and math.copysign(1, a) == math.copysign(1, b)


def main():
    program, csv = sys.argv[1], sys.argv[2]
    failures = []

    # 1. mpmath at 60 digits: the square, near the real axis, the diagonal, large |z| both sides
    # of the diagonal, the overflow boundary, libcerf's worst point and the first zero of F.
    points = [(0.5, 0.5), (1, 1), (-3.7, 2.1), (5.9, -0.25), (-0.9503, 0.0039), (0.924, 1e-8),
              (1e-8, 2.5), (10, 10), (-17.5, 17.5), (30, 1), (2, 25), (0.125, 26.6),
              (1e-300, 1e-300), (1.8809430001533154, 1.4506161632436756), (300, 299.5)]
    got = run(program, ["%r %r\n" % p for p in points])
    for (x, y), (_, _, re, im) in zip(points, got):
        f = dawson(mp.mpc(x, y))
        for name, part, value in (("Re", f.real, re), ("Im", f.imag, im)):
            want, distance = round_binary64(part)
            if distance < 1e-6:
                failures.append("mpmath cannot decide %s F(%r + %ri)" % (name, x, y))
            elif not same(value, want):
                failures.append("%s F(%r + %ri) = %s, mpmath %s" % (name, x, y, value.hex(),
                                                                     want.hex()))

    # 2. The axes: F(iy) by erf; the signs of the zero parts.
    axis = [(0.0, 0.75), (-0.0, 0.75), (0.0, -3.5), (-0.0, -3.5), (0.0, 20.0), (0.0, 2.0**-1074)]
    got = run(program, ["%s %s\n" % (x.hex(), y.hex()) for x, y in axis])
    for (x, y), (_, _, re, im) in zip(axis, got):
        want, distance = round_binary64(mp.sqrt(mp.pi) / 2 * mp.exp(y * y) * mp.erf(y))
        if y == 2.0**-1074:
            want = y  # F(iy) = iy(1 + O(y²))
        if not same(re, math.copysign(0.0, x)) or not same(im, want):
            failures.append("F(%s + %si) = %s + %si, want %s + %si" % (
                x.hex(), y.hex(), re.hex(), im.hex(), math.copysign(0.0, x).hex(), want.hex()))
    real = [(0.5, 0.0), (0.5, -0.0), (2.0, 0.0), (2.0, -0.0), (-2.0, 0.0), (0.0, 0.0),
            (-0.0, -0.0)]
    got = run(program, ["%s %s\n" % (x.hex(), y.hex()) for x, y in real])
    for (x, y), (_, _, re, im) in zip(real, got):
        f = dawson(mp.mpf(x))
        want_re, _ = round_binary64(f)
        slope = 1 - 2 * x * f
        want_im = math.copysign(0.0, math.copysign(1, y) * (1 if slope > 0 else -1))
        if not same(re, math.copysign(want_re, x)) or not same(im, want_im):
            failures.append("F(%s + %si) = %s + %si, want %s + %si" % (
                x.hex(), y.hex(), re.hex(), im.hex(), want_re.hex(), want_im.hex()))

    # 3. The committed table's first rows of each set and format, reproduced.
    groups = defaultdict(list)
    with open(csv) as f:
        for line in f:
            if line.startswith("#") or line.startswith("set,"):
                continue
            row = line.strip().split(",")
            key = (row[0], row[1])
            if len(groups[key]) < 12:
                groups[key].append(row)
    rows = [row for group in groups.values() for row in group]
    lines = ["%s %s\n" % (row[2], row[3]) for row in rows]
    for options, columns in (((), (4, 5)), (("--float",), (6, 7))):
        got = run(program, lines, *options)
        for row, (_, _, re, im) in zip(rows, got):
            want = (float.fromhex(row[columns[0]]), float.fromhex(row[columns[1]]))
            if not same(re, want[0]) or not same(im, want[1]):
                failures.append("%s %s row %s %s: %s %s, table %s %s" % (
                    row[0], row[1], row[2], row[3], re.hex(), im.hex(), row[columns[0]],
                    row[columns[1]]))
    if not rows or len(groups) < 20:
        failures.append("the table has too few sets: %d" % len(groups))

    for line in failures:
        print(line)
    print("%d failures; %d points against mpmath and the axes, %d table rows" % (
        len(failures), len(points) + len(axis) + len(real), len(rows)))
    return 1 if failures else 0


sys.exit(main())
