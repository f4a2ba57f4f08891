# SPDX-License-Identifier: MIT
"""The Python module against the committed bit-exact table (an MPFR emulation of the evaluators,
tests/data/expected.csv), report() against that table's values written out by exact rational
arithmetic here, and against the console program's own output where it is built; then the
ufuncs as NumPy users use them, the threads and the GIL.

Run: pytest tests/python   (with the package installed; DAWSON_PROGRAM names the program to
compare report() with, by default build/release/dawson)
"""
import concurrent.futures
import hashlib
import importlib.metadata
import inspect
import json
import math
import multiprocessing
import os
import pickle
import re
import signal
import struct
import subprocess
import sys
import threading
import time
import warnings
from fractions import Fraction
from pathlib import Path

import numpy as np
import pytest

import dawson

ROOT = Path(__file__).resolve().parents[2]
PROGRAM = Path(os.environ.get("DAWSON_PROGRAM", ROOT / "build" / "release" / "dawson"))
# Whether np.longdouble is the x87 format, as NumPy describes it (63 fraction bits after the
# explicit integer bit, exponents up to 2^16383).
X87 = np.finfo(np.longdouble).nmant == 63 and np.finfo(np.longdouble).maxexp == 16384
APPROXIMATIONS = [dawson.dawson_f1, dawson.dawson_f2, dawson.dawson_f3, dawson.dawson_f4,
                  dawson.dawson_f5]
EVALUATORS = [dawson.dawson_cf] + APPROXIMATIONS


def hex_fraction(text):
    """A C hex float such as -0x6.df37f675ef6ecp-36 as an exact Fraction (or an infinity)."""
    if text.lstrip("-") == "inf":
        return float(text)
    sign = -1 if text.startswith("-") else 1
    mantissa, exponent = text.lstrip("-")[2:].split("p")
    whole, _, fraction = mantissa.partition(".")
    scale = int(exponent) - 4 * len(fraction)
    return sign * Fraction(int(whole + fraction, 16)) * Fraction(2) ** scale


def longdouble_from_hex(text):
    """The exact np.longdouble of a C hex float (at most 64 significant bits, as every Extended
    value has); -0 stays -0."""
    value = hex_fraction(text)
    if isinstance(value, float) or value == 0:
        return np.longdouble(-0.0 if text.startswith("-") else float(value))
    digits, scale = abs(value.numerator), 0
    denominator = value.denominator
    while denominator > 1:
        denominator //= 2
        scale -= 1
    shift = max(digits.bit_length() - 64, 0)
    assert digits & ((1 << shift) - 1) == 0
    result = np.ldexp(np.longdouble(np.uint64(digits >> shift)), scale + shift)
    return -result if value < 0 else result


def bits(v):
    """The bytes that hold the value: 10 of an x87 long double, 8 of a double, 4 of a float."""
    v = np.asarray(v)
    if v.dtype == np.longdouble:
        return v.tobytes()[:10 if X87 else None]
    return v.tobytes()


def array_bits(a):
    """The value bytes of every element (the padding of x87 long doubles left out)."""
    a = np.ascontiguousarray(a)
    if a.dtype == np.longdouble and X87:
        return a.view(np.uint8).reshape(-1, a.dtype.itemsize)[:, :10].tobytes()
    return a.tobytes()


def expected_rows():
    rows = []
    for line in (ROOT / "tests" / "data" / "expected.csv").read_text().splitlines():
        if line.startswith("#"):
            continue
        fields = line.split()
        rows.append((float.fromhex(fields[0]), fields[2], [float.fromhex(f) for f in fields[3:]]))
    return rows


ROWS = expected_rows()
XS = np.array([x for x, _, _ in ROWS])


def test_the_table_is_there():
    assert len(ROWS) > 4000


def test_reference_bits_match_the_emulation():
    got = dawson.dawson_cf(XS)
    assert got.dtype == np.longdouble and got.shape == XS.shape
    wrong = [(x, cf, repr(g)) for (x, cf, _), g in zip(ROWS, got)
             if bits(g) != bits(longdouble_from_hex(cf))]
    assert not wrong, wrong[:5]


@pytest.mark.skipif(not X87, reason="np.longdouble is not the x87 format here")
def test_longdouble_input_gives_the_same_bits():
    # Every double widens exactly to the x87 format: the long double loop must agree.
    assert array_bits(dawson.dawson_cf(XS.astype(np.longdouble))) == \
        array_bits(dawson.dawson_cf(XS))


def test_approximation_bits_match_the_emulation():
    for order, f in enumerate(APPROXIMATIONS, start=1):
        got = f(XS)
        assert got.dtype == np.float64
        wrong = [(x, fs[order - 1], g) for (x, _, fs), g in zip(ROWS, got)
                 if bits(g) != bits(fs[order - 1])]
        assert not wrong, (order, wrong[:5])


def general(value, digits):
    """C's %.<digits>g of an exact value (a Fraction, or an infinity), both zeros as "0": the
    program's way of writing numbers, from rational arithmetic alone."""
    if isinstance(value, float):
        return ("-" if value < 0 else "") + "inf"
    if value == 0:
        return "0"
    sign, r = ("-" if value < 0 else ""), abs(value)
    e = len(str(r.numerator)) - len(str(r.denominator))
    while Fraction(10) ** e > r:
        e -= 1
    while Fraction(10) ** (e + 1) <= r:
        e += 1
    n = round(r / Fraction(10) ** (e - digits + 1))  # a Fraction rounds half to even
    if n == 10 ** digits:
        n, e = n // 10, e + 1
    s = str(n).rstrip("0")
    if e < -4 or e >= digits:
        return "%s%s%se%s%02d" % (sign, s[0], "." + s[1:] if len(s) > 1 else "",
                                  "-" if e < 0 else "+", abs(e))
    if e >= 0:
        return sign + (s + "0" * (e + 1 - len(s)) if len(s) <= e + 1 else s[:e + 1] + "." + s[e + 1:])
    return sign + "0." + "0" * (-e - 1) + s


