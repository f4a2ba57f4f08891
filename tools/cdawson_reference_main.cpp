// SPDX-License-Identifier: MIT
// The certified reference for Dawson's integral of a complex argument, at the command line.
//
// Usage: cdawson_reference [--float] < lines
//   Each line "x y" (decimal or hex floats, as strtod reads them; '#' starts a comment) gives
//   z = x + iy; the program prints "x y re im" with the arguments and the parts of F(z), each
//   correctly rounded to binary64 (with --float: to binary32, printed as its double), in hex.
//   A line it cannot read gets a message on stderr and the next line is read; the exit status
//   is 1 if any line was bad or undecided.
#include <flint/flint.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "cdawson_reference.h"

namespace ref = dawson_integral::reference;

namespace {

// The two numbers of a line, or false: finite, nothing else on the line but blanks.
bool parse_line(const std::string& line, double& x, double& y) {
  const char* p = line.c_str();
  char* end = nullptr;
  errno = 0;
  x = std::strtod(p, &end);
  if (end == p) return false;
  p = end;
  y = std::strtod(p, &end);
  if (end == p) return false;
  for (p = end; *p; ++p) {
    if (*p == '#') break;
    if (*p != ' ' && *p != '\t' && *p != '\r') return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  ref::Format format = ref::kDoubleFormat;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--float") == 0) {
      format = ref::kFloatFormat;
    } else {
      std::fprintf(stderr,
                   "cdawson_reference: unknown option '%s' (usage: cdawson_reference "
                   "[--float] < lines of \"x y\")\n",
                   argv[i]);
      return 2;
    }
  }
  int status = 0;
  std::string line;
  long number = 0;
  while (std::getline(std::cin, line)) {
    ++number;
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    double x = 0, y = 0;
    if (!parse_line(line, x, y)) {
      std::fprintf(stderr, "cdawson_reference: line %ld: expected two numbers \"x y\"\n", number);
      status = 1;
      continue;
    }
    if (!std::isfinite(x) || !std::isfinite(y)) {
      std::fprintf(stderr, "cdawson_reference: line %ld: x and y must be finite\n", number);
      status = 1;
      continue;
    }
    ref::Detail detail;
    const ref::ComplexParts f = ref::cdawson(x, y, format, &detail);
    if (!detail.decided) {
      std::fprintf(stderr, "cdawson_reference: line %ld: %a %a undecided at %ld bits\n", number, x,
                   y, detail.precision);
      status = 1;
      continue;
    }
    std::printf("%a %a %a %a\n", x, y, f.re, f.im);
    std::fflush(stdout);
  }
  flint_cleanup_master();  // Arb's caches of constants, so that a leak checker sees none
  return status;
}
