# SPDX-License-Identifier: MIT
# Types of the package dawson (its docstrings say what the functions compute).
from typing import Any

import numpy as np

__version__: str
longdouble_is_extended: bool
num_threads: int

# Ufuncs of one argument: float32 -> float32, float64 -> float64 (other real dtypes by NumPy's
# casting rules); dawson_cf gives np.longdouble. dawson is correctly rounded in both.
dawson: np.ufunc
dawson_f1: np.ufunc
dawson_f2: np.ufunc
dawson_f3: np.ufunc
dawson_f4: np.ufunc
dawson_f5: np.ufunc
dawson_cf: np.ufunc

def report(x: float | np.floating[Any]) -> str: ...