def six_digits(v):
    """A double with 6 digits, by Python's own correctly rounded formatting."""
    return "0" if v == 0 else "%.6g" % v


def correctly_rounded_cases():
    """{x, F(x) rounded to float64, to float32} from Arb (tests/data/correctly_rounded_cases.h)."""
    text = (ROOT / "tests" / "data" / "correctly_rounded_cases.h").read_text()
    return [(float.fromhex(x), float.fromhex(f), float.fromhex(ff))
            for x, f, ff in re.findall(r"\{(\S+), (\S+), (\S+)f, \S+\},", text)]


def test_correctly_rounded_ufunc_gives_arb_bits_in_both_precisions():
    cases = correctly_rounded_cases()
    assert len(cases) > 100
    x = np.array([c[0] for c in cases] + [-c[0] for c in cases])
    f = np.array([c[1] for c in cases] + [-c[1] for c in cases])
    ff = np.array([c[2] for c in cases] + [-c[2] for c in cases], dtype=np.float32)
    got = dawson.dawson(x)
    assert got.dtype == np.float64 and array_bits(got) == array_bits(f)
    with np.errstate(over="ignore"):  # the largest doubles narrow to infinities
        x32 = x.astype(np.float32)
    got32 = dawson.dawson(x32)
    assert got32.dtype == np.float32 and array_bits(got32) == array_bits(ff)
    # Strided and reversed arrays, and results in place, take the loops' other path (blocks of
    # arguments gathered for the library's array form).
    assert array_bits(dawson.dawson(x[::-2])) == array_bits(f[::-2])
    assert array_bits(dawson.dawson(x32[::-3])) == array_bits(ff[::-3])
    wide = np.zeros((len(x), 3))
    wide[:, 1] = x
    dawson.dawson(wide[:, 1], out=wide[:, 1])
    assert array_bits(wide[:, 1].copy()) == array_bits(f)
    nan = np.array([struct.unpack("<d", struct.pack("<Q", 0x7ff0000000000123))[0]])
    assert struct.pack("<d", dawson.dawson(nan)[0]) == struct.pack("<Q", 0x7ff8000000000123)


def complex_cases():
    """Rows {format, x, y, parts} of Arb's certified roundings (tests/data/complex_cases.csv):
    the binary64 rows with both parts rounded to float64, the binary32 rows to float32."""
    rows = {"binary64": [], "binary32": []}
    for line in (ROOT / "tests" / "data" / "complex_cases.csv").read_text().splitlines():
        if line.startswith("#") or line.startswith("set,"):
            continue
        _, kind, x, y, re64, im64, re32, im32 = line.split(",")
        parts = (re64, im64) if kind == "binary64" else (re32, im32)
        rows[kind].append([float.fromhex(v) for v in (x, y) + parts])
    return {kind: np.array(r) for kind, r in rows.items()}


def complex_bits(z):
    """The bits of both parts of every element, NaNs alike whatever their payload."""
    parts = np.stack([z.real, z.imag]).copy()
    parts[np.isnan(parts)] = np.nan
    return parts.tobytes()


def test_complex_ufunc_gives_arb_bits_in_both_precisions():
    cases = complex_cases()
    for kind, complex_type in (("binary64", np.complex128), ("binary32", np.complex64)):
        c = cases[kind]
        z = np.empty(len(c), dtype=complex_type)
        z.real, z.imag = c[:, 0], c[:, 1]  # signed zeros and infinities as they are
        want = np.empty_like(z)
        want.real, want.imag = c[:, 2], c[:, 3]
        got = dawson.dawson(z)
        assert got.dtype == complex_type and complex_bits(got) == complex_bits(want), kind
        assert complex_bits(dawson.dawson(z[::-3])) == complex_bits(want[::-3])
        assert complex_bits(dawson.dawson(-z)) == complex_bits(-want)
        out = np.zeros_like(z)
        dawson.dawson(z, out=out, where=np.arange(len(z)) % 2 == 0)
        assert complex_bits(out[::2]) == complex_bits(want[::2]) and not out[1::2].any()


def test_complex_input_dtypes():
    assert dawson.dawson(1 + 2j).dtype == np.complex128
    assert dawson.dawson(np.complex64(1 + 2j)).dtype == np.complex64
    assert dawson.dawson(np.array([1 + 2j], dtype=np.complex64)).dtype == np.complex64
    assert dawson.dawson(np.array([1.0])).dtype == np.float64  # a real input stays real
    with pytest.raises(TypeError):  # np.clongdouble casts safely to neither loop
        dawson.dawson(np.clongdouble(1 + 2j))
    for f in EVALUATORS:
        with pytest.raises(TypeError):
            f(1 + 2j)


def test_complex_bits_do_not_depend_on_the_number_of_threads():
    rng = np.random.default_rng(29)
    z = rng.uniform(-6, 6, 20_000) + 1j * rng.uniform(-6, 6, 20_000)
    before = dawson.set_num_threads(1)
    try:
        alone = dawson.dawson(z)
        dawson.set_num_threads(8)
        assert complex_bits(dawson.dawson(z)) == complex_bits(alone)
    finally:
        dawson.set_num_threads(before)


