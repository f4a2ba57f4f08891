// SPDX-License-Identifier: MIT
// The evaluators for Python: dawson._dawson, wrapped by the package dawson (python/dawson).
// Each evaluator is a NumPy ufunc, so that out=, where=, dtype=, every memory layout, subclasses,
// __array_ufunc__ dispatch and pickling behave as for NumPy's own functions. The loops run
// without the GIL, long ones split over a pool of threads (parallel.h), and a long loop on the
// main thread stops at Ctrl+C with KeyboardInterrupt.
#include <dawson/dawson.h>
#include <dawson/dawson_c.h>
#include <pybind11/pybind11.h>

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <dawson/report.h>
#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cfloat>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "parallel.h"

namespace py = pybind11;
using namespace dawson_integral;

namespace {

// np.longdouble is the x87 format (x86 and x86-64 Linux), whether or not the evaluators use the
// hardware or the software form of it.
constexpr bool longdouble_is_extended = LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384;

// A float16 as NumPy stores it: its bits.
struct Half {
  std::uint16_t bits;
};

// The float that equals a float16 (every one has an exact float32). A normal one keeps its
// fraction and has its exponent rebiased (15 to 127); a subnormal one is fraction * 2^-24, a
// product that float rounds not at all; infinities and NaNs keep the fraction at the top of the
// float's, so a NaN keeps its sign and payload and a signalling one stays signalling, as NumPy's
// own cast from float16 does.
float to_float(Half h) {
  const std::uint32_t sign = std::uint32_t{h.bits & 0x8000u} << 16;
  const std::uint32_t exponent = (h.bits >> 10) & 0x1fu, fraction = h.bits & 0x3ffu;
  if (exponent == 0x1f) return std::bit_cast<float>(sign | 0x7f800000u | fraction << 13);
  if (exponent != 0) return std::bit_cast<float>(sign | (exponent + 112) << 23 | fraction << 13);
  const float magnitude = static_cast<float>(fraction) * 0x1p-24f;
  return sign ? -magnitude : magnitude;
}

// The NumPy type code of each C type a loop takes or gives.
template <typename T>
constexpr char type_code = 0;
template <>
constexpr char type_code<float> = NPY_FLOAT;
template <>
constexpr char type_code<double> = NPY_DOUBLE;
template <>
constexpr char type_code<long double> = NPY_LONGDOUBLE;
template <>
constexpr char type_code<std::int32_t> = NPY_INT32;
template <>
constexpr char type_code<std::int64_t> = NPY_INT64;
template <>
constexpr char type_code<std::uint32_t> = NPY_UINT32;
template <>
constexpr char type_code<std::uint64_t> = NPY_UINT64;
template <>
constexpr char type_code<Half> = NPY_HALF;
// NumPy's complex64 and complex128 are two floats (doubles), real part first, as std::complex.
template <>
constexpr char type_code<std::complex<float>> = NPY_CFLOAT;
template <>
constexpr char type_code<std::complex<double>> = NPY_CDOUBLE;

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

// What a loop is handed as its data: whether NumPy called it holding the GIL. The ufuncs' own
// data say no; the loop selector below, which NumPy 1.x consults, hands the loops the other one
// and asks NumPy to keep the GIL, so that a loop can check for signals and report
// KeyboardInterrupt through the error indicator, which NumPy then reads. Where NumPy does not
// consult it (NumPy 2), the loops run as NumPy calls them, without the GIL and without the check.
struct LoopData {
  bool holds_gil;
};
LoopData called_without_gil{false};
[[maybe_unused]] LoopData called_with_gil{true};  // unused where NumPy has no selector

// The thread that Python runs signal handlers on (the main thread), as the module saw it.
unsigned long main_thread = 0;

// The GIL given up for the life of a long loop, taken back briefly to run the signal handlers.
class WithoutGil {
 public:
  WithoutGil() : state_(PyEval_SaveThread()) {}
  ~WithoutGil() { PyEval_RestoreThread(state_); }
  WithoutGil(const WithoutGil&) = delete;
  WithoutGil& operator=(const WithoutGil&) = delete;

  // Runs Python's handlers of the signals that came (on the main thread): true if one raised,
  // KeyboardInterrupt for Ctrl+C by default, the exception then set for NumPy to raise.
  static bool interrupted(void* self) {
    auto& released = *static_cast<WithoutGil*>(self);
    PyEval_RestoreThread(released.state_);
    const bool raised = PyErr_CheckSignals() < 0;
    released.state_ = PyEval_SaveThread();
    return raised;
  }

