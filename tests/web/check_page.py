#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The page in headless chromium, loaded from file:// with ?x=<line>: its #report and #messages
must be what the native program writes for the same line, byte for byte (the reports without the
prompts, the messages as on standard error), and the page must write nothing to the console (no
script error, no console message).

Usage: tests/web/check_page.py PAGE NATIVE_PROGRAM
"""
import html.parser
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.parse
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
PROMPT = "\nArgument x: "


def lines_to_check():
    """A few hundred arguments of the bit-exact table, in shortest round-trip form, with text that
    is not a number at the end (the rest of a line is dropped after it); then text that an HTML
    page must show as text, and the reader's edge cases, each on a line of its own, so that
    rejected text drops nothing but itself."""
    data = ROOT / "tests" / "data" / "expected.csv"
    xs = [float.fromhex(line.split()[0]) for line in data.open() if not line.startswith("#")]
    every = max(1, len(xs) // 300)
    arguments = " ".join(repr(x) for x in xs[::every])
    return [
        arguments + " 0x1 not-a-number",
        '1\n<script>alert("x")</script> & 2\n3',
        "\n".join(["\t1e309", "-1e-999", ".5.", "2.5.5", "5e+", "1,5", "\u00e9", "-0", "+0.0e0",
                   "1e+5", "+.5e-1", "5.", "1\r", "\r\n7"]),
        "",
    ]


def native(program, line):
    run = subprocess.run([program], input=(line + "\n").encode(), capture_output=True, check=True)
    out = run.stdout.decode()
    reports = "".join(out.split(PROMPT)[1:])
    return reports[:-1], run.stderr.decode()  # without the line end written at the end of input


class Texts(html.parser.HTMLParser):
    """The text inside the elements with the given ids."""

    def __init__(self, ids):
        super().__init__(convert_charrefs=True)
        self.texts = {i: None for i in ids}
        self.inside = None

    def handle_starttag(self, tag, attrs):
        name = dict(attrs).get("id")
        if name in self.texts:
            self.inside = name
            self.texts[name] = ""

    def handle_endtag(self, tag):
        if tag == "pre":
            self.inside = None

    def handle_data(self, data):
        if self.inside is not None:
            self.texts[self.inside] += data


def chromium_command(profile):
    """Chromium from $CHROMIUM or the PATH, quiet on a closed network, with an empty profile. Its
    sandbox cannot run as root: only then is it turned off."""
    browser = os.environ.get("CHROMIUM") or shutil.which("chromium")
    if browser is None:
        sys.exit("no chromium: install Debian's chromium or set CHROMIUM")
    flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             f"--user-data-dir={profile}"]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        flags.append("--no-sandbox")
    return [browser] + flags


def page(page_file, line):
    address = Path(page_file).resolve().as_uri() + "?x=" + urllib.parse.quote(line, safe="")
    with tempfile.TemporaryDirectory() as profile:
        run = subprocess.run(
            chromium_command(profile) + ["--virtual-time-budget=10000", "--enable-logging=stderr",
                                         "--v=0", "--dump-dom", address],
            capture_output=True, check=True, timeout=120)
    dom = run.stdout.decode()
    console = [entry for entry in run.stderr.decode(errors="replace").splitlines()
               if ":CONSOLE" in entry]
    if console:
        sys.exit(f"the page wrote to the console for {line[:40]!r}:\n" + "\n".join(console))
    parser = Texts(["report", "messages"])
    parser.feed(dom)
    if 'data-ready="true"' not in dom:
        sys.exit(f"the page did not finish loading for {line[:40]!r}")
    return parser.texts["report"], parser.texts["messages"]


def main():
    page_file, program = sys.argv[1:3]
    for line in lines_to_check():
        expected = native(program, line)
        shown = page(page_file, line)
        for name, want, got in zip(("#report", "#messages"), expected, shown):
            if want != got:
                sys.exit(f"{name} differs for {line[:40]!r}:\n--- native\n{want}\n--- page\n{got}")
        count = expected[0].count("\nApproximations:")
        print(f"page agrees with {program} byte for byte: {count} reports, "
              f"{expected[1].count(chr(10))} messages")


if __name__ == "__main__":
    main()
