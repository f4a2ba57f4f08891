#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes the first zeros of Dawson's integral F(z) in the first quadrant, as a C++ header.

Usage: tools/cdawson_zeros.py > tools/cdawson_zeros.h   (no options; the output depends on nothing else)

F(z) = sqrt(pi)/2 * exp(-z^2) * erfi(z) vanishes where erfi(z) does, that is at z = conj(-i w)
for the zeros w of erf (and their images under z -> -z, conj z). mpmath's findroot (Newton, with
F' = 1 - 2zF) at 50 digits starts from the asymptotic form of erf's n-th zero,
w_n ~ sqrt(2 pi (n - 1/8)) exp(i (pi/4 + 0.13/n)), close enough for n >= 1; each zero is accepted
when |F| < 1e-45 there and it differs from the previous ones.
"""
import mpmath as mp

mp.mp.dps = 50
COUNT = 48


def dawson(z):
    return mp.sqrt(mp.pi) / 2 * mp.exp(-z * z) * mp.erfi(z)


def main():
    zeros = []
    for n in range(1, COUNT + 1):
        w = mp.sqrt(2 * mp.pi * (n - mp.mpf(1) / 8)) * mp.expj(mp.pi / 4 + mp.mpf(0.13) / n)
        guess = mp.mpc(w.imag, w.real)
        z = mp.findroot(dawson, guess, solver="newton", df=lambda t: 1 - 2 * t * dawson(t))
        if abs(dawson(z)) > mp.mpf(10) ** -45 or any(abs(z - p) < 0.1 for p in zeros):
            raise SystemExit("cdawson_zeros: no new zero found from %s" % guess)
        zeros.append(z)
    print("// SPDX-License-Identifier: MIT")
    print("// The first %d zeros of Dawson's integral F(z) in the first quadrant, to 30 digits." % COUNT)
    print("// Made by tools/cdawson_zeros.py (mpmath's findroot at 50 digits). The others are their")
    print("// images -z, conj z, -conj z.")
    print("// Tools: mpmath %s" % mp.__version__)
    print("#pragma once")
    print()
    print("namespace dawson_integral::reference {")
    print()
    print("struct Zero {")
    print("  double x, y;")
    print("};")
    print("inline constexpr Zero kZeros[] = {")
    for z in zeros:
        print("    {%s, %s}," % (mp.nstr(z.real, 30, min_fixed=-1, max_fixed=5),
                                mp.nstr(z.imag, 30, min_fixed=-1, max_fixed=5)))
    print("};")
    print()
    print("}  // namespace dawson_integral::reference")


main()