 private:
  PyThreadState* state_;
};

// The elements of one loop call; `apart`: the output overlaps no input but its own element.
struct Operands {
  const char* in;
  char* out;
  npy_intp in_step, out_step;
  bool apart;
};

template <auto f>
void compute(const void* context, std::size_t begin, std::size_t end) {
  using In = typename Signature<f>::in;
  using Out = typename Signature<f>::out;
  const auto& o = *static_cast<const Operands*>(context);
  for (auto i = static_cast<npy_intp>(begin); i < static_cast<npy_intp>(end); ++i)
    *reinterpret_cast<Out*>(o.out + i * o.out_step) =
        f(*reinterpret_cast<const In*>(o.in + i * o.in_step));
}

// The correctly rounded evaluator over [begin, end) by the library's array form: on the operands
// themselves where both are contiguous float64 (float32) arrays apart from each other, else
// through blocks of converted arguments on the stack. A block reads all its arguments before
// it writes a result, which is safe wherever NumPy lets an element-by-element loop run in
// place (no output overwrites an input that a later element reads).
template <typename Real, typename In, Real (*convert)(In)>
void compute_array(const void* context, std::size_t begin, std::size_t end) {
  const auto& o = *static_cast<const Operands*>(context);
  constexpr auto size = static_cast<npy_intp>(sizeof(Real));
  if constexpr (std::is_same_v<In, Real>) {
    if (o.apart && o.in_step == size && o.out_step == size) {
      dawson(reinterpret_cast<const Real*>(o.in) + begin, reinterpret_cast<Real*>(o.out) + begin,
             end - begin);
      return;
    }
  }
  // A contiguous operand is read or written as an array, not through its step: the conversion
  // of a block then runs as one loop the compiler may vectorise, and the results go straight
  // into the output.
  constexpr std::size_t block = 256;
  const bool in_array = o.in_step == static_cast<npy_intp>(sizeof(In)),
             out_array = o.out_step == size;
  Real x[block], y[block];
  for (std::size_t first = begin; first < end; first += block) {
    const std::size_t m = std::min(block, end - first);
    const char* in = o.in + static_cast<npy_intp>(first) * o.in_step;
    if (in_array) {
      const In* const from = reinterpret_cast<const In*>(in);
      for (std::size_t k = 0; k < m; ++k) x[k] = convert(from[k]);
    } else {
      for (std::size_t k = 0; k < m; ++k)
        x[k] = convert(*reinterpret_cast<const In*>(in + static_cast<npy_intp>(k) * o.in_step));
    }
    char* out = o.out + static_cast<npy_intp>(first) * o.out_step;
    if (out_array) {
      dawson(x, reinterpret_cast<Real*>(out), m);
      continue;
    }
    dawson(x, y, m);
    for (std::size_t k = 0; k < m; ++k)
      *reinterpret_cast<Real*>(out + static_cast<npy_intp>(k) * o.out_step) = y[k];
  }
}

// Below this many elements NumPy keeps the GIL for its own loops: so do these.
constexpr npy_intp gil_threshold = 500;

// One inner loop of a ufunc: f on every element, shared with the pool's threads when the work is
// long enough and the output overlaps no other element's input. Every element is computed alone,
// by a pure function in the default floating-point environment, so the bits do not depend on the
// split. Interrupted, it leaves the elements it has not reached as they were.
template <typename In, typename Out, void (*compute)(const void*, std::size_t, std::size_t)>
void elementwise(char** args, const npy_intp* dimensions, const npy_intp* steps, void* data) {
  const auto n = static_cast<std::size_t>(dimensions[0]);
  const bool split = !overlaps<In, Out>(args[0], steps[0], args[1], steps[1], n);
  const Operands operands{args[0], args[1], steps[0], steps[1], split};
  const dawson_python::Work work{compute, &operands};
  if (!static_cast<const LoopData*>(data)->holds_gil || dimensions[0] < gil_threshold) {
    dawson_python::parallel_for(n, split, work, {nullptr, nullptr});
    return;
  }
  WithoutGil released;
  const dawson_python::Stop stop{
      PyThread_get_thread_ident() == main_thread ? &WithoutGil::interrupted : nullptr, &released};
  dawson_python::parallel_for(n, split, work, stop);
}

struct Loop {
  char in, out;
  PyUFuncGenericFunction function;
  // The loop's work on a range of elements (Operands as context).
  void (*range)(const void* context, std::size_t begin, std::size_t end);
};

// The loop for f, its types read from f's signature.
template <auto f>
constexpr Loop loop() {
  using In = typename Signature<f>::in;
  using Out = typename Signature<f>::out;
  static_assert(type_code<In> && type_code<Out>);
  return {type_code<In>, type_code<Out>, &elementwise<In, Out, &compute<f>>, &compute<f>};
}

// The loop of the correctly rounded evaluator in Real for input In, each element converted by
// `convert` as NumPy's cast converts it.
template <typename Real, typename In, Real (*convert)(In)>
constexpr Loop array_loop() {
  static_assert(type_code<In> && type_code<Real>);
  return {type_code<In>, type_code<Real>, &elementwise<In, Real, &compute_array<Real, In, convert>>,
          &compute_array<Real, In, convert>};
}

// A ufunc of one argument: its name, the docstring that follows NumPy's signature line, and its
// loops, tried by NumPy in this order (the first the input casts to safely wins). An entry of the
// table below is all a new one needs (the package exports every name; its type goes into
// python/dawson/__init__.pyi).
struct Ufunc {
  const char* name;
  std::string doc;
  std::vector<Loop> loops;
};

// Loops of their own for the inputs NumPy would otherwise cast, 8192 elements at a time, into a
// buffer for the float32 or float64 loop: each converts its element exactly as NumPy's cast does
// (a float16 or float32 exactly, an integer rounded to the nearest float64), so the bits are
// the same, and the whole array reaches the threads at once.
template <auto f>
auto from_half(Half x) {
  return f(static_cast<typename Signature<f>::in>(to_float(x)));
}
template <auto f, typename Narrower>
auto via_double(Narrower x) {
  return f(static_cast<double>(x));
}

// The loops of a function of real numbers in float32 and float64, in NumPy's order of trial:
// float16, float32 (and bool and the integers of 8 and 16 bits, which cast to them safely) give
// float32; int32, int64, uint32, uint64 and float64 give float64. Each integer loop comes after
// those that the narrower integers cast to safely, so every dtype picks the loop it did before
// the unsigned ones had loops of their own.
template <float (*single)(float), double (*f)(double)>
std::vector<Loop> real_loops() {
  return {loop<from_half<single>>(),
          loop<single>(),
          loop<via_double<f, std::int32_t>>(),
          loop<via_double<f, std::int64_t>>(),
          loop<via_double<f, std::uint32_t>>(),
          loop<via_double<f, std::uint64_t>>(),
          loop<f>()};
}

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

// The correctly rounded evaluator's loops through the library's array form, in real_loops'
// order: each input converted as NumPy's cast converts it, a float16 exactly to float32, an int32
// or uint32 exactly and an int64 or uint64 to the nearest float64, ties to even (IEEE 754's
// conversion in the default rounding mode, which every part runs in; NumPy's cast is the same C
// conversion).
template <typename T>
T same(T x) {
  return x;
}
template <typename Integer>
double integer_to_double(Integer x) {
  return static_cast<double>(x);
}
// After the real loops, which every real input casts to first, complex64 and complex128 each
// with the function of its own precision (a complex64 is rounded to complex64 directly).
std::complex<float> complex_float(std::complex<float> z) { return dawson(z); }
std::complex<double> complex_double(std::complex<double> z) { return dawson(z); }
std::vector<Loop> correctly_rounded_loops() {
  return {array_loop<float, Half, to_float>(),
          array_loop<float, float, same<float>>(),
          array_loop<double, std::int32_t, integer_to_double<std::int32_t>>(),
          array_loop<double, std::int64_t, integer_to_double<std::int64_t>>(),
          array_loop<double, std::uint32_t, integer_to_double<std::uint32_t>>(),
          array_loop<double, std::uint64_t, integer_to_double<std::uint64_t>>(),
          array_loop<double, double, same<double>>(),
          loop<complex_float>(),
          loop<complex_double>()};
}

// How NumPy picks among the loops of real_loops, as each docstring says it.
const std::string cast_rule =
    "NumPy takes the first loop the input's dtype casts to safely: float16, float32, bool,\n"
    "int8, uint8, int16 and uint16 give float32 (so the argument True gives an np.float32);\n"
    "int32, int64, uint32, uint64 and float64, Python's int and float among them, give\n"
    "float64, an integer beyond 2**53 rounded to the nearest float64 first. np.longdouble is\n"
    "refused (TypeError) rather than rounded unasked.";

// The functions of real numbers alone.
const std::string real_only = "Complex input is refused (TypeError) rather than rounded unasked.";

// What every docstring says of the threads and of Ctrl+C.
const std::string threads_note =
    "Long calls share out over up to dawson.get_num_threads() threads (dawson.set_num_threads\n"
    "sets it), short ones stay on the calling thread; with NumPy 1.x Ctrl+C stops a long call\n"
    "within about 0.1 s (KeyboardInterrupt, out= holding the elements done).";

const std::string correctly_rounded_doc =
    "Dawson's integral correctly rounded: the float64 (float32) value nearest the true F(x),\n"
    "for every argument. F(+-0) = +-0, F(+-inf) = +-0, a NaN comes back quiet with its payload.\n"
    "A fast path with a proven error bound and a rounding test, and an accurate path for the\n"
    "arguments it cannot decide (about one call in 10^4); docs/correctly-rounded.md says what\n"
    "is proved, what was tested on every float32 and what on samples of float64.\n\n"
    "A float32 result is correctly rounded to float32 (not through float64).\n\n"
    "Complex input: complex64 gives complex64 and complex128 complex128, each part correctly\n"
    "rounded in its own precision, with F(-z) = -F(z) and F(conj z) = conj F(z) exactly; on the\n"
    "real axis the real result and an imaginary part that is a signed zero; infinite and NaN\n"
    "parts as <dawson/dawson.h> tabulates them (docs/complex.md). np.clongdouble is refused.\n" +
    cast_rule + "\n\n" + threads_note;

// The accuracy figures for Python users live here, once each (the package's docstring points to
// these); tests/python compares them with the measured accuracy report.
std::string approximation_doc(int order, const char* largest_error) {
  return "The rational approximation of order " + std::to_string(order) +
         " to Dawson's integral, x*P(x**2)/Q(x**2), in\n"
         "double precision with 80-bit intermediates, as the dawson program prints it.\n\n"
         "A float32 result is computed in double and rounded once.\n" +
         cast_rule + "\n" + real_only + "\n\n" + threads_note +
         "\n\n"
         "Largest relative error over the real line: " +
         largest_error + ".";
}

const std::string reference_doc =
    "Dawson's integral F(x) = exp(-x**2) * integral from 0 to x of exp(t**2) dt, by McCabe's\n"
    "continued fraction with every operation rounded to the x87 80-bit extended format.\n\n"
    "Returns np.longdouble: the exact 80-bit result where np.longdouble is the x87 format\n"
    "(x86-64 Linux); elsewhere (AArch64: IEEE quad; macOS, Windows: double) the same bits,\n"
    "computed by a software form of the format, converted exactly to quad or rounded to double.\n"
    "float64 input is taken as it is, and so is np.longdouble where it is the x87 format or\n"
    "double; where it is quad, NumPy refuses it (cast it to float64 first). Every other real\n"
    "dtype, bool and float16 included, is taken as the float64 it casts to: integers beyond\n"
    "2**53 round to the nearest float64.\n\n"
    "Largest relative error against the true F 1.37e-17 for |x| between 4 and 7.5, 1.09e-17\n"
    "elsewhere, as found by a search (MPFR, on seeded samples and the slowest-stopping\n"
    "arguments); proved: at most 1.39e-16 for |x| between 4 and 7.5, 1.55e-16 between 7.5 and\n"
    "20 and 5.99e-17 elsewhere, for every float64 argument (the 80-bit result; rounded to\n"
    "double, add 2**-53). Beyond |x| of about 3e24, where the fraction would overflow, and for\n"
    "infinities, 1/(2x) (0 for an infinity); a NaN comes back as it was, made quiet, its\n"
    "payload kept.\n\n" +
    threads_note;

std::vector<Ufunc> ufuncs() {
  std::vector<Ufunc> table{
      {"dawson_f1", approximation_doc(1, "4.56e-2, near x = 0.58"),
       real_loops<in_float<dawson_f1>, dawson_f1>()},
      {"dawson_f2", approximation_doc(2, "5.19e-3, near x = 1.07"),
       real_loops<in_float<dawson_f2>, dawson_f2>()},
      {"dawson_f3", approximation_doc(3, "6.94e-4, near x = 1.33"),
       real_loops<in_float<dawson_f3>, dawson_f3>()},
      {"dawson_f4", approximation_doc(4, "9.02e-5, near x = 1.53"),
       real_loops<in_float<dawson_f4>, dawson_f4>()},
      {"dawson_f5", approximation_doc(5, "1.01e-5, near x = 1.78"),
       real_loops<in_float<dawson_f5>, dawson_f5>()},
      {"dawson", correctly_rounded_doc, correctly_rounded_loops()},
      // Everything that casts to float64 safely is taken as that float64; float16, float32 and
      // the integers with loops of their own, so that NumPy does not cast them in buffers.
      {"dawson_cf",
       reference_doc,
       {loop<from_half<reference_of_double>>(), loop<via_double<reference_of_double, float>>(),
        loop<via_double<reference_of_double, std::int32_t>>(),
        loop<via_double<reference_of_double, std::int64_t>>(),
        loop<via_double<reference_of_double, std::uint32_t>>(),
        loop<via_double<reference_of_double, std::uint64_t>>(), loop<reference_of_double>()}},
  };
#if !DAWSON_EXTENDED_IS_SOFT || LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 || LDBL_MANT_DIG == 53
  // Where np.longdouble holds values no double does and the evaluator cannot take them (IEEE
  // quad), there is no such loop: NumPy refuses the input rather than rounding it unasked.
  table.back().loops.push_back(loop<reference_of_long_double>());
#endif
  return table;
}

// NumPy 1.x picks a ufunc's loop through the selector in the ufunc's own structure (NumPy 2 has
// none there): NumPy's own, which every ufunc made here starts with, wrapped below.
#if NPY_ABI_VERSION < 0x02000000
PyUFunc_LegacyInnerLoopSelectionFunc* default_selector = nullptr;

// NumPy's choice of loop, with the data that say the GIL is held, and NumPy asked to hold it.
int select_keeping_the_gil(PyUFuncObject* ufunc, PyArray_Descr** dtypes,
                           PyUFuncGenericFunction* loop, void** data, int* needs_api) {
  if (default_selector(ufunc, dtypes, loop, data, needs_api) < 0) return -1;
  *data = &called_with_gil;
  *needs_api = 1;
  return 0;
}
#endif

#if NPY_ABI_VERSION < 0x02000000
// NumPy 1.x hands a loop registered by type only aligned elements in the machine's byte order of
// its own dtypes: any other input (big-endian, unaligned, a dtype cast to another loop's) or
// output reaches the loop through buffers of np.getbufsize() elements, 8192 by default, each
// buffer a call of its own, whose end waits for every thread that shared it. On a busy machine
// one helper taken off its core holds up the whole buffer, and 10^6 elements make 122 such waits.
// Calls that NumPy must buffer ask for buffers of up to 2^17 elements for themselves alone
// (extobj, which NumPy 1.x takes with each call: the thread's setting stays as it is, and its
// error handling is passed on unchanged); at 2^17 a float64 buffer (1 MiB) still sits in the
// cache, and a wait per 2^17 elements costs little beside their work.
constexpr npy_intp largest_buffer = npy_intp{1} << 17;
constexpr npy_intp default_buffer = 8192;
vectorcallfunc numpy_vectorcall = nullptr;  // NumPy's own, the same for every ufunc
PyObject* numpy_geterrobj = nullptr;        // numpy.geterrobj: [bufsize, errmask, errcall]

// Whether NumPy must copy `array` through buffers as operand `which` (0 input, 1 output) of
// `ufunc`: not aligned, not in the machine's byte order, or of a dtype no loop takes as it is.
bool buffered(PyUFuncObject* ufunc, PyArrayObject* array, int which) {
  if (!PyArray_ISALIGNED(array) || !PyArray_ISNOTSWAPPED(array)) return true;
  const int type = PyArray_TYPE(array);
  for (int i = 0; i < ufunc->ntypes; ++i)
    if (ufunc->types[2 * i + which] == type) return false;
  return true;
}

bool named(PyObject* name, const char* text) {
  return PyUnicode_CompareWithASCIIString(name, text) == 0;
}

// The buffer size a call wants, or 0 for NumPy's call as it is: only for plain arrays (an
// argument that overrides ufuncs sees its call unchanged) of more than one default buffer,
// with no extobj of the caller's own, where an operand must be buffered or dtype= or
// signature= may make it so.
npy_intp wanted_buffer(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  if (nargs < 1 || nargs > 2 || !PyArray_CheckExact(args[0])) return 0;
  auto* const x = reinterpret_cast<PyArrayObject*>(args[0]);
  const npy_intp size = PyArray_SIZE(x);
  if (size <= default_buffer) return 0;
  auto* const ufunc = reinterpret_cast<PyUFuncObject*>(self);
  PyObject* out = nargs == 2 ? args[1] : nullptr;
  bool cast = buffered(ufunc, x, 0);
  const Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t k = 0; k < keywords; ++k) {
    PyObject* const name = PyTuple_GET_ITEM(kwnames, k);
    if (named(name, "extobj")) return 0;
    if (named(name, "out")) out = args[nargs + k];
    if (named(name, "dtype") || named(name, "signature")) cast = true;
  }
  if (out && PyTuple_Check(out) && PyTuple_GET_SIZE(out) == 1) out = PyTuple_GET_ITEM(out, 0);
  if (out == Py_None) out = nullptr;
  if (out) {
    if (!PyArray_CheckExact(out)) return 0;
    cast = cast || buffered(ufunc, reinterpret_cast<PyArrayObject*>(out), 1);
  }
  if (!cast) return 0;
  return std::min((size + 15) / 16 * 16, largest_buffer);
}

