#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails when the continued fraction's loop, as compiled, loads or stores an 80-bit value.

On the x87 unit every value the loop carries fits the eight registers; an `fldt` or `fstpt`
inside it means the compiler spilled one, which costs some hosts 20 cycles a step, doubling the
time of a call. Inside the loop means on a cycle of the jumps in the machine code of
`dawson_integral::dawson_cf(long double)` (objdump -d), or of the functions it calls for the
loop where the compiler does not inline them.
Usage: check_x87_loop.py BINARY [OBJDUMP]
"""
import re
import subprocess
import sys

# dawson_cf, the evaluation it calls under the standard floating-point environment, and the loop
# written for the x87 unit, wherever the compiler did not inline them (unoptimised builds).
FUNCTIONS = re.compile(r"dawson_integral::(dawson_cf\(long double\)|"
                       r"continued_fraction\(long double\)|"
                       r"\(anonymous namespace\)::fraction_on_x87\(.*\))$")
FUNCTION = "dawson_cf"
WIDE = ("fldt", "fstpt")


def instructions(binary, objdump):
    """The instructions of the functions named, each with the number of the function it is in:
    in an archive every object's sections start at address 0, so an address alone is ambiguous."""
    text = subprocess.run([objdump, "-d", "-C", "--no-show-raw-insn", binary],
                          check=True, capture_output=True, text=True).stdout
    inside, function, found = False, 0, []
    for line in text.splitlines():
        if line.endswith(">:"):
            inside = FUNCTIONS.match(line.split("<", 1)[1][:-2]) is not None
            function += 1
            continue
        m = re.match(r"\s*([0-9a-f]+):\s+(\S+)\s*(.*)", line)
        if inside and m:
            found.append((function, int(m.group(1), 16), m.group(2), m.group(3)))
    return found


def successors(code):
    """The instructions that can follow each one within its function: the next, a jump's target,
    or both."""
    index = {(function, address): i for i, (function, address, _, _) in enumerate(code)}
    following = []
    for i, (function, address, mnemonic, operands) in enumerate(code):
        after = []
        target = re.match(r"([0-9a-f]+) <", operands)
        if mnemonic.startswith("j") and target and (function, int(target.group(1), 16)) in index:
            after.append(index[(function, int(target.group(1), 16))])
        if not (mnemonic.startswith("ret") or mnemonic == "jmp" or mnemonic == "ud2"):
            if i + 1 < len(code) and code[i + 1][0] == function:
                after.append(i + 1)
        following.append(after)
    return following


def on_a_cycle(start, following):
    """Whether the instruction can be reached again from itself: it lies inside a loop."""
    seen, todo = set(), list(following[start])
    while todo:
        i = todo.pop()
        if i == start:
            return True
        if i not in seen:
            seen.add(i)
            todo.extend(following[i])
    return False


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    code = instructions(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "objdump")
    if not code:
        sys.exit(f"{FUNCTION} not found in {sys.argv[1]}")
    following = successors(code)
    in_loop = [on_a_cycle(i, following) for i in range(len(code))]
    if not any(in_loop):
        sys.exit(f"no loop found in {FUNCTION}")
    spills = [c for c, looping in zip(code, in_loop) if looping and c[2] in WIDE]
    for _, address, mnemonic, operands in spills:
        print(f"{address:x}: {mnemonic} {operands}")
    if spills:
        sys.exit(f"{len(spills)} 80-bit loads or stores inside the loop of {FUNCTION}")
    print(f"{FUNCTION}: {sum(in_loop)} instructions in its loop, no 80-bit load or store")


main()
