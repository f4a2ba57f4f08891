#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The Python module's cost per element against SciPy's dawsn, on the same 10^6 seeded float64
arguments uniform in 0 to 10, the variants alternated and the least time of many rounds kept.

Usage: bench/python_bench.py [ROUNDS]   (with the package dawson installed, and python3-scipy)
"""
import sys
import time

import numpy as np
import scipy.special

import dawson

ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 20
xs = np.random.default_rng(7).uniform(0, 10, 1_000_000)
variants = {
    "scipy.special.dawsn": scipy.special.dawsn,
    "dawson.dawson_f5": dawson.dawson_f5,
    "dawson.dawson_f1": dawson.dawson_f1,
    "dawson.dawson_cf": dawson.dawson_cf,
}
best = {name: float("inf") for name in variants}
for _ in range(ROUNDS):
    for name, f in variants.items():
        start = time.perf_counter()
        f(xs)
        best[name] = min(best[name], time.perf_counter() - start)

base = best["scipy.special.dawsn"]
print("| function | ns per element | ratio to scipy.special.dawsn |")
print("|---|---|---|")
for name, t in best.items():
    print("| %s | %.1f | %.2f |" % (name, t / len(xs) * 1e9, t / base))
