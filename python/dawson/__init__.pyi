# SPDX-License-Identifier: MIT
# Types of the package dawson (its docstrings say what the functions compute).
from typing import Any

import numpy as np

__version__: str
longdouble_is_extended: bool
# The current number of threads, as get_num_threads() gives it.
num_threads: int

# The number of threads a long loop may use, the calling one included.
def get_num_threads() -> int: ...
# Sets it from the next call on (1: the calling thread only) and returns the number before; n from
# 1 to 1024, else ValueError. threadpoolctl's limits for the library "dawson" call it.
def set_num_threads(n: int) -> int: ...

# Ufuncs of one argument. NumPy takes the first loop the input casts to safely: float16, float32,
# bool, int8, uint8, int16, uint16 -> float32; int32, int64, uint32, uint64, float64 (Python's
# int and float) -> float64; np.longdouble and complex are refused (TypeError). dawson_cf gives
# np.longdouble for every real input but a quad np.longdouble. dawson is correctly rounded in
# both precisions.
dawson: np.ufunc
dawson_f1: np.ufunc
dawson_f2: np.ufunc
dawson_f3: np.ufunc
dawson_f4: np.ufunc
dawson_f5: np.ufunc
dawson_cf: np.ufunc

def report(x: float | np.floating[Any]) -> str: ...
