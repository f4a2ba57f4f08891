// SPDX-License-Identifier: MIT
// The evaluators for Python: dawson._dawson, wrapped by the package dawson (python/dawson).
// Array loops run without the GIL; scalars in give NumPy scalars out.
#include <dawson/dawson.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "console.h"

namespace py = pybind11;
using namespace dawson_integral;

namespace {

// np.longdouble is the x87 format itself (x86-64 Linux) exactly when long double is Extended.
constexpr bool longdouble_is_extended = !DAWSON_EXTENDED_IS_SOFT;

// x as a NumPy array of real numbers, or a TypeError that says what was given.
py::array numbers(const char* name, const py::handle& x) {
  if (py::isinstance<py::str>(x) || py::isinstance<py::bytes>(x))
    throw py::type_error(std::string(name) + "() takes real numbers, not a string");
  py::array a;
  try {
    a = py::array::ensure(x);
  } catch (const py::error_already_set&) {
  }
  const char kind = a ? a.dtype().kind() : 'O';
  if (kind != 'f' && kind != 'i' && kind != 'u' && kind != 'b')
    throw py::type_error(std::string(name) + "() takes real numbers or arrays of them, not " +
                         std::string(py::str(py::type::handle_of(x).attr("__name__"))) +
                         (a ? " of dtype " + std::string(py::str(a.dtype())) : std::string()));
  return a;
}

// f applied to every element of `in`, into a new array of the same shape (a NumPy scalar for a
// scalar), without the GIL.
template <typename Out, typename In, typename F>
py::object apply(const py::array& x, F f) {
  const auto in = py::array_t<In, py::array::c_style | py::array::forcecast>::ensure(x);
  if (!in) throw py::error_already_set();
  py::array_t<Out> out(std::vector<py::ssize_t>(in.shape(), in.shape() + in.ndim()));
  const In* source = in.data();
  Out* target = out.mutable_data();
  const auto n = in.size();
  {
    py::gil_scoped_release unlocked;
    for (py::ssize_t i = 0; i < n; ++i) target[i] = f(source[i]);
  }
  if (in.ndim() == 0) return out[py::tuple()];
  return out;
}

py::object reference(const py::object& x) {
  const py::array a = numbers("dawson_cf", x);
#if !DAWSON_EXTENDED_IS_SOFT  // np.longdouble is Extended itself: taken as it is
  if (a.dtype().is(py::dtype::of<long double>()))
    return apply<long double, long double>(a, [](long double v) { return dawson_cf(v); });
#endif
  return apply<long double, double>(
      a, [](double v) { return to_long_double(dawson_cf(static_cast<Extended>(v))); });
}

std::string report(double x) {
  std::ostringstream text;
  write_report(text, static_cast<Extended>(x));
  return text.str();
}

constexpr const char* reference_doc = R"(dawson_cf(x)

Dawson's integral F(x) = exp(-x**2) * integral from 0 to x of exp(t**2) dt, by McCabe's continued
fraction with every operation rounded to the x87 80-bit extended format.

x: a float, an integer, an array or anything NumPy turns into an array of real numbers, of any
shape. np.longdouble input is taken as it is (the evaluator's own type on x86-64); every other
dtype is converted to float64, which widens exactly.

Returns np.longdouble, an array of the same shape or a scalar for a scalar: the exact 80-bit
result. Where np.longdouble is not the x87 format (AArch64: IEEE quad; macOS, Windows: double),
the same bits are computed by a software form of the format and converted to np.longdouble,
exactly for quad and rounded for double; there np.longdouble input is first rounded to float64.

Accuracy against the true F (MPFR, 10^6 random arguments per range): relative error at most
1.2e-17, reached for |x| between 4 and 7.5; below 3e-18 elsewhere. Beyond |x| of about 3e24,
where the fraction would overflow, and for infinities, 1/(2x) (0 for an infinity); a NaN comes
back as it was, made quiet.)";

constexpr const char* approximation_doc = R"(dawson_f%d(x)

The rational approximation of order %d to Dawson's integral, x*P(x**2)/Q(x**2), in double
precision with 80-bit intermediates, as the dawson program prints it.

x: a float, an integer, an array or anything NumPy turns into an array of real numbers, of any
shape; converted to float64. Returns float64, an array of the same shape or a scalar.

Largest relative error over the real line: %s.)";

std::string approximation_docstring(int order, const char* error) {
  std::string text(1024, '\0');
  const int n = std::snprintf(text.data(), text.size(), approximation_doc, order, order, error);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

// dawson_f<order>, with its docstring; the name and the text live as long as the module.
template <double (*f)(double)>
void define_approximation(py::module_& m, int order, const char* largest_error) {
  static const std::string name = "dawson_f" + std::to_string(order);
  static const std::string doc = approximation_docstring(order, largest_error);
  m.def(
      name.c_str(),
      [](const py::object& x) { return apply<double, double>(numbers(name.c_str(), x), f); },
      py::arg("x"), doc.c_str());
}

constexpr const char* report_doc = R"(report(x)

The seven lines the dawson program prints for the argument x (a float), byte for byte: the
reference value with 17 significant digits, "Approximations:", and the approximations of orders
5 down to 1 with 6 digits each, every line ending in "\n".)";

}  // namespace

PYBIND11_MODULE(_dawson, m) {
  m.doc() = "The evaluators of Dawson's integral; see the package dawson.";
  m.attr("longdouble_is_extended") = longdouble_is_extended;
  m.def("dawson_cf", &reference, py::arg("x"), reference_doc);
  define_approximation<dawson_f1>(m, 1, "4.56e-2, near x = 0.58");
  define_approximation<dawson_f2>(m, 2, "5.19e-3, near x = 1.07");
  define_approximation<dawson_f3>(m, 3, "6.94e-4, near x = 1.33");
  define_approximation<dawson_f4>(m, 4, "9.02e-5, near x = 1.53");
  define_approximation<dawson_f5>(m, 5, "1.01e-5, near x = 1.78");
  m.def("report", &report, py::arg("x"), report_doc);
}
