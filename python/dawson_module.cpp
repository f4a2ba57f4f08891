// SPDX-License-Identifier: MIT
// The evaluators for Python: dawson._dawson, wrapped by the package dawson (python/dawson).
// Each evaluator is a NumPy ufunc, so that out=, where=, dtype=, every memory layout, subclasses,
// __array_ufunc__ dispatch and pickling behave as for NumPy's own functions. NumPy runs the loops
// without the GIL; long ones are split over a pool of threads (parallel.h).
#include <dawson/dawson.h>
#include <dawson/dawson_c.h>
#include <pybind11/pybind11.h>

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "console.h"
#include "parallel.h"

namespace py = pybind11;
using namespace dawson_integral;

namespace {

// np.longdouble is the x87 format (x86 and x86-64 Linux), whether or not the evaluators use the
// hardware or the software form of it.
constexpr bool longdouble_is_extended = LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384;

// The NumPy type code of each C type a loop takes or gives.
template <typename T>
constexpr char type_code = 0;
template <>
constexpr char type_code<float> = NPY_FLOAT;
template <>
constexpr char type_code<double> = NPY_DOUBLE;
template <>
constexpr char type_code<long double> = NPY_LONGDOUBLE;

template <auto f>
struct Signature;
template <typename Out, typename In, Out (*f)(In)>
struct Signature<f> {
  using in = In;
  using out = Out;
};

// The bytes that n elements of `size` bytes, `step` apart from `first`, span: [low, high).
struct Span {
  std::uintptr_t low, high;
};
Span span(const char* first, npy_intp step, std::size_t n, std::size_t size) {
  const auto start = reinterpret_cast<std::uintptr_t>(first);
  const auto reach = static_cast<std::uintptr_t>(n - 1) * static_cast<std::uintptr_t>(step);
  // A negative step wraps round in unsigned arithmetic: start + reach is then below start.
  const std::uintptr_t last = start + reach;
  return {std::min(start, last), std::max(start, last) + size};
}

// Whether the output may overwrite an input element that another element still reads. NumPy
// passes such operands without copying when a loop from the first element to the last reads
// each input before it is overwritten (x[1:] into x[:-1]); only one thread keeps that order.
// The same elements in place are safe in any order.
template <typename In, typename Out>
bool overlaps(const char* in, npy_intp in_step, char* out, npy_intp out_step, std::size_t n) {
  if (n < 2) return false;
  if (sizeof(In) == sizeof(Out) && in == out && in_step == out_step) return false;
  const Span a = span(in, in_step, n, sizeof(In)), b = span(out, out_step, n, sizeof(Out));
  return a.low < b.high && b.low < a.high;
}

// One inner loop of a ufunc: f on every element, split over the threads when there are enough
// elements (data points to the ufunc's grain) and the output overlaps no other element's input.
// Every element is computed alone, by a pure function in the default floating-point
// environment, so the bits do not depend on the split.
template <auto f>
void elementwise(char** args, const npy_intp* dimensions, const npy_intp* steps, void* data) {
  using In = typename Signature<f>::in;
  using Out = typename Signature<f>::out;
  const char* const in = args[0];
  char* const out = args[1];
  const npy_intp in_step = steps[0], out_step = steps[1];
  const auto n = static_cast<std::size_t>(dimensions[0]);
  const std::size_t grain = overlaps<In, Out>(in, in_step, out, out_step, n)
                                ? std::numeric_limits<std::size_t>::max()
                                : *static_cast<const std::size_t*>(data);
  // The work captures one pointer, which std::function holds in place: a larger capture is
  // allocated, and a failed allocation would throw into NumPy's C code.
  const struct {
    const char* in;
    char* out;
    npy_intp in_step, out_step;
  } operands{in, out, in_step, out_step}, * const o = &operands;
  dawson_python::parallel_for(n, grain, [o](std::size_t begin, std::size_t end) {
    for (auto i = static_cast<npy_intp>(begin); i < static_cast<npy_intp>(end); ++i)
      *reinterpret_cast<Out*>(o->out + i * o->out_step) =
          f(*reinterpret_cast<const In*>(o->in + i * o->in_step));
  });
}

struct Loop {
  char in, out;
  PyUFuncGenericFunction function;
};

// The loop for f, its types read from f's signature.
template <auto f>
constexpr Loop loop() {
  using Signature = Signature<f>;
  static_assert(type_code<typename Signature::in> && type_code<typename Signature::out>);
  return {type_code<typename Signature::in>, type_code<typename Signature::out>, &elementwise<f>};
}

// The elements of one part of a threaded loop: about 20 µs of work, which outweighs handing the
// part to another thread. The rational approximations cost about 16 ns an element, the continued
// fraction 40 to 400 ns.
constexpr std::size_t cheap = 2048, dear = 128;

// A ufunc of one argument: its name, the docstring that follows NumPy's signature line, the
// grain, and its loops, tried by NumPy in this order (the first the input casts to safely wins).
// An entry of the table below is all a new one needs (the package exports every name; its type
// goes into python/dawson/__init__.pyi).
struct Ufunc {
  const char* name;
  std::string doc;
  std::size_t grain;
  std::vector<Loop> loops;
};

// The double-precision approximations on float32: computed in double, rounded once.
template <double (*f)(double)>
float in_float(float x) {
  return static_cast<float>(f(static_cast<double>(x)));
}

long double reference_of_double(double x) {
  return to_long_double(dawson_cf(static_cast<Extended>(x)));
}

// np.longdouble as the C interface takes a long double: the x87 bits as they are where long
// double is that format (the software form included), narrowed exactly where it is double.
#if !DAWSON_EXTENDED_IS_SOFT || LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 || LDBL_MANT_DIG == 53
long double reference_of_long_double(long double x) { return dawson_integral_cf(x); }
#endif

// The correctly rounded evaluator, one loop for each precision.
float correctly_rounded_float(float x) { return dawson(x); }
double correctly_rounded_double(double x) { return dawson(x); }

const char* const correctly_rounded_doc =
    "Dawson's integral correctly rounded: the float64 (float32) value nearest the true F(x),\n"
    "for every argument. F(+-0) = +-0, F(+-inf) = +-0, a NaN comes back quiet with its payload.\n"
    "A fast path with a proven error bound and a rounding test, and an accurate path for the\n"
    "arguments it cannot decide (about one call in 10^4); docs/correctly-rounded.md says what\n"
    "is proved, what was tested on every float32 and what on samples of float64.\n\n"
    "float32 in gives float32 out, correctly rounded to float32 (not through float64), and so\n"
    "do bool, int8, uint8, int16, uint16 and float16, which NumPy casts to the first loop they\n"
    "reach safely, float32's; every other real dtype is cast to float64 and gives float64.";

// The accuracy figures for Python users live here, once each (the package's docstring points to
// these); tests/python compares them with the measured accuracy report.
std::string approximation_doc(int order, const char* largest_error) {
  return "The rational approximation of order " + std::to_string(order) +
         " to Dawson's integral, x*P(x**2)/Q(x**2), in\n"
         "double precision with 80-bit intermediates, as the dawson program prints it.\n\n"
         "float32 in gives float32 out (computed in double, rounded once), and so do bool, int8,\n"
         "uint8, int16, uint16 and float16, which NumPy casts to the first loop they reach\n"
         "safely, float32's; every other real dtype is cast to float64 and gives float64.\n\n"
         "Largest relative error over the real line: " +
         largest_error + ".";
}

const char* const reference_doc =
    "Dawson's integral F(x) = exp(-x**2) * integral from 0 to x of exp(t**2) dt, by McCabe's\n"
    "continued fraction with every operation rounded to the x87 80-bit extended format.\n\n"
    "Returns np.longdouble: the exact 80-bit result where np.longdouble is the x87 format\n"
    "(x86-64 Linux); elsewhere (AArch64: IEEE quad; macOS, Windows: double) the same bits,\n"
    "computed by a software form of the format, converted exactly to quad or rounded to double.\n"
    "float64 input is taken as it is, and so is np.longdouble where it is the x87 format or\n"
    "double; where it is quad, NumPy refuses it (cast it to float64 first). Other real dtypes\n"
    "are cast to float64 by NumPy's rules: integers beyond 2**53 round to the nearest float64.\n\n"
    "Largest relative error against the true F 1.37e-17 for |x| between 4 and 7.5, 1.09e-17\n"
    "elsewhere, as found by a search (MPFR, on seeded samples and the slowest-stopping\n"
    "arguments); proved: at most 1.39e-16 for |x| between 4 and 7.5, 1.55e-16 between 7.5 and\n"
    "20 and 5.99e-17 elsewhere, for every float64 argument (the 80-bit result; rounded to\n"
    "double, add 2**-53). Beyond |x| of about 3e24, where the fraction would overflow, and for\n"
    "infinities, 1/(2x) (0 for an infinity); a NaN comes back as it was, made quiet, its\n"
    "payload kept.";

std::vector<Ufunc> ufuncs() {
  std::vector<Ufunc> table{
      {"dawson_f1",
       approximation_doc(1, "4.56e-2, near x = 0.58"),
       cheap,
       {loop<in_float<dawson_f1>>(), loop<dawson_f1>()}},
      {"dawson_f2",
       approximation_doc(2, "5.19e-3, near x = 1.07"),
       cheap,
       {loop<in_float<dawson_f2>>(), loop<dawson_f2>()}},
      {"dawson_f3",
       approximation_doc(3, "6.94e-4, near x = 1.33"),
       cheap,
       {loop<in_float<dawson_f3>>(), loop<dawson_f3>()}},
      {"dawson_f4",
       approximation_doc(4, "9.02e-5, near x = 1.53"),
       cheap,
       {loop<in_float<dawson_f4>>(), loop<dawson_f4>()}},
      {"dawson_f5",
       approximation_doc(5, "1.01e-5, near x = 1.78"),
       cheap,
       {loop<in_float<dawson_f5>>(), loop<dawson_f5>()}},
      {"dawson",
       correctly_rounded_doc,
       cheap,
       {loop<correctly_rounded_float>(), loop<correctly_rounded_double>()}},
      {"dawson_cf", reference_doc, dear, {loop<reference_of_double>()}},
  };
#if !DAWSON_EXTENDED_IS_SOFT || LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 || LDBL_MANT_DIG == 53
  // Where np.longdouble holds values no double does and the evaluator cannot take them (IEEE
  // quad), there is no such loop: NumPy refuses the input rather than rounding it unasked.
  table.back().loops.push_back(loop<reference_of_long_double>());
#endif
  return table;
}

// The ufunc for one table entry. NumPy keeps pointers to the loops, their data, the types, the
// name and the docstring for as long as the ufunc lives: they are kept here for the process,
// never destroyed, since a loop may still run on a thread without the GIL while exit() runs
// the destructors of statics.
py::object make_ufunc(const Ufunc& entry) {
  struct Kept {
    Ufunc entry;
    std::vector<PyUFuncGenericFunction> functions;
    std::vector<void*> data;
    std::vector<char> types;
  };
  static std::deque<Kept>& kept = *new std::deque<Kept>;
  Kept& k = kept.emplace_back(Kept{entry, {}, {}, {}});
  for (const Loop& l : k.entry.loops) {
    k.functions.push_back(l.function);
    k.data.push_back(&k.entry.grain);
    k.types.push_back(l.in);
    k.types.push_back(l.out);
  }
  PyObject* ufunc = PyUFunc_FromFuncAndData(k.functions.data(), k.data.data(), k.types.data(),
                                            static_cast<int>(k.entry.loops.size()), 1, 1,
                                            PyUFunc_None, k.entry.name, k.entry.doc.c_str(), 0);
  if (!ufunc) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(ufunc);
}

// DAWSON_NUM_THREADS: a positive number of threads (1: the calling thread only). Unset or empty,
// every core this process may use; anything else is warned about and the default taken.
unsigned threads_from_environment() {
  const unsigned cores = dawson_python::usable_cores();
  const char* text = std::getenv("DAWSON_NUM_THREADS");
  if (!text || !*text) return cores;
  char* end = nullptr;
  errno = 0;
  const unsigned long n = std::strtoul(text, &end, 10);
  if (errno == 0 && *end == '\0' && text[0] >= '0' && text[0] <= '9' && n >= 1 && n <= 1024)
    return static_cast<unsigned>(n);
  const std::string message = "DAWSON_NUM_THREADS=" + std::string(text).substr(0, 40) +
                              " is not a number of threads from 1 to 1024; using " +
                              std::to_string(cores);
  if (PyErr_WarnEx(PyExc_RuntimeWarning, message.c_str(), 1) < 0) throw py::error_already_set();
  return cores;
}

std::string report(double x) {
  std::ostringstream text;
  write_report(text, static_cast<Extended>(x));
  return text.str();
}

}  // namespace

PYBIND11_MODULE(_dawson, m) {
  if (_import_array() < 0 || _import_umath() < 0) throw py::error_already_set();
  m.doc() = "The evaluators of Dawson's integral as NumPy ufuncs; see the package dawson.";
  m.attr("__version__") = DAWSON_VERSION;
  m.attr("longdouble_is_extended") = longdouble_is_extended;
  m.attr("software_extended") = static_cast<bool>(DAWSON_EXTENDED_IS_SOFT);
  dawson_python::set_thread_count(threads_from_environment());
  m.attr("num_threads") = dawson_python::thread_count();
  py::list names;
  for (const Ufunc& entry : ufuncs()) {
    m.attr(entry.name) = make_ufunc(entry);
    names.append(entry.name);
  }
  m.attr("ufunc_names") = py::tuple(names);
  m.def("report", &report, py::arg("x"),
        "The seven lines the program prints for the double x (see dawson.report).");
}
