// SPDX-License-Identifier: MIT
// The page's bridge to the evaluators: a line read by the console's own reader, reported by its
// own writer, and the approximations' relative errors for the plot. Strings cross as UTF-8.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>

#include "console.h"

using namespace dawson_integral;

namespace {

// What the console would show for one input line: its reports (without the prompts), its
// messages, and the last argument read, for the plot.
struct Evaluation {
  std::string report;
  std::string messages;
  bool has_argument = false;
  double last_argument = 0;
};

Evaluation evaluate(const std::string& line) {
  std::istringstream in(line + '\n');
  std::ostringstream report, messages;
  Evaluation evaluation;
  for (;;) {
    const Reading reading = evaluate_next(in, report, messages);
    if (reading.status == ReadStatus::end_of_input || reading.status == ReadStatus::input_error)
      break;
    if (reading.status == ReadStatus::number) {
      evaluation.has_argument = true;
      evaluation.last_argument = reading.value;
    }
  }
  evaluation.report = report.str();
  evaluation.messages = messages.str();
  return evaluation;
}

using Approximation = double (*)(double);
constexpr std::array<Approximation, 5> approximations{dawson_f5, dawson_f4, dawson_f3, dawson_f2,
                                                      dawson_f1};

// |F_k(x) − F(x)| / |F(x)| for k = 5 down to 1, formed in Extended against the reference;
// NaN where F(x) is zero.
emscripten::val relative_errors(double x) {
  const Extended reference = dawson_cf(x);
  emscripten::val errors = emscripten::val::array();
  for (const Approximation approximation : approximations) {
    const double error = static_cast<double>((Extended(approximation(x)) - reference) / reference);
    errors.call<void>("push", std::fabs(error));
  }
  return errors;
}

}  // namespace

EMSCRIPTEN_BINDINGS(dawson) {
  emscripten::value_object<Evaluation>("Evaluation")
      .field("report", &Evaluation::report)
      .field("messages", &Evaluation::messages)
      .field("hasArgument", &Evaluation::has_argument)
      .field("lastArgument", &Evaluation::last_argument);
  emscripten::function("evaluate", &evaluate);
  emscripten::function("relativeErrors", &relative_errors);
}
