#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The console's cost per argument on a piped batch, against the floor its output alone costs.

Usage: bench/console_cost.py PROGRAM FLOOR [COUNT]   (default 100000 arguments, uniform in 0 to 10,
seed 11). Times both with standard output on a pipe (best of five), and counts their system calls
with strace -c: the program must make exactly eight writes per argument (plus one for the banner
and one for the final line end) and read its input in whole buffers.
"""
import os
import random
import re
import subprocess
import sys
import tempfile
import time

program, floor = sys.argv[1], sys.argv[2]
count = int(sys.argv[3]) if len(sys.argv) > 3 else 100000
rng = random.Random(11)
text = "".join("%r\n" % (10 * rng.random()) for _ in range(count))

with tempfile.NamedTemporaryFile("w", delete=False) as f:
    f.write(text)
    path = f.name


def best_time(command):
    best = None
    for _ in range(5):
        with open(path) as stdin:
            start = time.perf_counter()
            subprocess.run([command], stdin=stdin, stdout=subprocess.PIPE, check=True)
            elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def syscalls(command):
    out = subprocess.run(["strace", "-c", "-e", "trace=read,write", "-o", "/dev/stdout",
                          command], stdin=open(path), stdout=subprocess.PIPE, text=True,
                         check=True).stdout
    # strace appends its table after the program's own output on the same stream.
    table = out[out.rfind("% time"):]
    calls = {}
    for line in table.splitlines():
        fields = line.split()
        if fields and fields[-1] in ("read", "write"):
            calls[fields[-1]] = int(fields[3])
    return calls


program_time = best_time(program)
floor_time = best_time(floor)
calls = syscalls(program)
os.unlink(path)

print("arguments: %d (%d bytes of input)" % (count, len(text)))
print("program: %.2f us per argument" % (1e6 * program_time / count))
print("floor:   %.2f us per argument (eight writes, nothing computed)" % (1e6 * floor_time / count))
print("ratio:   %.3f" % (program_time / floor_time))
print("writes:  %d = 8 per argument + %d" % (calls.get("write", 0),
                                              calls.get("write", 0) - 8 * count))
print("reads:   %d (%.0f bytes each on average)" % (calls.get("read", 0),
                                                   len(text) / max(1, calls.get("read", 1))))
ok = calls.get("write", 0) == 8 * count + 2
sys.exit(0 if ok else "the program did not make exactly eight writes per argument")
