# SPDX-License-Identifier: MIT
"""Dawson's integral F(x) = exp(-x**2) * integral from 0 to x of exp(t**2) dt.

Two kinds of evaluator, the same as the dawson console program's:

dawson_cf(x)
    The reference value by McCabe's continued fraction in the x87 80-bit extended format,
    returned as np.longdouble with the exact result bits; relative error at most 1.2e-17.
dawson_f1(x) ... dawson_f5(x)
    Rational approximations of orders 1 to 5 in double precision, largest relative errors
    4.56e-2, 5.19e-3, 6.94e-4, 9.02e-5 and 1.01e-5.
report(x)
    The seven lines the program prints for x, as a string.

Every evaluator takes a float, an integer, an array of any shape or anything NumPy converts,
and returns an array of the same shape (a NumPy scalar for a scalar); array loops release the
GIL. The digits are the same on every machine: where np.longdouble is not the x87 format, a
software form computes the same bits (see dawson_cf).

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
from ._dawson import (dawson_cf, dawson_f1, dawson_f2, dawson_f3, dawson_f4, dawson_f5,
                      longdouble_is_extended, report)

__all__ = ["dawson_cf", "dawson_f1", "dawson_f2", "dawson_f3", "dawson_f4", "dawson_f5",
           "report", "longdouble_is_extended"]
