# SPDX-License-Identifier: MIT
"""Dawson's integral F(x) = exp(-x**2) * integral from 0 to x of exp(t**2) dt.

The dawson console program's two kinds of evaluator and a correctly rounded one, as NumPy ufuncs:

dawson_cf(x)
    The reference value by McCabe's continued fraction in the x87 80-bit extended format,
    returned as np.longdouble with the exact result bits.
dawson_f1(x) ... dawson_f5(x)
    Rational approximations of orders 1 to 5 in double precision (float32 for float32).
dawson(x)
    F(x) correctly rounded to float64, or to float32 for float32: the nearest value, always.
report(x)
    The seven lines the program prints for x, as a string.

Each function's docstring gives its accuracy and the dtype each input gives: NumPy takes the
first loop the input casts to safely, so float16, float32, bool and the integers of 8 and 16 bits
give float32 (dawson(True) is an np.float32), int32, int64, uint32, uint64 and float64 give
float64. The ufuncs take anything NumPy takes (scalars, arrays of any shape and layout, out=,
where=, dtype=, masked arrays, __array_ufunc__ types) and pickle by name.

Array loops run without the GIL. A call starts on the calling thread alone and times itself;
other threads join only when what remains is worth waking them, so a short call is never slower
for them (calls under 500 elements never use them). set_num_threads(n) sets how many a loop may
use, the calling one included (1: the calling thread only), get_num_threads() and num_threads
give it; the environment variable DAWSON_NUM_THREADS sets it at import; by default it is the
number of cores the process may use. threadpoolctl, where installed, sees and limits them as the
library "dawson". The bits never depend on it, nor on the machine: where
np.longdouble is not the x87 format, a software form computes the same bits. float16 and the
integers of 32 and 64 bits have loops of their own, as fast as float64; with NumPy 1.x a
big-endian or unaligned float32 or float64 array is converted by the threads as they compute,
and other input NumPy must cast goes through buffers of up to 2**17 elements for that call
alone (np.setbufsize stays as it is). With NumPy 1.x, Ctrl+C stops a long call on the main
thread within about 0.1 s with KeyboardInterrupt, out= then holding the results computed so far
and its other elements as they were (NumPy 2 runs the loops without a way to report it: they
finish first).

>>> import dawson
>>> dawson.dawson_cf(1.0)
0.53807950691276841906
>>> print(dawson.report(1.0), end="")
F(x) = 0.53807950691276842
Approximations:
F5(x)= 0.538081
F4(x)= 0.538033
F3(x)= 0.537949
F2(x)= 0.54068
F1(x)= 0.535997
"""
import numbers as _numbers

import numpy as _np

from . import _dawson
from ._dawson import __version__, get_num_threads, longdouble_is_extended, set_num_threads

# Every ufunc of the module's table, by its own name.
globals().update({name: getattr(_dawson, name) for name in _dawson.ufunc_names})
__all__ = list(_dawson.ufunc_names) + ["report", "get_num_threads", "set_num_threads",
                                      "longdouble_is_extended", "num_threads", "__version__"]


def _register_with_threadpoolctl():
    """Makes threadpoolctl's threadpool_info() and threadpool_limits() see the module's threads,
    as those of the library "dawson" (user_api "dawson"), where threadpoolctl is installed.
    threadpoolctl 3.5 and later take a controller by threadpoolctl.register; earlier 3.x releases
    (Debian 12 has 3.1) find libraries only through their own table, which is then extended the
    way register extends it. Anything else found leaves threadpoolctl as it was."""
    try:
        import threadpoolctl as tp
    except ImportError:
        return

    class DawsonController(tp.LibController):
        user_api = "dawson"
        internal_api = "dawson"
        filename_prefixes = ("_dawson.",)  # the module's file, _dawson.cpython-*.so or .pyd

        def get_num_threads(self):
            return get_num_threads()

        def set_num_threads(self, num_threads):
            set_num_threads(num_threads)

        def get_version(self):
            return __version__

    if callable(getattr(tp, "register", None)):
        tp.register(DawsonController)
        return
    table = getattr(tp, "_SUPPORTED_LIBRARIES", None)
    lists = [getattr(tp, name, None) for name in ("_ALL_USER_APIS", "_ALL_INTERNAL_APIS",
                                                  "_ALL_PREFIXES")]
    if not isinstance(table, dict) or not all(isinstance(v, list) for v in lists):
        return
    # The table names each controller's class, looked up among the module's globals.
    table["DawsonController"] = dict(user_api="dawson", internal_api="dawson",
                                     filename_prefixes=DawsonController.filename_prefixes)
    vars(tp)["DawsonController"] = DawsonController
    for values, value in zip(lists, ("dawson", "dawson", "_dawson.")):
        if value not in values:
            values.append(value)


_register_with_threadpoolctl()


def __getattr__(name):
    # num_threads: the current number, as get_num_threads() gives it.
    if name == "num_threads":
        return get_num_threads()
    raise AttributeError("module %r has no attribute %r" % (__name__, name))


def report(x):
    """The seven lines the dawson program prints for the argument x, byte for byte: the
    reference value with 17 significant digits, "Approximations:", and the approximations of
    orders 5 down to 1 with 6 digits each, every line ending in "\\n".

    x: a real number that a float64 holds exactly (a Python or NumPy float, or an integer), as
    the program reads only doubles. Anything a float64 does not hold exactly, an np.longdouble
    such as 1 + 2**-60 or an integer beyond 2**53, raises ValueError rather than being rounded.
    """
    if isinstance(x, (str, bytes)) or not isinstance(x, (_numbers.Real, _np.floating)):
        raise TypeError("report() takes a real number, not %s" % type(x).__name__)
    try:
        value = float(x)
    except OverflowError:  # an integer or a Fraction beyond the largest float64
        raise ValueError("report(): %r is beyond every float64, and the program reads only "
                         "float64 arguments" % (x,)) from None
    # Python and NumPy compare a float with an integer, a Fraction or a long double exactly.
    if value != x and value == value:
        raise ValueError("report(): %r is not a float64, and the program reads only float64 "
                         "arguments; the nearest is %r" % (x, value))
    return _dawson.report(value)
