#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Every accuracy figure that the texts state is the verification tools'.

The figures are made once into docs/accuracy.md (which CI regenerates and compares): the largest
errors found by build/verify/accuracy, and the reference value's proved bounds by
build/verify/cf_bound. The headers, the sources' comments, the README, the man page and the
Python docstrings state some of them again, each as what it is (a bound, or the largest error
found); this check reads each statement and fails unless its numbers are the data's, rounded to
the digits the text shows. A statement it cannot find fails
too, so that a reworded text is brought back under the check.

Usage: tests/accuracy_figures.py   (no options; exit status 0 when every text agrees)
"""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
RANGES = ["below 1e-3", "1e-3 to 1", "1 to 4", "4 to 7.5", "7.5 to 20", "beyond 20"]
NUM = r"(\d+(?:\.\d+)?(?:e-\d+)?)"


def figures():
    """The data: largest errors per evaluator and range, and the shares of correct digits."""
    text = (ROOT / "docs/accuracy.md").read_text()
    largest = {}
    for name, cells in re.findall(r"^\| (dawson_\w+) \|(.*)\|$", text, re.M):
        largest[name] = [float(c.split()[0]) for c in cells.split("|")]
    shares = dict(re.findall(r"^\| ([^|]+?) \| \d+ \| [^|]+ \| ([\d.]+)% \|$", text, re.M))
    shares = {k: float(v) for k, v in shares.items()}
    cf = largest["dawson_cf"]
    worst = max(range(len(cf)), key=lambda r: cf[r])
    f = {
        "cf in " + RANGES[r]: cf[r] for r in range(len(RANGES))
    }
    f["cf largest"] = cf[worst]
    f["cf largest range"] = RANGES[worst]
    f["cf elsewhere"] = max(v for r, v in enumerate(cf) if r != worst)
    for n in range(1, 6):
        f["f%d" % n] = max(largest["dawson_f%d" % n])
    # The proved bounds, one row per range of the search, beside its largest errors.
    bounds = dict(re.findall(r"^\| ([^|]+?) \| (\d[^ |]*) \| \d[^ |]* \| \d+ \| [^|]+ \|$", text,
                             re.M))
    bound = [float(bounds[r]) for r in RANGES]
    for r in range(len(RANGES)):
        f["bound in " + RANGES[r]] = bound[r]
    f["bound 4 to 7.5"] = bound[RANGES.index("4 to 7.5")]
    f["bound 7.5 to 20"] = bound[RANGES.index("7.5 to 20")]
    f["bound elsewhere"] = max(b for r, b in zip(RANGES, bound) if r not in ("4 to 7.5",
                                                                            "7.5 to 20"))
    f["share 0 to 10"] = shares["0 to 10"]
    f["share 5.5 to 6.5"] = shares["5.5 to 6.5"]
    f["share outside 4 to 7.5"] = min(v for k, v in shares.items()
                                      if k in RANGES and k != "4 to 7.5")
    return f


def flat(text):
    """The text as one line: string literals joined, comment leaders (//, #, C's *) and roff
    escapes gone."""
    text = text.replace("\\-", "-")
    text = re.sub(r'\\n"\s*"', " ", text)
    text = re.sub(r"\n\s*(//|#|\*(?!/))?\s*", " ", text)
    return re.sub(r"\s+", " ", text)


AMONG = r"NUM \(F1\), NUM \(F2\), NUM \(F3\), NUM \(F4\) and NUM \(F5\)"
FIVE = ["f1", "f2", "f3", "f4", "f5"]
BETWEEN = r"NUM for \|x\| between 4 and 7\.5,? (?:and )?NUM elsewhere"
# A proved bound, stated for the two ranges where it is largest and the rest.
BOUND = r"at most NUM for \|x\| between 4 and 7\.5, NUM between 7\.5 and 20 and NUM elsewhere"
BOUND_KEYS = ["bound 4 to 7.5", "bound 7.5 to 20", "bound elsewhere"]
CHECKS = [
    ("include/dawson/dawson.h", "proved " + BOUND, BOUND_KEYS),
    ("include/dawson/dawson.h", "the largest error found is " + BETWEEN,
     ["cf largest", "cf elsewhere"]),
    ("include/dawson/dawson_c.h", "proved " + BOUND, BOUND_KEYS),
    ("include/dawson/dawson_c.h", "the largest error found is " + BETWEEN,
     ["cf largest", "cf elsewhere"]),
    ("include/dawson/dawson.h",
     "Largest relative error over the real line: NUM, NUM, NUM, NUM and NUM for orders 1 to 5",
     FIVE),
    ("src/dawson/continued_fraction.cpp",
     r"Proved bound .*?: NUM below 1e-3, NUM up to 1, NUM up to 4, NUM from 4 to 7\.5, "
     r"NUM from 7\.5 to 20, NUM beyond", ["bound in " + r for r in RANGES]),
    ("src/dawson/continued_fraction.cpp",
     r"Largest found .*?: NUM below 1e-3, NUM up to 1, NUM up to 4, NUM from 4 to 7\.5, "
     r"NUM from 7\.5 to 20, NUM beyond", ["cf in " + r for r in RANGES]),
] + [
    ("src/dawson/rational.cpp", "Order %d: largest relative error over the real line NUM" % n,
     ["f%d" % n]) for n in range(1, 6)
] + [
    ("README.md", r"proved \(by `tools/cf_bound`\) " + BOUND, BOUND_KEYS),
    ("README.md", r"largest relative error a search found \(by `tools/accuracy`\) is " + BETWEEN,
     ["cf largest", "cf elsewhere"]),
    ("README.md", r"for NUM% of arguments in \[−10, 10\]", ["share 0 to 10"]),
    ("README.md", "errors are " + AMONG, FIVE),
    ("docs/dawson.1.in", "proved " + BOUND, BOUND_KEYS),
    ("docs/dawson.1.in", "largest relative error found is " + BETWEEN,
     ["cf largest", "cf elsewhere"]),
    ("docs/dawson.1.in", r"for NUM% of arguments in \[-10, 10\] \(NUM% in the band 5\.5 to 6\.5",
     ["share 0 to 10", "share 5.5 to 6.5"]),
    ("docs/dawson.1.in", r"more than NUM% outside 4 to 7\.5", ["> share outside 4 to 7.5"]),
    ("docs/dawson.1.in", "are " + AMONG, FIVE),
    ("python/dawson_module.cpp", "Largest relative error against the true F " + BETWEEN
     + ", as found by a search", ["cf largest", "cf elsewhere"]),
    ("python/dawson_module.cpp", "proved: " + BOUND, BOUND_KEYS),
] + [
    ("python/dawson_module.cpp", r'approximation_doc\(%d, "NUM,' % n, ["f%d" % n])
    for n in range(1, 6)
]


def agrees(stated, value):
    """stated (a decimal string) is value rounded to as many significant digits as it shows."""
    digits = len(re.sub(r"e.*", "", stated).replace(".", "").lstrip("0"))
    return float("%.*g" % (digits, value)) == float(stated)


def main():
    f = figures()
    if f["cf largest range"] != "4 to 7.5":
        print("the reference's largest error is no longer between 4 and 7.5 but in %s: "
              "the texts say otherwise" % f["cf largest range"])
        return 1
    failures = 0
    for path, pattern, keys in CHECKS:
        match = re.search(pattern.replace("NUM", NUM), flat((ROOT / path).read_text()))
        if not match:
            print("%s: no statement of the form %r" % (path, pattern))
            failures += 1
            continue
        for stated, key in zip(match.groups(), keys):
            if key.startswith("> "):
                ok = f[key[2:]] > float(stated)
                value = f[key[2:]]
            else:
                ok = agrees(stated, f[key])
                value = f[key]
            if not ok:
                print("%s states %s for %s; docs/accuracy.md gives %.4g" % (path, stated, key,
                                                                           value))
                failures += 1
    if failures == 0:
        print("%d statements in %d texts agree with docs/accuracy.md" %
              (len(CHECKS), len({c[0] for c in CHECKS})))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
