#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The Python module's cost per element against SciPy's dawsn, on the same 10^6 seeded float64
arguments uniform in 0 to 10: each ufunc on one thread (a child process started with
DAWSON_NUM_THREADS=1) and on this process's default threads, side by side. The variants
alternate within every round; the least time of all rounds is kept.

Usage: bench/python_bench.py [ROUNDS]   (with the package dawson installed, and python3-scipy)
"""
import os
import platform
import subprocess
import sys
import time

import numpy as np
import scipy.special

import dawson

xs = np.random.default_rng(7).uniform(0, 10, 1_000_000)
FUNCTIONS = {
    "scipy.special.dawsn": scipy.special.dawsn,
    "dawson.dawson_f5": dawson.dawson_f5,
    "dawson.dawson_f1": dawson.dawson_f1,
    "dawson.dawson_cf": dawson.dawson_cf,
}


def seconds(f):
    start = time.perf_counter()
    f(xs)
    return time.perf_counter() - start


def serve():
    """The one-thread side: times the function named on each line of standard input."""
    for line in sys.stdin:
        print(seconds(FUNCTIONS[line.strip()]), flush=True)


def cpu_model():
    """The model name, with the family and model numbers where /proc/cpuinfo gives them."""
    fields = {}
    try:
        for line in open("/proc/cpuinfo"):
            key, _, value = line.partition(":")
            fields.setdefault(key.strip(), value.strip())
    except OSError:
        return platform.processor()
    return "%s (family %s model %s)" % (fields.get("model name", "?"), fields.get("cpu family", "?"),
                                        fields.get("model", "?"))


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    child = subprocess.Popen([sys.executable, __file__, "--serve"], text=True,
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             env=dict(os.environ, DAWSON_NUM_THREADS="1"))

    def one_thread(name):
        child.stdin.write(name + "\n")
        child.stdin.flush()
        return float(child.stdout.readline())

    single = {name: float("inf") for name in FUNCTIONS}
    default = dict(single)
    for _ in range(rounds):
        for name, f in FUNCTIONS.items():
            single[name] = min(single[name], one_thread(name))
            default[name] = min(default[name], seconds(f))
    child.stdin.close()
    child.wait()

    n = len(xs)
    print("%s, %s; %d usable cores, dawson.num_threads = %d; NumPy %s, SciPy %s"
          % (time.strftime("%Y-%m-%d"), cpu_model(), len(os.sched_getaffinity(0)),
             dawson.num_threads, np.__version__, scipy.__version__))
    print()
    print("| function | ns per element, 1 thread | ratio to dawsn | ns per element, %d threads "
          "| ratio to dawsn | speed-up |" % dawson.num_threads)
    print("|---|---|---|---|---|---|")
    # SciPy's loop is single-threaded either way: its least time of both sides.
    single["scipy.special.dawsn"] = default["scipy.special.dawsn"] = base = min(
        single["scipy.special.dawsn"], default["scipy.special.dawsn"])
    for name in FUNCTIONS:
        one, many = single[name], default[name]
        print("| %s | %.1f | %.2f | %.1f | %.2f | %.2f |"
              % (name, one / n * 1e9, one / base, many / n * 1e9, many / base, one / many))


if __name__ == "__main__":
    serve() if sys.argv[1:] == ["--serve"] else main()