def test_correctly_rounded_arrays_give_the_bits_of_each_element_alone():
    # Contiguous parts go to the library's array forms (vectors), a strided output to the
    # scalar function one element at a time: the same bits, for every kind of argument, in place
    # and from the inputs NumPy casts.
    rng = np.random.default_rng(30)
    x = np.concatenate([rng.uniform(-16, 16, 3000), np.exp2(rng.uniform(-1074, 1023, 3000)),
                        rng.integers(0, 2**64, 3000, dtype=np.uint64).view(np.float64), XS])
    rng.shuffle(x)
    with np.errstate(all="ignore"):
        for given in (x, x.astype(np.float32), x.astype(np.float16),
                      np.clip(np.nan_to_num(x), -2**62, 2**62).astype(np.int64)):
            got = dawson.dawson(given)
            one_by_one = np.empty(2 * len(given), dtype=got.dtype)[::2]
            dawson.dawson(given, out=one_by_one)
            assert array_bits(got) == array_bits(one_by_one), given.dtype
            if given.dtype == got.dtype:
                in_place = given.copy()
                dawson.dawson(in_place, out=in_place)
                assert array_bits(in_place) == array_bits(got), given.dtype


def test_report_is_the_table_written_out():
    for x, cf, fs in ROWS:
        for v in fs:  # the two ways of writing agree, which checks general() itself
            assert v == 0 or math.isinf(v) or general(Fraction(v), 6) == six_digits(v), v
        expected = "F(x) = %s\nApproximations:\n" % general(hex_fraction(cf), 17) + "".join(
            "F%d(x)= %s\n" % (n, six_digits(fs[n - 1])) for n in (5, 4, 3, 2, 1))
        assert dawson.report(x) == expected, x.hex()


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


@pytest.mark.parametrize("x", [1.0, 1, np.float32(0.1), np.float64(-2.5), np.longdouble(0.5),
                               2 ** 53, -0.0])
def test_report_takes_what_a_double_holds(x):
    assert dawson.report(x) == dawson.report(float(x))


@pytest.mark.parametrize("x", [np.longdouble(1) + np.ldexp(np.longdouble(1), -60), 2 ** 53 + 1,
                               Fraction(1, 3), 10 ** 400, Fraction(-(10 ** 400), 3)])
def test_report_refuses_what_a_double_does_not_hold(x):
    if isinstance(x, np.longdouble) and np.longdouble(float(x)) == x:
        pytest.skip("np.longdouble is double here")
    with pytest.raises(ValueError):
        dawson.report(x)


@pytest.mark.parametrize("x", ["1.5", None, [1.0], 1 + 2j])
def test_report_refuses_what_is_not_a_real_number(x):
    with pytest.raises(TypeError):
        dawson.report(x)


def test_scalars_give_numpy_scalars():
    assert isinstance(dawson.dawson_cf(1.0), np.longdouble)
    assert isinstance(dawson.dawson_cf(1), np.longdouble)
    assert isinstance(dawson.dawson_cf(np.float32(1)), np.longdouble)
    assert isinstance(dawson.dawson_f5(1.0), np.float64)
    assert isinstance(dawson.dawson_f5(np.float32(1)), np.float32)
    assert bits(dawson.dawson_cf(1.0)) == bits(dawson.dawson_cf(np.array([1.0]))[0])


@pytest.mark.parametrize("shape", [(0,), (3,), (2, 3), (2, 1, 4)])
def test_shapes_are_kept(shape):
    xs = np.linspace(-3, 3, num=math.prod(shape)).reshape(shape)
    for f in EVALUATORS:
        got = f(xs)
        assert got.shape == shape
        assert [bits(v) for v in got.ravel()] == [bits(f(float(x))) for x in xs.ravel()]


def test_array_likes_and_dtypes():
    expected = dawson.dawson_f5(np.array([0.5, 1.0, 2.0]))
    for given in ([0.5, 1.0, 2.0], (0.5, 1, 2), np.array([0.5, 1.0, 2.0], dtype=np.float16)):
        assert np.array_equal(dawson.dawson_f5(given).astype(np.float64),
                              expected.astype(dawson.dawson_f5(given).dtype))
    assert np.array_equal(dawson.dawson_cf([1, 2]), dawson.dawson_cf([1.0, 2.0]))
    assert np.array_equal(dawson.dawson_cf([True]), dawson.dawson_cf([1.0]))
    assert dawson.dawson_cf(np.array([3], dtype=np.uint8)).dtype == np.longdouble


def test_dtypes_go_to_the_loop_numpy_picks():
    # NumPy's rule: the first loop, float32's then float64's, that the input casts to safely.
    for t in [np.bool_, np.int8, np.uint8, np.int16, np.uint16, np.float16, np.int32, np.uint32,
              np.int64, np.uint64, np.float32, np.float64]:
        expected = np.float32 if np.can_cast(t, np.float32) else np.float64
        for f in APPROXIMATIONS + [dawson.dawson]:
            assert f(np.array([1], dtype=t)).dtype == expected, (f.__name__, t)
    assert type(dawson.dawson(True)) is np.float32


def test_float32_is_computed_in_double_and_rounded_once():
    xs = XS[np.isfinite(XS) & (np.abs(XS) < 1e30)].astype(np.float32)
    for f in APPROXIMATIONS:
        got = f(xs)
        assert got.dtype == np.float32
        assert array_bits(got) == array_bits(f(xs.astype(np.float64)).astype(np.float32))


# The dtype each input gives, by NumPy's rule for ufunc loops (the first loop, in the module's
# order float16, float32, int32, int64, float64, that the input casts to safely), as the
# docstrings state it; dawson_cf gives np.longdouble for all of them.
RESULT_DTYPES = [
    (np.bool_, np.float32), (np.int8, np.float32), (np.uint8, np.float32),
    (np.int16, np.float32), (np.uint16, np.float32), (np.float16, np.float32),
    (np.float32, np.float32), (np.int32, np.float64), (np.uint32, np.float64),
    (np.int64, np.float64), (np.uint64, np.float64), (np.float64, np.float64),
]


