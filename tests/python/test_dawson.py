# SPDX-License-Identifier: MIT
"""The Python module against the committed bit-exact table (an MPFR emulation of the evaluators,
tests/data/expected.csv) and against the console program's own output.

Run: pytest tests/python   (with the package installed; DAWSON_PROGRAM names the program to
compare report() with, by default build/release/dawson)
"""
import math
import os
import struct
import subprocess
from pathlib import Path

import numpy as np
import pytest

import dawson

ROOT = Path(__file__).resolve().parents[2]
PROGRAM = Path(os.environ.get("DAWSON_PROGRAM", ROOT / "build" / "release" / "dawson"))
X87 = dawson.longdouble_is_extended
APPROXIMATIONS = [dawson.dawson_f1, dawson.dawson_f2, dawson.dawson_f3, dawson.dawson_f4,
                  dawson.dawson_f5]


def longdouble_from_hex(text):
    """A C hex float such as -0x6.df37f675ef6ecp-36 as the exact np.longdouble (at most 64
    significant bits, as every Extended value has)."""
    sign = -1 if text.startswith("-") else 1
    mantissa, exponent = text.lstrip("-")[2:].split("p")
    whole, _, fraction = mantissa.partition(".")
    digits = int(whole + fraction, 16)
    scale = int(exponent) - 4 * len(fraction)
    shift = max(digits.bit_length() - 64, 0)
    assert digits & ((1 << shift) - 1) == 0
    value = np.ldexp(np.longdouble(np.uint64(digits >> shift)), scale + shift)
    return sign * value if digits else np.longdouble(sign * 0.0)


def bits(v):
    """The bytes that hold the value: 10 of an x87 long double, 8 of a double."""
    if isinstance(v, np.longdouble):
        return np.array(v, dtype=np.longdouble).tobytes()[:10 if X87 else None]
    return struct.pack("<d", float(v))


def expected_rows():
    rows = []
    for line in (ROOT / "tests" / "data" / "expected.csv").read_text().splitlines():
        if line.startswith("#"):
            continue
        fields = line.split()
        rows.append((float.fromhex(fields[0]), fields[2], [float.fromhex(f) for f in fields[3:]]))
    return rows


ROWS = expected_rows()


def test_the_table_is_there():
    assert len(ROWS) > 4000


def test_reference_bits_match_the_emulation():
    xs = np.array([x for x, _, _ in ROWS])
    got = dawson.dawson_cf(xs)
    assert got.dtype == np.longdouble and got.shape == xs.shape
    wrong = [(x, cf, repr(g)) for (x, cf, _), g in zip(ROWS, got)
             if bits(g) != bits(longdouble_from_hex(cf))]
    assert not wrong, wrong[:5]


def test_approximation_bits_match_the_emulation():
    xs = np.array([x for x, _, _ in ROWS])
    for order, f in enumerate(APPROXIMATIONS, start=1):
        got = f(xs)
        assert got.dtype == np.float64
        wrong = [(x, fs[order - 1], g) for (x, _, fs), g in zip(ROWS, got)
                 if bits(g) != bits(fs[order - 1])]
        assert not wrong, (order, wrong[:5])


def test_scalars_give_numpy_scalars():
    assert isinstance(dawson.dawson_cf(1.0), np.longdouble)
    assert isinstance(dawson.dawson_cf(1), np.longdouble)
    assert isinstance(dawson.dawson_cf(np.float32(1)), np.longdouble)
    assert isinstance(dawson.dawson_f5(1.0), np.float64)
    assert bits(dawson.dawson_cf(1.0)) == bits(dawson.dawson_cf(np.array([1.0]))[0])


@pytest.mark.parametrize("shape", [(0,), (3,), (2, 3), (2, 1, 4)])
def test_shapes_are_kept(shape):
    xs = np.linspace(-3, 3, num=math.prod(shape)).reshape(shape)
    for f in [dawson.dawson_cf] + APPROXIMATIONS:
        got = f(xs)
        assert got.shape == shape
        assert [bits(v) for v in got.ravel()] == [bits(f(float(x))) for x in xs.ravel()]


def test_array_likes_and_dtypes():
    expected = dawson.dawson_f5(np.array([0.5, 1.0, 2.0]))
    for given in ([0.5, 1.0, 2.0], (0.5, 1, 2), np.array([0.5, 1.0, 2.0], dtype=np.float32)):
        assert np.array_equal(dawson.dawson_f5(given), expected)
    assert np.array_equal(dawson.dawson_cf([1, 2]), dawson.dawson_cf([1.0, 2.0]))
    assert np.array_equal(dawson.dawson_cf([True]), dawson.dawson_cf([1.0]))


def test_non_contiguous_input():
    base = np.linspace(0, 10, 40).reshape(4, 10)
    view = base[::2, ::3]
    assert not view.flags.c_contiguous
    assert np.array_equal(dawson.dawson_cf(view), dawson.dawson_cf(view.copy()))
    assert np.array_equal(dawson.dawson_f3(view), dawson.dawson_f3(view.copy()))


@pytest.mark.skipif(not X87, reason="np.longdouble is not the x87 format here")
def test_longdouble_input_is_taken_as_it_is():
    # 1 + 2^-60 is no double; its F differs from F(1)'s in the last bits.
    x = np.longdouble(1) + np.ldexp(np.longdouble(1), -60)
    assert bits(dawson.dawson_cf(x)) != bits(dawson.dawson_cf(1.0))
    assert dawson.dawson_cf(np.array([x]))[0] == dawson.dawson_cf(x)


def test_nan_and_infinities():
    # Infinities: 1/(2x), a zero of the argument's sign. NaN: the argument, made quiet.
    inf = np.inf
    assert bits(dawson.dawson_cf(inf)) == bits(np.longdouble(0.0))
    assert bits(dawson.dawson_cf(-inf)) == bits(np.longdouble(-0.0))
    for f in APPROXIMATIONS:
        assert bits(f(inf)) == bits(0.0) and bits(f(-inf)) == bits(-0.0)
    for pattern in (0x7FF8000000000001, 0xFFF8000000005555):
        x = struct.unpack("<d", struct.pack("<Q", pattern))[0]
        assert bits(np.float64(dawson.dawson_cf(x))) == bits(x)
        for f in APPROXIMATIONS:
            assert bits(f(x)) == bits(x)


@pytest.mark.parametrize("bad", ["1.5", b"2", None, object(), [1, "x"], {"x": 1}, 1 + 2j])
def test_what_is_not_a_real_number_is_a_type_error(bad):
    for f in [dawson.dawson_cf] + APPROXIMATIONS:
        with pytest.raises(TypeError):
            f(bad)


@pytest.mark.skipif(not PROGRAM.exists(), reason="the console program is not built")
def test_report_is_what_the_program_prints():
    xs = [x for x, _, _ in ROWS][::15]  # a few hundred, of every magnitude
    text = "\n".join(repr(x) for x in xs) + "\n"
    out = subprocess.run([str(PROGRAM)], input=text, capture_output=True, text=True,
                         check=True).stdout
    reports = out.split("\nArgument x: ")[1:-1]
    assert len(reports) == len(xs)
    for x, printed in zip(xs, reports):
        assert dawson.report(x) == printed, x


def test_docstrings_give_the_accuracy():
    assert "McCabe" in dawson.__doc__
    assert "1.2e-17" in dawson.dawson_cf.__doc__
    for f, error in zip(APPROXIMATIONS, ["4.56e-2", "5.19e-3", "6.94e-4", "9.02e-5", "1.01e-5"]):
        assert error in f.__doc__