// Each ufunc's loops, in NumPy's order of trial, for the call below.
struct Loops {
  PyObject* ufunc;
  const std::vector<Loop>* loops;
};
std::vector<Loops>& loops_of_ufuncs = *new std::vector<Loops>;

// f(x) alone, x a float32 or float64 array in the other byte order or unaligned that fills its
// memory in order (C or Fortran): computed here, each thread converting the arguments of its
// own parts into a native block on its stack and running the loop NumPy would pick on it, so
// that the conversion is shared out with the work, under one wait for the threads, where NumPy
// would convert every buffer on the calling thread alone. The result is the array NumPy makes
// (its dtype, shape and order); no floating-point flag can be left for NumPy to report, since
// every loop restores the caller's. Calls with anything beside x but an out= that NumPy would
// write as it is go to NumPy.
struct Converted {
  const char* from;
  char* to;
  std::size_t in_size, out_size;
  bool swap;
  void (*range)(const void*, std::size_t, std::size_t);
};

// The bytes of v in the other order.
template <typename Bits>
Bits swapped(Bits v) {
#if defined(__GNUC__) || defined(__clang__)
  if constexpr (sizeof(Bits) == 8) return __builtin_bswap64(v);
  if constexpr (sizeof(Bits) == 4) return __builtin_bswap32(v);
#endif
  Bits r = 0;
  for (std::size_t i = 0; i < sizeof(Bits); ++i, v >>= 8)
    r = static_cast<Bits>(r << 8 | (v & 0xff));
  return r;
}