@pytest.mark.parametrize("given, expected", RESULT_DTYPES)
def test_result_dtype_is_numpys_rule(given, expected):
    x = np.zeros(3, dtype=given)
    for f in APPROXIMATIONS + [dawson.dawson]:
        assert f(x).dtype == expected, f.__name__
    assert dawson.dawson_cf(x).dtype == np.longdouble
    assert isinstance(dawson.dawson(True), np.float32)
    assert isinstance(dawson.dawson(1), np.float64) and isinstance(dawson.dawson(1.0), np.float64)
    with pytest.raises(TypeError):  # np.longdouble casts safely to neither loop
        dawson.dawson(np.longdouble(1))


def unaligned_copy(x):
    """x's values in an array whose elements start one byte off their alignment."""
    raw = np.empty(x.nbytes + 1, dtype=np.uint8)
    view = raw[1:].view(x.dtype)
    view[:] = x
    assert not view.flags.aligned
    return view


def cast_inputs():
    """Inputs NumPy would cast in buffers of 8192 elements (several buffers each), with the
    arrays NumPy's own casts make of them for the loop its rule picks: the extreme integers,
    those beyond 2**53 among them, and every float16."""
    rng = np.random.default_rng(11)
    big = np.array([2 ** 53 + 1, -(2 ** 63), 2 ** 63 - 1, 2 ** 62 + 2 ** 10 + 1], dtype=np.int64)
    int64 = np.concatenate([big, rng.integers(-2 ** 63, 2 ** 63 - 1, 30_000, dtype=np.int64),
                            rng.integers(-40, 40, 30_000)])
    halves = np.arange(2 ** 16, dtype=np.uint16).view(np.float16)
    doubles = np.concatenate([rng.uniform(-30, 30, 30_000), XS])
    with np.errstate(over="ignore"):  # the largest doubles narrow to infinities
        singles = doubles.astype(np.float32)
    return {
        "int64": (int64, int64.astype(np.float64)),
        "int32": (int64.astype(np.int32), int64.astype(np.int32).astype(np.float64)),
        "uint64": (int64.view(np.uint64), int64.view(np.uint64).astype(np.float64)),
        "uint32": (int64.astype(np.uint32), int64.astype(np.uint32).astype(np.float64)),
        "float16": (halves, halves.astype(np.float32)),
        "big-endian float64": (doubles.astype(">f8"), doubles),
        "big-endian float32": (singles.astype(">f4"), singles),
        "unaligned float64": (unaligned_copy(doubles), doubles),
    }


@pytest.mark.parametrize("kind", list(cast_inputs()))
def test_inputs_that_numpy_casts_give_the_bits_of_the_cast(kind):
    given, cast = cast_inputs()[kind]
    for f in EVALUATORS + [dawson.dawson]:
        with np.errstate(all="ignore"):
            got, expected = f(given), f(cast)
        assert got.dtype == expected.dtype and array_bits(got) == array_bits(expected), f.__name__
    # dawson_cf takes every one of them as the float64 it casts to.
    with np.errstate(all="ignore"):
        assert array_bits(dawson.dawson_cf(given)) == \
            array_bits(dawson.dawson_cf(cast.astype(np.float64)))


# F(x) lies in [-0.55, 0.55]: no result is this.
UNTOUCHED = -7.0


@pytest.mark.parametrize("kind", ["big-endian float64", "big-endian float32", "unaligned float64"])
def test_buffered_inputs_with_out_and_where_give_the_bits_of_native_ones(kind):
    # Inputs and outputs that NumPy copies through buffers, with where= (runs of both kinds,
    # across the buffers' ends), against the same call on the native array NumPy's cast makes.
    given, cast = cast_inputs()[kind]
    where = np.random.default_rng(5).random(len(given)) < 0.7
    for f in EVALUATORS + [dawson.dawson]:
        with np.errstate(all="ignore"):
            expected = f(cast)
            outs = {"native": np.empty(len(given), expected.dtype),
                    "big-endian": np.empty(len(given), expected.dtype.newbyteorder(">")),
                    "unaligned": unaligned_copy(np.empty(len(given), expected.dtype))}
            for name, out in outs.items():
                out[:] = UNTOUCHED
                assert f(given, out=out) is out
                assert array_bits(out.astype(expected.dtype)) == array_bits(expected), \
                    (f.__name__, name)
                out[:] = UNTOUCHED
                f(given, out=out, where=where)
                got = out.astype(expected.dtype)
                assert array_bits(got[where]) == array_bits(expected[where]), (f.__name__, name)
                assert np.all(got[~where] == UNTOUCHED), (f.__name__, name)
            # out= positional and as a tuple of one.
            out = outs["native"]
            out[:] = UNTOUCHED
            assert f(given, out) is out and array_bits(out) == array_bits(expected)
            out[:] = UNTOUCHED
            assert f(given, out=(out,)) is out and array_bits(out) == array_bits(expected)


def test_an_out_that_overlaps_a_big_endian_input_gets_the_results_of_the_input_as_it_was():
    x = np.random.default_rng(8).uniform(-30, 30, 50_001)
    for shift in (-1, 1):  # out one element before and after the input, in the same memory
        raw = np.zeros((len(x) + 1) * 8, np.uint8)
        given = raw[8:].view(">f8") if shift < 0 else raw[:-8].view(">f8")
        out = raw[:-8].view(np.float64) if shift < 0 else raw[8:].view(np.float64)
        given[:] = x
        assert dawson.dawson(given, out=out) is out
        assert array_bits(out) == array_bits(dawson.dawson(x))


