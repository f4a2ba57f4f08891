#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""SciPy's Dawson integral of a complex argument on given points, for cdawson_check compare.

Usage: build/verify/cdawson_check points ... | tools/cdawson_scipy.py > values
Reads lines "set x y" (hex or decimal floats) and writes "set x y re im" in hex, with
scipy.special.dawsn on the complex x + iy (Debian's python3-scipy, its Faddeeva package).
"""
import sys

import numpy as np
import scipy
import scipy.special


def main():
    names, xs, ys = [], [], []
    for number, line in enumerate(sys.stdin, 1):
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        try:
            x, y = (float.fromhex(w) if "0x" in w.lower() else float(w) for w in words[1:3])
        except ValueError:
            print("cdawson_scipy: line %d: expected \"set x y\"" % number, file=sys.stderr)
            continue
        names.append(words[0])
        xs.append(x)
        ys.append(y)
    z = np.array(xs) + 1j * np.array(ys)
    z.real, z.imag = xs, ys  # the parts exactly as given, signed zeros included
    with np.errstate(all="ignore"):
        f = scipy.special.dawsn(z)
    out = sys.stdout
    out.write("# scipy %s special.dawsn\n" % scipy.__version__)
    for name, x, y, v in zip(names, xs, ys, f):
        out.write("%s %s %s %s %s\n" % (name, x.hex(), y.hex(), float(v.real).hex(),
                                        float(v.imag).hex()))


main()
