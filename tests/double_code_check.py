#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails when the correctly rounded evaluator's machine code holds an x87 instruction, a fused
alternating multiply-add (vfmaddsub, vfmsubadd), or a packed fused multiply-add in scalar code.

dawson(double) and dawson(float) compute in SSE doubles alone, and so do the complex functions'
paths (in doubles and integers), so their guard of the caller's environment reads MXCSR only,
not the x87 control word; an x87 instruction in their objects would make that guard too narrow
(a caller at 53-bit x87 precision would change the bits). The sources write no alternating or (outside
the array forms) packed fused multiply-add; GCC 12's vectorizer makes one of a complex product's
two products whatever -ffp-contract, which changes a rounding the bounds assume.
Usage: double_code_check.py LIBRARY [OBJDUMP]
"""
import re
import subprocess
import sys

OBJECTS = ("correctly_rounded.cpp.o", "array_forms.cpp.o", "array_sse2.cpp.o", "array_avx2.cpp.o",
           "array_avx512.cpp.o", "complex.cpp.o", "complex_fast.cpp.o", "complex_accurate.cpp.o",
           "multiprecision.cpp.o")


# The objects whose arithmetic is scalar throughout: a packed fused multiply-add there is the
# vectorizer's (the array forms' lanes fuse by intrinsics where their proofs use it).
SCALAR_OBJECTS = ("correctly_rounded.cpp.o", "complex.cpp.o", "complex_fast.cpp.o",
                  "complex_accurate.cpp.o", "multiprecision.cpp.o")


def is_x87(mnemonic):
    return mnemonic.startswith("f") and mnemonic != "femms"


def is_vectorized_fusion(member, mnemonic):
    if re.match(r"vfm(addsub|subadd)", mnemonic):
        return True
    return member in SCALAR_OBJECTS and re.match(r"vfn?m(add|sub)\d*p[sd]$", mnemonic) is not None


def main():
    library = sys.argv[1]
    objdump = sys.argv[2] if len(sys.argv) > 2 else "objdump"
    text = subprocess.run([objdump, "-d", "-C", "--no-show-raw-insn", library],
                          check=True, capture_output=True, text=True).stdout
    member, function, seen, found = None, None, set(), []
    for line in text.splitlines():
        m = re.match(r"^(\S+\.o):\s+file format", line)
        if m:
            member = m.group(1)
            continue
        if line.endswith(">:"):
            function = line.split("<", 1)[1][:-2]
            continue
        if member not in OBJECTS:
            continue
        seen.add(member)
        m = re.match(r"\s*[0-9a-f]+:\s+(\S+)", line)
        if m and (is_x87(m.group(1)) or is_vectorized_fusion(member, m.group(1))):
            found.append(f"{member}: {function}: {m.group(1)}")
    if not seen:
        print(f"{library}: none of {', '.join(OBJECTS)} found", file=sys.stderr)
        return 1
    if found:
        print("x87 or fused alternating instructions in the double code:\n  " + "\n  ".join(found[:20]), file=sys.stderr)
        return 1
    print(f"{', '.join(sorted(seen))}: no x87 or fused alternating instruction")
    return 0


if __name__ == "__main__":
    sys.exit(main())