@pytest.mark.parametrize("order", ["C", "F", "strided"])
@pytest.mark.parametrize("dtype", [">f8", ">f4", "unaligned f8", "unaligned f4"])
def test_buffered_arrays_of_any_layout_give_the_native_result(order, dtype):
    # The native array of the same values and layout, through NumPy's own cast, is the reference:
    # the same bits, dtype, shape and memory order.
    memory_order = "F" if order == "F" else "C"
    native = np.asarray(np.random.default_rng(7).uniform(-30, 30, (300, 160)).astype(dtype[-2:]),
                        order=memory_order)
    if dtype.startswith(">"):
        given = native.astype(dtype, order="K")
    else:
        given = unaligned_copy(native.ravel(order=memory_order)).reshape(native.shape,
                                                                          order=memory_order)
        assert not given.flags.aligned
    if order == "strided":
        native, given = native[:, ::3], given[:, ::3]
    for f in EVALUATORS + [dawson.dawson]:
        got, expected = f(given), f(native.copy(order="K"))
        assert type(got) is np.ndarray and got.dtype == expected.dtype
        assert got.shape == expected.shape, f.__name__
        assert got.flags.c_contiguous == expected.flags.c_contiguous, f.__name__
        assert got.flags.f_contiguous == expected.flags.f_contiguous, f.__name__
        assert array_bits(got) == array_bits(expected), f.__name__


@pytest.mark.skipif(not hasattr(np, "geterrobj"), reason="NumPy 2 has no per-call buffer size")
def test_a_buffered_call_leaves_numpys_settings_and_rules_as_they_are():
    x = np.random.default_rng(6).uniform(-10, 10, 50_000).astype(">f8")
    x[::7] = np.nan
    before = np.geterrobj()
    dawson.dawson(x)
    assert np.geterrobj() == before
    # The caller's error handling holds inside the call: NaN cast to an integer out= is invalid.
    out = np.zeros(len(x), np.int64)
    with np.errstate(invalid="raise"):
        with pytest.raises(FloatingPointError):
            dawson.dawson(x, out=out, casting="unsafe")
    with np.errstate(invalid="ignore"):
        dawson.dawson(x, out=out, casting="unsafe")
    # Casting rules are NumPy's: a byte swap is a cast 'no' refuses and 'equiv' allows.
    with pytest.raises(TypeError):
        dawson.dawson(x, casting="no")
    assert array_bits(dawson.dawson(x, casting="equiv")) == \
        array_bits(dawson.dawson(x.astype(np.float64)))
    # The caller's own extobj is taken as NumPy takes it: a buffer size it refuses is refused.
    with pytest.raises(ValueError):
        np.negative(x, extobj=[7, before[1], before[2]])
    with pytest.raises(ValueError):
        dawson.dawson(x, extobj=[7, before[1], before[2]])

    class Seen(np.ndarray):
        """Takes over the call, giving back the keywords it was called with."""
        def __array_ufunc__(self, ufunc, method, *inputs, **keywords):
            return keywords

    # An argument that takes over the call sees it as it was made.
    assert dawson.dawson(x.view(Seen)) == {}
    assert list(dawson.dawson(x, out=np.empty(len(x), ">f8").view(Seen))) == ["out"]


def test_dtype_float32_computes_from_float32_arguments():
    # dtype= names the loop's output: float64 arguments are rounded to float32 (not float16).
    x = np.concatenate([np.random.default_rng(2).uniform(-10, 10, 20_000), XS[np.abs(XS) < 1e30]])
    for f in APPROXIMATIONS + [dawson.dawson]:
        assert array_bits(f(x, dtype=np.float32)) == array_bits(f(x.astype(np.float32))), \
            f.__name__


class Dispatching:
    """An array-like that takes over every ufunc called on it."""
    def __array_ufunc__(self, ufunc, method, *inputs, **kwargs):
        return ("taken over", ufunc.__name__, method)


def behaviour(case):
    """One way of calling a ufunc, and whether it behaved: NumPy's own machinery, which the
    evaluators get by being ufuncs."""
    f = dawson.dawson_f5
    x = np.array([0.5, 1.0, 2.0, 6.0])
    if case == "is a ufunc":
        return isinstance(f, np.ufunc) and all(isinstance(g, np.ufunc) for g in EVALUATORS)
    if case == "out=":
        out = np.full(4, np.nan)
        return f(x, out=out) is out and np.array_equal(out, f(x))
    if case == "where=":
        out = np.full(4, -1.0)
        f(x, out=out, where=x > 1)
        return np.array_equal(out[:2], [-1, -1]) and np.array_equal(out[2:], f(x[2:]))
    if case == "dtype=":
        return f(x, dtype=np.float32).dtype == np.float32
    if case == "masked array":
        m = np.ma.masked_array(x, mask=[False, True, False, False])
        got = f(m)
        return (isinstance(got, np.ma.MaskedArray) and list(got.mask) == list(m.mask)
                and np.array_equal(got.compressed(), f(m.compressed())))
    if case == "matrix kept":
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", PendingDeprecationWarning)  # np.matrix itself
            return isinstance(f(np.matrix([[0.5, 1.0]])), np.matrix)
    if case == "Fortran order kept":
        a = np.asfortranarray(np.linspace(0, 5, 12).reshape(3, 4))
        return f(a).flags.f_contiguous and dawson.dawson_cf(a).flags.f_contiguous
    if case == "strided view":
        v = np.linspace(0, 10, 40).reshape(4, 10)[::2, ::3]
        return np.array_equal(f(v), f(v.copy())) and np.array_equal(dawson.dawson_cf(v),
                                                                   dawson.dawson_cf(v.copy()))
    if case == "in place":
        y = x.copy()
        f(y, out=y)
        return np.array_equal(y, f(x))
    if case == "overlapping out":
        # NumPy runs x[1:] into x[:-1] without a copy, trusting the loop to go first to last;
        # long enough to be split over the threads.
        y = np.linspace(-30, 30, 100_001)
        for g in (f, dawson.dawson):
            ahead = y.copy()
            g(ahead[1:], out=ahead[:-1])
            if not np.array_equal(ahead[:-1], g(y[1:])):
                return False
        if not dawson.longdouble_is_extended:  # no longdouble loop to run in place
            return True
        behind = y.astype(np.longdouble)
        dawson.dawson_cf(behind[1:], out=behind[:-1])
        return array_bits(behind[:-1]) == array_bits(dawson.dawson_cf(y[1:]))
    if case == "__array_ufunc__":
        return f(Dispatching()) == ("taken over", "dawson_f5", "__call__")
    if case == "pickled":
        return all(pickle.loads(pickle.dumps(g)) is g for g in EVALUATORS)
    if case == "through a process pool":
        with concurrent.futures.ProcessPoolExecutor(2) as pool:
            got = list(pool.map(apply, EVALUATORS, [x] * len(EVALUATORS)))
        return all(array_bits(r) == array_bits(g(x)) for r, g in zip(got, EVALUATORS))
    raise ValueError(case)