template <typename Real>
void convert_and_compute(const void* context, std::size_t begin, std::size_t end) {
  using Bits = std::conditional_t<sizeof(Real) == 8, std::uint64_t, std::uint32_t>;
  static_assert(sizeof(Bits) == sizeof(Real));
  const auto& c = *static_cast<const Converted*>(context);
  constexpr std::size_t block = 256;
  Real x[block];
  for (std::size_t first = begin; first < end; first += block) {
    const std::size_t m = std::min(block, end - first);
    const char* const from = c.from + first * sizeof(Real);
    if (c.swap) {
      for (std::size_t k = 0; k < m; ++k) {
        Bits bits;
        std::memcpy(&bits, from + k * sizeof(Real), sizeof bits);
        x[k] = std::bit_cast<Real>(swapped(bits));
      }
    } else {
      std::memcpy(x, from, m * sizeof(Real));  // unaligned: copied as bytes
    }
    const Operands o{reinterpret_cast<const char*>(x), c.to + first * c.out_size,
                     static_cast<npy_intp>(sizeof(Real)), static_cast<npy_intp>(c.out_size), true};
    c.range(&o, 0, m);
  }
}

// The result of the call, or none where it goes to NumPy (no error set then).
py::object computed_here(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  // x alone, or with out= (positional or keyword, an array or a tuple of one).
  const Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  if (nargs < 1 || nargs + keywords > 2 || !PyArray_CheckExact(args[0])) return {};
  PyObject* given_out = nargs == 2 ? args[1] : nullptr;
  if (keywords == 1) {
    if (!named(PyTuple_GET_ITEM(kwnames, 0), "out")) return {};
    given_out = args[1];
  }
  if (given_out && PyTuple_Check(given_out) && PyTuple_GET_SIZE(given_out) == 1)
    given_out = PyTuple_GET_ITEM(given_out, 0);
  if (given_out == Py_None) given_out = nullptr;
  if (given_out && !PyArray_CheckExact(given_out)) return {};
  auto* const x = reinterpret_cast<PyArrayObject*>(args[0]);
  const int type = PyArray_TYPE(x);
  const npy_intp size = PyArray_SIZE(x);
  if ((type != NPY_FLOAT && type != NPY_DOUBLE) || size <= default_buffer ||
      !buffered(reinterpret_cast<PyUFuncObject*>(self), x, 0) ||
      !(PyArray_IS_C_CONTIGUOUS(x) || PyArray_IS_F_CONTIGUOUS(x)))
    return {};
  const std::vector<Loop>* loops = nullptr;
  for (const Loops& l : loops_of_ufuncs)
    if (l.ufunc == self) loops = l.loops;
  if (!loops) return {};
  // NumPy's pick: the first loop the argument's dtype casts to safely; here only its own.
  const Loop* chosen = nullptr;
  for (const Loop& l : *loops) {
    if (PyArray_CanCastSafely(type, l.in)) {
      chosen = &l;
      break;
    }
  }
  if (!chosen || chosen->in != type) return {};
  py::object result;
  if (given_out) {
    // An out= that NumPy would write as it is, element for element in x's order, apart from x;
    // any other goes to NumPy, which casts, broadcasts, refuses or copies as it does.
    auto* const out = reinterpret_cast<PyArrayObject*>(given_out);
    const char* const x_low = PyArray_BYTES(x);
    const char* const out_low = PyArray_BYTES(out);
    const bool apart =
        out_low >= x_low + PyArray_NBYTES(x) || x_low >= out_low + PyArray_NBYTES(out);
    const bool same_order =
        PyArray_IS_C_CONTIGUOUS(x) ? PyArray_IS_C_CONTIGUOUS(out) : PyArray_IS_F_CONTIGUOUS(out);
    if (PyArray_TYPE(out) != chosen->out || !PyArray_ISBEHAVED(out) ||
        PyArray_CHKFLAGS(out, NPY_ARRAY_WRITEBACKIFCOPY) || !PyArray_SAMESHAPE(x, out) ||
        !same_order || !apart)
      return {};
    result = py::reinterpret_borrow<py::object>(given_out);
  } else {
    result = py::reinterpret_steal<py::object>(
        PyArray_NewLikeArray(x, NPY_KEEPORDER, PyArray_DescrFromType(chosen->out), 0));
    if (!result) throw py::error_already_set();
  }
  auto* const y = reinterpret_cast<PyArrayObject*>(result.ptr());
  const Converted converted{PyArray_BYTES(x),
                            PyArray_BYTES(y),
                            static_cast<std::size_t>(PyArray_ITEMSIZE(x)),
                            static_cast<std::size_t>(PyArray_ITEMSIZE(y)),
                            !PyArray_ISNOTSWAPPED(x),
                            chosen->range};
  const dawson_python::Work work{
      type == NPY_FLOAT ? &convert_and_compute<float> : &convert_and_compute<double>, &converted};
  bool finished = false;
  {
    WithoutGil released;
    const dawson_python::Stop stop{
        PyThread_get_thread_ident() == main_thread ? &WithoutGil::interrupted : nullptr, &released};
    finished = dawson_python::parallel_for(static_cast<std::size_t>(size), true, work, stop);
  }
  if (!finished) throw py::error_already_set();  // KeyboardInterrupt, or what a handler raised
  return result;
}

