// SPDX-License-Identifier: MIT
// The page's bridge to the evaluators: a line read by the console's own reader, reported by its
// own writer, in steps, so that the page stays responsive on a long line; and the
// approximations' relative errors for the plot. Strings cross as UTF-8.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <array>
#include <cmath>
#include <new>
#include <sstream>
#include <string>

#include "console.h"

using namespace dawson_integral;

namespace {

// What a step of the evaluation wrote: the reports (without the prompts) and the messages, as the
// console would show them, and how far it got.
struct Step {
  std::string report;
  std::string messages;
  bool done = false;
  bool failed = false;  // out of memory: the evaluation stops, with what it had
  double consumed = 0;  // bytes of the text read so far
  int arguments = 0;    // numbers evaluated in this step
  bool has_argument = false;
  double last_argument = 0;  // the last of them, for the plot
};

// The line being evaluated. One at a time: a new line replaces it.
std::istringstream input;

// Takes the text of a line (its line end is added); returns its length in bytes, or −1 when
// there is no memory for it.
double begin(const std::string& line) {
  try {
    input = std::istringstream(line + '\n');
  } catch (const std::bad_alloc&) {
    input = std::istringstream();
    return -1;
  }
  return static_cast<double>(line.size() + 1);
}

// Evaluates up to `count` more arguments (text that is not a number counts as one).
Step step(int count) {
  Step result;
  try {
    std::ostringstream report, messages;
    for (int i = 0; i < count; ++i) {
      const Reading reading = evaluate_next(input, report, messages);
      if (reading.status == ReadStatus::end_of_input || reading.status == ReadStatus::input_error) {
        result.done = true;
        break;
      }
      if (reading.status == ReadStatus::number) {
        ++result.arguments;
        result.has_argument = true;
        result.last_argument = reading.value;
      }
    }
    result.report = report.str();
    result.messages = messages.str();
  } catch (const std::bad_alloc&) {
    result.report.clear();
    result.messages.clear();
    result.failed = true;
    result.done = true;
  }
  const auto position = input.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  result.consumed = static_cast<double>(position);
  if (result.done) input = std::istringstream();  // the text's memory back
  return result;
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
  emscripten::value_object<Step>("Step")
      .field("report", &Step::report)
      .field("messages", &Step::messages)
      .field("done", &Step::done)
      .field("failed", &Step::failed)
      .field("consumed", &Step::consumed)
      .field("arguments", &Step::arguments)
      .field("hasArgument", &Step::has_argument)
      .field("lastArgument", &Step::last_argument);
  emscripten::function("begin", &begin);
  emscripten::function("step", &step);
  emscripten::function("relativeErrors", &relative_errors);
}