def apply(f, x):
    return f(x)


@pytest.mark.parametrize("case", ["is a ufunc", "out=", "where=", "dtype=", "masked array",
                                  "matrix kept", "Fortran order kept", "strided view",
                                  "in place", "overlapping out", "__array_ufunc__", "pickled",
                                  "through a process pool"])
def test_ufunc_behaviour(case):
    assert behaviour(case)


@pytest.mark.skipif(not X87, reason="np.longdouble is not the x87 format here")
def test_longdouble_input_is_taken_as_it_is():
    # 1 + 2^-60 is no double; its F differs from F(1)'s in the last bits.
    x = np.longdouble(1) + np.ldexp(np.longdouble(1), -60)
    assert bits(dawson.dawson_cf(x)) != bits(dawson.dawson_cf(1.0))
    assert dawson.dawson_cf(np.array([x]))[0] == dawson.dawson_cf(x)
    assert dawson.dawson_cf(x).dtype == np.longdouble


def x87_with_bits(sign_exponent, significand):
    raw = struct.pack("<QH", significand, sign_exponent) + bytes(np.dtype(np.longdouble).itemsize - 10)
    return np.frombuffer(raw, dtype=np.longdouble)[0]


def test_nan_and_infinities():
    # Infinities: 1/(2x), a zero of the argument's sign. NaN: the argument, made quiet.
    inf = np.inf
    assert bits(dawson.dawson_cf(inf)) == bits(np.longdouble(0.0))
    assert bits(dawson.dawson_cf(-inf)) == bits(np.longdouble(-0.0))
    for f in APPROXIMATIONS:
        assert bits(f(inf)) == bits(0.0) and bits(f(-inf)) == bits(-0.0)
    assert bits(dawson.dawson(inf)) == bits(0.0) and bits(dawson.dawson(-inf)) == bits(-0.0)
    for pattern in (0x7FF8000000000001, 0xFFF8000000005555):
        x = struct.unpack("<d", struct.pack("<Q", pattern))[0]
        assert bits(np.float64(dawson.dawson_cf(x))) == bits(x)
        for f in APPROXIMATIONS + [dawson.dawson]:
            assert bits(f(x)) == bits(x)
    if X87:  # an 80-bit NaN with a payload no double holds, quiet and signalling
        for significand in (0xC000000000001234, 0x8000000000001234):
            got = dawson.dawson_cf(x87_with_bits(0xFFFF, significand))
            assert bits(got) == bits(x87_with_bits(0xFFFF, significand | 1 << 62))


def test_no_floating_point_warning_where_the_result_is_defined():
    xs = np.array([np.inf, -np.inf, np.nan, 3.3e24, 1e30, 1e300, -1.7e308, 5e-324, 0.0, 6.0])
    with warnings.catch_warnings(), np.errstate(all="raise"):
        warnings.simplefilter("error")
        for f in EVALUATORS + [dawson.dawson]:
            f(xs)
            f(np.tile(xs, 1000))  # on the threads too


@pytest.mark.parametrize("bad", ["1.5", b"2", None, object(), [1, "x"], {"x": 1}, 1 + 2j,
                                 np.array([1 + 2j])])
def test_what_is_not_a_real_number_is_a_type_error(bad):
    for f in EVALUATORS:
        with pytest.raises(TypeError):
            f(bad)


# The threads: the same bits whatever their number, in a child after fork too.
SAMPLE = np.concatenate([np.random.default_rng(5).uniform(-10, 10, 300_000), XS])


def digest():
    return hashlib.sha256(b"".join(array_bits(f(SAMPLE)) for f in EVALUATORS)).hexdigest()


def digest_with_threads(count):
    """The digest in a child with DAWSON_NUM_THREADS=count, and the threads that the child's
    loops added to it (its tasks after two rounds of loops, less those before the first)."""
    env = dict(os.environ, DAWSON_NUM_THREADS=str(count))
    code = ("import os, sys; sys.path.insert(0, %r); import test_dawson, dawson; "
            "tasks = lambda: len(os.listdir('/proc/self/task')); before = tasks(); "
            "test_dawson.digest(); print(dawson.num_threads, test_dawson.digest(), "
            "tasks() - before)" % str(Path(__file__).parent))
    out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                         check=True).stdout.split()
    assert out[0] == str(count)
    return out[1], int(out[2])


def test_bits_do_not_depend_on_the_number_of_threads():
    here = digest()
    for count in (1, 3, 16):
        child, added = digest_with_threads(count)
        assert child == here, count
        if Path("/proc/self/task").exists():  # one pool, made once: the caller and count - 1
            assert added == count - 1, (count, added)