// The ufuncs' call: a lone big-endian or unaligned float array computed here, any other call
// NumPy's, with extobj added where larger buffers help (see above). Anything that goes wrong in
// adding it leaves the call as the caller made it.
PyObject* call_converting(PyObject* self, PyObject* const* args, std::size_t nargsf,
                          PyObject* kwnames) {
  const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
  try {
    if (py::object result = computed_here(self, args, nargs, kwnames))
      return result.release().ptr();
  } catch (py::error_already_set& e) {
    e.restore();
    return nullptr;
  }
  const npy_intp wanted = wanted_buffer(self, args, nargs, kwnames);
  if (wanted == 0) return numpy_vectorcall(self, args, nargsf, kwnames);
  PyObject* const current = PyObject_CallNoArgs(numpy_geterrobj);
  py::object extobj;
  if (current && PyList_Check(current) && PyList_GET_SIZE(current) == 3) {
    const Py_ssize_t size = PyLong_AsSsize_t(PyList_GET_ITEM(current, 0));
    if (size >= 0 && size < wanted) {
      extobj = py::reinterpret_steal<py::object>(PyList_New(3));
      PyObject* const bufsize = PyLong_FromSsize_t(wanted);
      if (extobj && bufsize) {
        PyList_SET_ITEM(extobj.ptr(), 0, bufsize);
        for (Py_ssize_t i = 1; i < 3; ++i) {
          PyObject* const item = PyList_GET_ITEM(current, i);
          Py_INCREF(item);
          PyList_SET_ITEM(extobj.ptr(), i, item);
        }
      } else {
        Py_XDECREF(bufsize);
        extobj = py::object();
      }
    }
  }
  Py_XDECREF(current);
  PyErr_Clear();
  if (!extobj) return numpy_vectorcall(self, args, nargsf, kwnames);
  const Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  auto names = py::reinterpret_steal<py::object>(PyTuple_New(keywords + 1));
  if (!names) {
    PyErr_Clear();
    return numpy_vectorcall(self, args, nargsf, kwnames);
  }
  for (Py_ssize_t k = 0; k < keywords; ++k) {
    PyObject* const name = PyTuple_GET_ITEM(kwnames, k);
    Py_INCREF(name);
    PyTuple_SET_ITEM(names.ptr(), k, name);
  }
  PyTuple_SET_ITEM(names.ptr(), keywords, PyUnicode_InternFromString("extobj"));
  if (!PyTuple_GET_ITEM(names.ptr(), keywords)) {
    PyErr_Clear();
    return numpy_vectorcall(self, args, nargsf, kwnames);
  }
  PyObject* given[2 + 16];
  std::vector<PyObject*> many;
  PyObject** all = given;
  if (nargs + keywords + 1 > static_cast<Py_ssize_t>(std::size(given))) {
    many.resize(static_cast<std::size_t>(nargs + keywords + 1));
    all = many.data();
  }
  std::copy(args, args + nargs + keywords, all);
  all[nargs + keywords] = extobj.ptr();
  return numpy_vectorcall(self, all, static_cast<std::size_t>(nargs), names.ptr());
}
#endif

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
    k.data.push_back(&called_without_gil);
    k.types.push_back(l.in);
    k.types.push_back(l.out);
  }
  PyObject* ufunc = PyUFunc_FromFuncAndData(k.functions.data(), k.data.data(), k.types.data(),
                                            static_cast<int>(k.entry.loops.size()), 1, 1,
                                            PyUFunc_None, k.entry.name, k.entry.doc.c_str(), 0);
  if (!ufunc) throw py::error_already_set();
