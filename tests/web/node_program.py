#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The program under node, started as `node PROGRAM_JS` with no option (as the README writes it),
behaves as the native one: with a directory as standard input it says that it cannot read it and
exits with status 1; on a pipe it writes each line of output with one write (seven report lines
and the next prompt per argument, the banner with the first prompt, the final line end), as the
native program does, counted with strace where it is installed.

Usage: tests/web/node_program.py NODE PROGRAM_JS
"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

node, program = sys.argv[1:3]
command = [node, program]  # as the README runs it, no option

directory = os.open(tempfile.gettempdir(), os.O_RDONLY)
run = subprocess.run(command, stdin=directory, capture_output=True, timeout=120)
os.close(directory)
if run.returncode != 1 or run.stderr != b"dawson: cannot read standard input\n" or \
        not run.stdout.endswith(b"\nArgument x: \n"):
    sys.exit(f"a directory as standard input: status {run.returncode}, "
             f"standard error {run.stderr!r}, output ending {run.stdout[-20:]!r}")

if shutil.which("strace") is None:
    print("node program: a directory as input reported; strace missing, writes not counted")
    sys.exit(0)
count = 1000
rng = random.Random(21)
text = " ".join(repr(rng.uniform(-10, 10)) for _ in range(count)) + "\n"
with tempfile.NamedTemporaryFile() as log:
    subprocess.run(["strace", "-f", "-e", "trace=write", "-o", log.name] + command,
                   input=text.encode(), stdout=subprocess.PIPE, check=True, timeout=300)
    writes = sum(1 for line in open(log.name, errors="replace")
                 if re.search(r"\bwrite\(1,", line))
if writes != 8 * count + 2:
    sys.exit(f"{writes} writes to standard output for {count} arguments, not {8 * count + 2}")
print(f"node program: a directory as input reported; {writes} writes for {count} arguments")