def test_callers_on_several_threads_at_once():
    # Python threads without the GIL share the pool: each gets its own results, none waits for
    # ever.
    parts = np.array_split(SAMPLE, 6)
    expected = [array_bits(dawson.dawson_cf(p)) for p in parts]
    with concurrent.futures.ThreadPoolExecutor(6) as pool:
        for _ in range(3):
            got = list(pool.map(lambda p: array_bits(dawson.dawson_cf(p)), parts))
            assert got == expected


def test_default_threads_are_the_usable_cores():
    if os.environ.get("DAWSON_NUM_THREADS"):
        pytest.skip("DAWSON_NUM_THREADS is set")
    assert dawson.num_threads == len(os.sched_getaffinity(0))


def test_a_bad_thread_count_is_warned_about():
    env = dict(os.environ, DAWSON_NUM_THREADS="many")
    out = subprocess.run([sys.executable, "-W", "always", "-c",
                          "import dawson, os; print(dawson.num_threads, len(os.sched_getaffinity(0)))"],
                         env=env, capture_output=True, text=True, check=True)
    assert "DAWSON_NUM_THREADS" in out.stderr
    threads, cores = out.stdout.split()
    assert threads == cores


def child_digest():
    return digest()


def test_a_child_after_fork_makes_its_own_threads():
    here = digest()  # the parent's pool exists now
    with multiprocessing.get_context("fork").Pool(1) as pool:
        assert pool.apply_async(child_digest).get(timeout=300) == here


def test_other_threads_run_during_a_long_call():
    xs = np.random.default_rng(3).uniform(5.5, 6.5, 3_000_000)
    count, stop = 0, False

    def counter():
        nonlocal count
        while not stop:
            count += 1

    interval = sys.getswitchinterval()
    sys.setswitchinterval(0.001)  # without the GIL released, the counter gets 1 ms at most
    thread = threading.Thread(target=counter)
    thread.start()
    try:
        time.sleep(0.1)
        c0, t0 = count, time.perf_counter()
        time.sleep(0.1)
        rate = (count - c0) / (time.perf_counter() - t0)
        c0, t0 = count, time.perf_counter()
        dawson.dawson_cf(xs)
        c1, t1 = count, time.perf_counter()
    finally:
        stop = True
        thread.join()
        sys.setswitchinterval(interval)
    assert c1 - c0 > 0.1 * rate * (t1 - t0), (c1 - c0, rate, t1 - t0)


def test_set_num_threads_changes_the_threads_and_not_the_bits():
    here = digest()
    before = dawson.get_num_threads()
    try:
        for count in (1, 2, 16, before):
            assert dawson.set_num_threads(count) in (before, 1, 2, 16)
            assert dawson.get_num_threads() == dawson.num_threads == count
            assert digest() == here, count
    finally:
        dawson.set_num_threads(before)


@pytest.mark.parametrize("bad", [0, -1, 1025, 2 ** 70])
def test_set_num_threads_refuses_what_is_no_thread_count(bad):
    before = dawson.get_num_threads()
    with pytest.raises((ValueError, TypeError, OverflowError)):
        dawson.set_num_threads(bad)
    for wrong_type in (2.5, "2", None):
        with pytest.raises(TypeError):
            dawson.set_num_threads(wrong_type)
    assert dawson.get_num_threads() == before


def test_threadpoolctl_sees_and_limits_the_threads():
    # Without threadpoolctl the package imports as well.
    code = "import sys; sys.modules['threadpoolctl'] = None; import dawson; print('imported')"
    assert subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          check=True).stdout == "imported\n"
    tp = pytest.importorskip("threadpoolctl")
    before = dawson.get_num_threads()
    mine = [lib for lib in tp.threadpool_info() if lib["internal_api"] == "dawson"]
    assert [(lib["user_api"], lib["num_threads"], lib["version"]) for lib in mine] == \
        [("dawson", before, dawson.__version__)]
    assert Path(mine[0]["filepath"]).samefile(dawson._dawson.__file__)
    for limits, user_api, during in [(2, None, 2), ({"dawson": 3}, None, 3),
                                     (1, "blas", before), (1, "openmp", before)]:
        with tp.threadpool_limits(limits=limits, user_api=user_api):
            assert dawson.get_num_threads() == during
        assert dawson.get_num_threads() == before


def threads_added(code, count):
    """The threads that `code` adds to a child that imported dawson with DAWSON_NUM_THREADS=count
    (its tasks afterwards less those before)."""
    env = dict(os.environ, DAWSON_NUM_THREADS=str(count))
    program = ("import os, numpy as np, dawson; tasks = lambda: len(os.listdir('/proc/self/task'));"
               " before = tasks()\n%s\nprint(tasks() - before)" % code)
    out = subprocess.run([sys.executable, "-c", program], env=env, capture_output=True, text=True,
                         check=True).stdout
    return int(out)


@pytest.mark.skipif(not Path("/proc/self/task").exists(), reason="no /proc/self/task")
def test_threads_come_only_for_work_that_wants_them():
    # Calls under 500 elements run on the calling thread: no thread is made, however many may.
    assert threads_added("for _ in range(50): dawson.dawson_cf(np.linspace(0, 10, 499))", 8) == 0
    # Raised after import, the count is honoured for the next long loop.
    assert threads_added("dawson.set_num_threads(4); dawson.dawson_cf(np.linspace(0, 10, 10**6))",
                         1) == 3