#if NPY_ABI_VERSION < 0x02000000
  auto* const u = reinterpret_cast<PyUFuncObject*>(ufunc);
  default_selector = u->legacy_inner_loop_selector;
  if (default_selector) u->legacy_inner_loop_selector = &select_keeping_the_gil;
  if (numpy_geterrobj && u->vectorcall) {
    numpy_vectorcall = u->vectorcall;
    u->vectorcall = &call_converting;
    loops_of_ufuncs.push_back({ufunc, &k.entry.loops});
  }
#endif
  return py::reinterpret_steal<py::object>(ufunc);
}

// DAWSON_NUM_THREADS: a positive number of threads (1: the calling thread only). Unset or empty,
// every core this process may use; anything else is warned about and the default taken.
constexpr long long max_threads = 1024;

unsigned threads_from_environment() {
  const unsigned cores = dawson_python::usable_cores();
  const char* text = std::getenv("DAWSON_NUM_THREADS");
  if (!text || !*text) return cores;
  char* end = nullptr;
  errno = 0;
  const unsigned long n = std::strtoul(text, &end, 10);
  if (errno == 0 && *end == '\0' && text[0] >= '0' && text[0] <= '9' && n >= 1 && n <= max_threads)
    return static_cast<unsigned>(n);
  const std::string message = "DAWSON_NUM_THREADS=" + std::string(text).substr(0, 40) +
                              " is not a number of threads from 1 to " +
                              std::to_string(max_threads) + "; using " + std::to_string(cores);
  if (PyErr_WarnEx(PyExc_RuntimeWarning, message.c_str(), 1) < 0) throw py::error_already_set();
  return cores;
}

}  // namespace

