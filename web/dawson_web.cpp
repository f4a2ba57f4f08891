// SPDX-License-Identifier: MIT
// The page's bridge to the evaluators: a line read by the console's own reader, reported by its
// own writer, in steps, so that the page stays responsive on a long line; and the
// approximations' relative errors for the plot. The line crosses as bytes that the page writes
// into memory reserved here (checked, so that a refusal is a message and not a stray write); the
// reports and messages cross as UTF-8.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <memory>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>

#include "console.h"

using namespace dawson_integral;

namespace {

// What a step of the evaluation wrote: the reports (without the prompts) and the messages, as the
// console would show them, and how far it got.
struct Step {
  std::string report;
  std::string messages;
  std::string order;  // one letter a reading, 'r' for a report and 'm' for a message, so that
                      // the two can be interleaved as the console writes them
  bool done = false;
  bool failed = false;  // out of memory: the evaluation stops, with what it had
  double consumed = 0;  // bytes of the text read so far
  int arguments = 0;    // numbers evaluated in this step
  bool has_argument = false;
  double last_argument = 0;  // the last of them, for the plot
};

// The line being evaluated, read in place from the memory it was written to. One at a time: a
// new line replaces it.
class LineBuffer : public std::streambuf {
 public:
  void show(char* begin, char* end) { setg(begin, begin, end); }
  double consumed() const { return static_cast<double>(gptr() - eback()); }
};

struct FreeMemory {
  void operator()(char* bytes) const { std::free(bytes); }
};
std::unique_ptr<char, FreeMemory> text;
std::size_t reserved = 0;
LineBuffer buffer;
std::istream input(&buffer);

void forget() {
  buffer.show(nullptr, nullptr);
  input.clear();
  text.reset();
  reserved = 0;
}

// Room for a line of `size` bytes (its line end included), for the page to write into; the
// address, or 0 when the memory cannot be had. The previous line's memory is given back first.
double reserve(double size) {
  forget();
  if (!(size >= 1 && size <= static_cast<double>(SIZE_MAX / 2))) return 0;
  text.reset(static_cast<char*>(std::malloc(static_cast<std::size_t>(size))));
  if (text != nullptr) reserved = static_cast<std::size_t>(size);
  return static_cast<double>(reinterpret_cast<std::uintptr_t>(text.get()));
}

// Starts reading the `size` bytes written into the reserved memory (at most what was reserved).
void begin(double size) {
  const std::size_t length =
      size >= 0 && size < static_cast<double>(reserved) ? static_cast<std::size_t>(size) : reserved;
  buffer.show(text.get(), text.get() + length);
  input.clear();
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
      if (reading.status == ReadStatus::not_a_number) result.order += 'm';
      if (reading.status == ReadStatus::number) {
        result.order += 'r';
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
    result.order.clear();
    result.failed = true;
    result.done = true;
  }
  result.consumed = buffer.consumed();
  if (result.done) forget();  // the text's memory back
  return result;
}

// |F_k(x) − F(x)| / |F(x)| for k = 5 down to 1, formed in Extended against the reference;
// NaN where F(x) is zero.
emscripten::val relative_errors(double x) {
  const Extended reference = dawson_cf(x);
  emscripten::val errors = emscripten::val::array();
  for (const Approximation& approximation : approximations) {
    const double error =
        static_cast<double>((Extended(approximation.evaluate(x)) - reference) / reference);
    errors.call<void>("push", std::fabs(error));
  }
  return errors;
}

}  // namespace

EMSCRIPTEN_BINDINGS(dawson) {
  emscripten::value_object<Step>("Step")
      .field("report", &Step::report)
      .field("messages", &Step::messages)
      .field("order", &Step::order)
      .field("done", &Step::done)
      .field("failed", &Step::failed)
      .field("consumed", &Step::consumed)
      .field("arguments", &Step::arguments)
      .field("hasArgument", &Step::has_argument)
      .field("lastArgument", &Step::last_argument);
  emscripten::function("reserve", &reserve);
  emscripten::function("begin", &begin);
  emscripten::function("step", &step);
  emscripten::function("relativeErrors", &relative_errors);
}