INTERRUPTED_CHILD = """
import json, signal, sys, time
import numpy as np
import dawson
signal.signal(signal.SIGINT, {handler})
x = np.random.default_rng(4).uniform(5.5, 6.5, {n}).astype({dtype!r})  # the slowest arguments
out = np.full(x.shape, np.nan, dtype=np.longdouble)
print("start", flush=True)
try:
    dawson.dawson_cf(x, out=out)
    raised = None
except KeyboardInterrupt:
    raised = "KeyboardInterrupt"
written = ~np.isnan(out)
# Each element either as it was or its own result (finite values, compared exactly).
right = bool(np.array_equal(dawson.dawson_cf(x[written]), out[written]))
print(json.dumps(dict(raised=raised, written=int(written.sum()), right=bool(right),
                      handled=len(HANDLED))))
"""


def run_interrupted(threads, dtype="=f8", n=10_000_000, handler="signal.default_int_handler"):
    """A child's long dawson_cf with out=, sent SIGINT once its loop has begun: what it saw."""
    code = "HANDLED = []\n" + INTERRUPTED_CHILD.format(handler=handler, n=n, dtype=dtype)
    env = dict(os.environ, DAWSON_NUM_THREADS=str(threads))
    child = subprocess.Popen([sys.executable, "-c", code], env=env, stdout=subprocess.PIPE,
                             text=True)
    try:
        assert child.stdout.readline() == "start\n"
        time.sleep(0.3)  # well into the loop, which runs for seconds
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=300)
    finally:
        child.kill()
    assert child.returncode == 0
    return json.loads(out)


# NumPy 2 calls these loops without the GIL and reads no error they set: they cannot stop early.
NUMPY_1 = int(np.__version__.split(".")[0]) < 2


@pytest.mark.skipif(not NUMPY_1, reason="NumPy 2 gives these loops no way to report Ctrl+C")
@pytest.mark.parametrize("threads, dtype", [(1, "=f8"), (3, "=f8"), (3, ">f8")])
def test_ctrl_c_stops_a_long_loop_with_keyboard_interrupt(threads, dtype):
    # Big-endian input reaches the loop in NumPy's buffers, one short call after another.
    seen = run_interrupted(threads, dtype)
    assert seen["raised"] == "KeyboardInterrupt"
    assert seen["right"]
    assert 0 < seen["written"] < 10_000_000  # stopped part of the way, as NumPy leaves out=


LONG_CALL_CHILD = """
import signal, time
import numpy as np
import dawson
signal.signal(signal.SIGINT, signal.default_int_handler)  # even where the parent ignores it
# 10^8 arguments in the band where the fraction is slowest, held in one element; the result's
# pages cost memory only as they are written.
x = np.broadcast_to(np.float64(6.0), (10 ** 8,))
start = time.perf_counter()
dawson.dawson_cf(x[:100_000])
print((time.perf_counter() - start) * 1000, flush=True)  # the whole call's seconds, estimated
start = time.perf_counter()
try:
    dawson.dawson_cf(x)
    print("finished", time.perf_counter() - start, flush=True)
except KeyboardInterrupt:
    print("KeyboardInterrupt", time.perf_counter() - start, flush=True)
"""


@pytest.mark.skipif(not NUMPY_1, reason="NumPy 2 gives these loops no way to report Ctrl+C")
def test_ctrl_c_ends_a_call_of_10_to_the_8_elements_long_before_it_would_end():
    env = dict(os.environ, DAWSON_NUM_THREADS="1")
    child = subprocess.Popen([sys.executable, "-c", LONG_CALL_CHILD], env=env,
                             stdout=subprocess.PIPE, text=True)
    try:
        whole = float(child.stdout.readline())
        time.sleep(0.5)
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=whole + 300)
    finally:
        child.kill()
    how, seconds = out.split()
    assert how == "KeyboardInterrupt"
    assert float(seconds) < whole / 2, (seconds, whole)  # stopped, not run to its end


def test_a_signal_handler_that_does_not_raise_lets_the_loop_finish():
    seen = run_interrupted(3, n=3_000_000, handler="lambda *args: HANDLED.append(1)")
    assert seen == dict(raised=None, written=3_000_000, right=True, handled=1)


def test_version_and_types():
    version = re.search(r"project\(dawson VERSION ([0-9.]+)",
                        (ROOT / "CMakeLists.txt").read_text()).group(1)
    assert dawson.__version__ == version
    try:
        assert importlib.metadata.version("dawson") == version
    except importlib.metadata.PackageNotFoundError:
        pass
    package = Path(dawson.__file__).parent
    assert (package / "py.typed").exists() and (package / "__init__.pyi").exists()
    assert list(inspect.signature(dawson.report).parameters) == ["x"]
    # NumPy writes the signature line; the text does not repeat it
    for f in EVALUATORS + [dawson.dawson]:
        assert f.__doc__.count(f.__name__ + "(") == 1


def measured_accuracy():
    """The largest relative error of each evaluator over every range, as the accuracy report
    measured it (docs/accuracy.md, made by the verification tools)."""
    table = {}
    for line in (ROOT / "docs" / "accuracy.md").read_text().splitlines():
        cells = [c.strip() for c in line.strip("|").split("|")]
        if cells and re.fullmatch(r"dawson_(cf|f[1-5])", cells[0]):
            table[cells[0]] = max(float(c.split()[0]) for c in cells[1:])
    return table


def test_docstrings_give_the_measured_accuracy():
    measured = measured_accuracy()
    assert "McCabe" in dawson.__doc__
    stated = float(re.search(r"Largest relative error against the true F ([0-9.e-]+) ",
                             " ".join(dawson.dawson_cf.__doc__.split())).group(1))
    assert stated == pytest.approx(measured["dawson_cf"], rel=0.005)
    for f in APPROXIMATIONS:
        stated = float(re.search(r"real line: ([0-9.e-]+)", f.__doc__).group(1))
        assert stated == pytest.approx(measured[f.__name__], rel=0.01), f.__name__
