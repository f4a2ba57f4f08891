#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes the true values of Dawson's integral F(x) on a grid, to 40 significant digits.

Usage: tools/make_truth.py > tests/data/truth.csv   (no options; the output depends on nothing else)

F is computed with mpmath at 60 digits as sqrt(pi)/2 * exp(-x^2) * erfi(x) and cross-checked
against x * 1F1(1; 3/2; -x^2): the two agree to 45 digits at every point, or nothing is written.
Neither formula is McCabe's continued fraction. Grid: x = k/256 for |x| <= 20, the double
nearest every power of ten from 1e-323 to 1e308 and the smallest subnormal, both signs, and the
named points of the accuracy statements and the reference's worst arguments found so far.
"""
import sys
import mpmath as mp

mp.mp.dps = 60
AGREEMENT = mp.mpf(10) ** -45


def dawson(x):
    a = mp.sqrt(mp.pi) / 2 * mp.exp(-x * x) * mp.erfi(x)
    b = x * mp.hyp1f1(1, mp.mpf(3) / 2, -x * x)
    if x != 0 and abs(a / b - 1) > AGREEMENT:
        sys.exit("make_truth: the two formulas disagree at %r: %s %s" % (x, a, b))
    return a


def correctly_rounded(v, digits):
    """v rounded to `digits` significant digits, as 'd.ddd…e±X' (ties cannot occur: F is
    transcendental and v carries 60 digits)."""
    if v == 0:
        return "0"
    return mp.nstr(v, digits, min_fixed=1, max_fixed=0, strip_zeros=False)


def grid():
    points = set()
    for k in range(-20 * 256, 20 * 256 + 1):
        points.add(k / 256)
    for e in range(-323, 309):
        d = float("1e%d" % e)
        points.update((d, -d))
    points.update((5e-324, -5e-324))
    named = [0.1, 0.5, 0.58, 1.07, 1.33, 1.44, 1.53, 1.78, 2.24, 2.75, 3.4, 4.4, 5.15, 6.61,
             7.69, 10.6, 100.0, 1e5]
    # Where the reference's error was found largest in its range on 10^6 fresh arguments a
    # range (1 to 4, 4 to 7.5, 7.5 to 20), kept so that every report meets them.
    named += [3.4396565131673786, 6.550059516645192, 8.03608896862665]
    points.update(named)
    points.update(-x for x in named)
    return sorted(points)


def main():
    print("# True values of Dawson's integral F(x) for the accuracy tests and report.")
    print("# Made by tools/make_truth.py with mpmath at %d digits:" % mp.mp.dps)
    print("# sqrt(pi)/2*exp(-x^2)*erfi(x), agreeing with x*1F1(1;3/2;-x^2) to 45 digits.")
    print("# Grid: k/256 for |x| <= 20; the double nearest 10^e, e = -323..308, and 2^-1074,")
    print("# both signs; named points. No random numbers.")
    print("# Columns: x (hex), F(x) to 40 digits, F(x) correctly rounded to 17 digits")
    # The tool's version on a line of its own, which the comparison with a regenerated file skips.
    print("# Tools: mpmath %s" % mp.__version__)
    for x in grid():
        f = dawson(mp.mpf(x))
        print("%s %s %s" % (float.hex(x), mp.nstr(f, 40, min_fixed=1, max_fixed=0),
                            correctly_rounded(f, 17)))


main()
