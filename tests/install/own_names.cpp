// SPDX-License-Identifier: MIT
// A program with functions of its own under the names the console gives its parts: it links with
// the library, and the library's report is still the library's.
#include <dawson/dawson_c.h>

#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

void write_report(std::ostream& out, long double) { out << "the program's own report\n"; }
std::string printable(std::string_view) { return "the program's own printable"; }
int read_argument(std::istream&) { return 0; }
std::string format_general(double, int) { return "the program's own format"; }
std::string format_general(long double, int) { return "the program's own format"; }
bool run_console_loop() { return false; }
double decimal_to_double(bool, std::string_view, bool, long long) { return 0; }

int main() {
  // Expected: the program's report for 1 (the committed table's digits).
  const char* expected =
      "F(x) = 0.53807950691276842\nApproximations:\nF5(x)= 0.538081\nF4(x)= 0.538033\n"
      "F3(x)= 0.537949\nF2(x)= 0.54068\nF1(x)= 0.535997\n";
  char text[512];
  dawson_integral_report(1.0, text, sizeof text);
  if (std::strcmp(text, expected) != 0) {
    std::printf("the library's report was replaced:\n%s", text);
    return 1;
  }
  return run_console_loop() ? 1 : 0;
}