PYBIND11_MODULE(_dawson, m) {
  if (_import_array() < 0 || _import_umath() < 0) throw py::error_already_set();
  m.doc() = "The evaluators of Dawson's integral as NumPy ufuncs; see the package dawson.";
  m.attr("__version__") = DAWSON_VERSION;
  m.attr("longdouble_is_extended") = longdouble_is_extended;
  m.attr("software_extended") = static_cast<bool>(DAWSON_EXTENDED_IS_SOFT);
  dawson_python::set_thread_count(threads_from_environment());
  main_thread =
      py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
  m.def("get_num_threads", &dawson_python::thread_count,
        "The number of threads a long loop may use, the calling one included.");
  m.def(
      "set_num_threads",
      [](long long count) {
        if (count < 1 || count > max_threads)
          throw py::value_error("set_num_threads(" + std::to_string(count) +
                                "): the number of threads must be from 1 to " +
                                std::to_string(max_threads));
        const unsigned previous = dawson_python::thread_count();
        dawson_python::set_thread_count(static_cast<unsigned>(count));
        return previous;
      },
      py::arg("n"),
      "Lets long loops use n threads from now on, the calling one included (1: the calling\n"
      "thread only); returns the number before. The results never depend on it.");
#if NPY_ABI_VERSION < 0x02000000
  // Kept for the life of the process, as the ufuncs that call it are.
  const py::module_ numpy = py::module_::import("numpy");
  if (py::hasattr(numpy, "geterrobj"))
    numpy_geterrobj = py::object(numpy.attr("geterrobj")).release().ptr();
#endif
  py::list names;
  for (const Ufunc& entry : ufuncs()) {
    m.attr(entry.name) = make_ufunc(entry);
    names.append(entry.name);
  }
  m.attr("ufunc_names") = py::tuple(names);
  m.def(
      "report", [](double x) { return dawson_integral::report(x); }, py::arg("x"),
      "The seven lines the program prints for the double x (see dawson.report).");
}
