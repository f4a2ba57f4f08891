// SPDX-License-Identifier: MIT
// The floor for the console's cost per argument: what its output alone costs, every line delivered
// as it is written. For every whitespace-separated token of standard input it makes the eight
// writes the program must make (seven line ends and the next prompt, each delivered) with report
// lines of typical length, and computes nothing. Input is read in whole buffers, as the program
// reads it.
#include <unistd.h>

#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view lines[8] = {
    "F(x) = 0.084542688974543852\n",
    "Approximations:\n",
    "F5(x)= 0.084542\n",
    "F4(x)= 0.084546\n",
    "F3(x)= 0.0845866\n",
    "F2(x)= 0.0841307\n",
    "F1(x)= 0.0862111\n",
    "\nArgument x: ",
};

void put(std::string_view text) {
  if (write(1, text.data(), text.size()) < 0) _exit(1);
}

}  // namespace

int main() {
  put("banner and first prompt\n\nArgument x: ");
  char buffer[8192];
  bool in_token = false;
  for (;;) {
    const ssize_t n = read(0, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      const bool space = std::strchr(" \t\n\v\f\r", buffer[i]) != nullptr;
      if (in_token && space)
        for (const auto line : lines) put(line);
      in_token = !space;
    }
  }
  if (in_token)
    for (const auto line : lines) put(line);
  put("\n");
  return 0;
}
