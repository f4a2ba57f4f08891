#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The Python module's speed, three tables from one run, every ratio measured side by side in the
same rounds with the variants alternating, on arguments drawn afresh every round:

1. Short calls, default threads against one (dawson.set_num_threads(1) in this process): the
   pool must never make a call slower than the calling thread alone. The median of the per-round
   ratios, and the least time of each side.
2. Inputs NumPy would cast (int64, int32, uint32, float16, big-endian, unaligned, big-endian
   with where=) against float64 arrays
   (float32 for float32 input) drawn alike, on 10^6 elements with the default threads: the
   median of the per-round ratios; big-endian and unaligned also in NumPy's buffers of
   np.getbufsize() elements (given as extobj, which the ufuncs then leave as it is).
3. Each ufunc against SciPy's dawsn on 10^6 float64 arguments uniform in [0, 10], one thread and
   the default threads: the least time of all rounds.
4. Long calls back to back (the pool's helpers still watching for work when the next begins)
   against the same calls 20 ms apart (the helpers asleep), default threads: the ratio of the
   medians, and the slowest call back to back against their median.

Usage: bench/python_bench.py [--rounds N] [--load N | --loaded] [--sweep | --cast]
  --load N starts N busy loops (processes) for the whole run, as on a shared machine, and stops
  them at its end; --loaded is --load 12;
  --sweep gives table 1 alone, for three ufuncs over sizes from 500 to 300,000 elements;
  --cast gives table 2 alone.
(with the package dawson installed; python3-scipy for table 3)
"""
import argparse
import os
import platform
import statistics
import subprocess
import sys
import time

import numpy as np

import dawson

rng = np.random.default_rng()


def cpu_model():
    """The model name, with the family and model numbers where /proc/cpuinfo gives them."""
    fields = {}
    try:
        for line in open("/proc/cpuinfo"):
            key, _, value = line.partition(":")
            fields.setdefault(key.strip(), value.strip())
    except OSError:
        return platform.processor()
    return "%s (family %s model %s)" % (fields.get("model name", "?"),
                                        fields.get("cpu family", "?"), fields.get("model", "?"))


def timed(f, x, threads=None, **keywords):
    """Seconds for f(x, **keywords), on `threads` threads if given (the setting restored
    afterwards)."""
    previous = dawson.set_num_threads(threads) if threads else None
    try:
        start = time.perf_counter()
        f(x, **keywords)
        return time.perf_counter() - start
    finally:
        if previous:
            dawson.set_num_threads(previous)


def short_calls(rounds, default, sweep=False):
    print("| call | µs, 1 thread (least) | µs, %d threads (least) "
          "| ratio %d/1 (median of rounds) |" % (default, default))
    print("|---|---|---|---|")
    cases = [("dawson_cf", 300), ("dawson_cf", 3000), ("dawson", 5000), ("dawson", 50_000),
             ("dawson_f5", 20_000), ("dawson_cf", 100_000)]
    if sweep:
        cases = [(name, n) for name in ("dawson_f1", "dawson", "dawson_cf")
                 for n in (500, 1000, 2000, 5000, 10_000, 20_000, 50_000, 100_000, 300_000)]
    low, high = 0, 10
    for name, n in cases:
        f = getattr(dawson, name)
        ones, manys, ratios = [], [], []
        for r in range(rounds):
            # Several calls a round on new arguments each, the least of each side: a call of
            # tens of microseconds is otherwise at the mercy of one preemption.
            one = many = float("inf")
            for k in range(5):
                pair = [(1, rng.uniform(low, high, n)), (default, rng.uniform(low, high, n))]
                if (r + k) % 2:
                    pair.reverse()
                for threads, x in pair:
                    t = timed(f, x, threads)
                    if threads == 1:
                        one = min(one, t)
                    else:
                        many = min(many, t)
            ones.append(one)
            manys.append(many)
            ratios.append(many / one)
        print("| %s, %d elements | %.1f | %.1f | %.2f |" % (name, n, min(ones) * 1e6,
                                                          min(manys) * 1e6,
                                                          statistics.median(ratios)))


def unaligned(x):
    """x's values in an array whose elements start one byte off alignment."""
    raw = np.empty(x.nbytes + 1, dtype=np.uint8)
    view = raw[1:].view(x.dtype)
    view[:] = x
    return view


def cast_inputs(rounds, n=1_000_000):
    print("| ufunc | input | ratio to native float64 (float32) of the same values "
          "(median of rounds) |")
    print("|---|---|---|")
    kinds = {
        "int64": lambda: rng.integers(-10, 11, n).astype(np.int64),
        "int32": lambda: rng.integers(-10, 11, n).astype(np.int32),
        "float16": lambda: rng.uniform(-10, 10, n).astype(np.float16),
        "float32 (its own loop)": lambda: rng.uniform(-10, 10, n).astype(np.float32),
        "big-endian float64": lambda: rng.uniform(-10, 10, n).astype(">f8"),
        "unaligned float64": lambda: unaligned(rng.uniform(-10, 10, n)),
        "big-endian float32": lambda: rng.uniform(-10, 10, n).astype(">f4"),
        "unaligned float32": lambda: unaligned(rng.uniform(-10, 10, n).astype(np.float32)),
        "uint32": lambda: rng.integers(0, 11, n).astype(np.uint32),
        # Through NumPy's buffers either way (where= is a call the ufuncs leave to NumPy):
        # against float64 with the same where=.
        "big-endian float64, where= all true": lambda: rng.uniform(-10, 10, n).astype(">f8"),
    }
    everywhere = np.ones(n, dtype=bool)
    # The same calls in NumPy's buffers of np.getbufsize() elements, as before the ufuncs asked
    # for larger ones: the caller's own extobj, which they leave as it is.
    default_buffers = {"extobj": np.geterrobj()} if hasattr(np, "geterrobj") else None
    if default_buffers:
        for kind in list(kinds):
            if kind.startswith(("big-endian", "unaligned")):
                kinds[kind + ", buffers of %d" % np.getbufsize()] = kinds[kind]
    for name in ("dawson", "dawson_cf"):
        f = getattr(dawson, name)
        for kind, make in kinds.items():
            keywords = dict(default_buffers) if ", buffers of" in kind else {}
            both = {"where": everywhere} if "where=" in kind else {}
            keywords.update(both)
            # float32 against float32 (its own loop), every other input against float64.
            native = np.float32 if "float32" in kind else np.float64
            ratios = []
            for r in range(rounds):
                # Three calls a side, alternating, on new arguments each: the least of each.
                cast = same = float("inf")
                for k in range(3):
                    x = make()
                    y = make().astype(native)
                    if (r + k) % 2:
                        cast = min(cast, timed(f, x, **keywords))
                        same = min(same, timed(f, y, **both))
                    else:
                        same = min(same, timed(f, y, **both))
                        cast = min(cast, timed(f, x, **keywords))
                ratios.append(cast / same)
            print("| %s | %s | %.2f |" % (name, kind, statistics.median(ratios)))


def against_scipy(rounds, default, n=1_000_000):
    import scipy
    import scipy.special
    functions = {
        "scipy.special.dawsn": scipy.special.dawsn,
        "dawson.dawson_f5": dawson.dawson_f5,
        "dawson.dawson_f1": dawson.dawson_f1,
        "dawson.dawson": dawson.dawson,
        "dawson.dawson_cf": dawson.dawson_cf,
    }
    single = {name: float("inf") for name in functions}
    many = dict(single)
    for _ in range(rounds):
        for name, f in functions.items():
            x = rng.uniform(0, 10, n)
            single[name] = min(single[name], timed(f, x, 1))
            x = rng.uniform(0, 10, n)
            many[name] = min(many[name], timed(f, x))
    print("SciPy %s" % scipy.__version__)
    print()
    print("| function | ns per element, 1 thread | ratio to dawsn | ns per element, %d threads "
          "| ratio to dawsn | speed-up |" % default)
    print("|---|---|---|---|---|---|")
    # SciPy's loop is single-threaded either way: its least time of both sides.
    base = min(single["scipy.special.dawsn"], many["scipy.special.dawsn"])
    single["scipy.special.dawsn"] = many["scipy.special.dawsn"] = base
    for name in functions:
        one, m = single[name], many[name]
        print("| %s | %.1f | %.2f | %.1f | %.2f | %.2f |"
              % (name, one / n * 1e9, one / base, m / n * 1e9, m / base, one / m))


def back_to_back(rounds, n=1_000_000):
    print("| call | ms back to back (median) | ms apart (median) | ratio | slowest back to back "
          "/ median |")
    print("|---|---|---|---|---|")
    for name in ("dawson", "dawson_cf"):
        f = getattr(dawson, name)
        f(rng.uniform(0, 10, n))  # the pool's threads made before any call is timed
        close, apart = [], []
        for r in range(rounds):
            xs = [rng.uniform(0, 10, n) for _ in range(5)]
            for spaced in ((False, True) if r % 2 else (True, False)):
                times = apart if spaced else close
                for x in xs:
                    if spaced:
                        time.sleep(0.02)
                    start = time.perf_counter()
                    f(x)
                    times.append(time.perf_counter() - start)
        one, two = statistics.median(close), statistics.median(apart)
        print("| %s, %d elements | %.2f | %.2f | %.2f | %.2f |"
              % (name, n, one * 1e3, two * 1e3, one / two, max(close) / one))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--load", type=int, default=0, help="busy loops beside the run")
    parser.add_argument("--loaded", action="store_true", help="12 busy loops (--load 12)")
    parser.add_argument("--sweep", action="store_true",
                        help="table 1 only, over sizes from 500 to 300,000 elements")
    parser.add_argument("--cast", action="store_true", help="table 2 only")
    args = parser.parse_args()
    if args.loaded:
        args.load = max(args.load, 12)
    load = [subprocess.Popen([sys.executable, "-c", "while True: pass"])
            for _ in range(args.load)]
    try:
        time.sleep(0.5 if load else 0)
        default = dawson.get_num_threads()
        print("%s, %s; %d usable cores, dawson.get_num_threads() = %d, %d busy loops; NumPy %s;"
              " load average %.1f before"
              % (time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), cpu_model(),
                 len(os.sched_getaffinity(0)), default, args.load, np.__version__,
                 os.getloadavg()[0]))
        print()
        if args.cast:
            cast_inputs(args.rounds)
        else:
            short_calls(args.rounds, default, args.sweep)
        if not args.sweep and not args.cast:
            print()
            cast_inputs(args.rounds)
            print()
            against_scipy(max(args.rounds // 4, 3), default)
            print()
            back_to_back(max(args.rounds // 2, 3))
        print()
        print("load average %.1f at the end (busy loops included)" % os.getloadavg()[0])
    finally:
        for p in load:
            p.kill()
            p.wait()


if __name__ == "__main__":
    main()
