// Accuracy report: the relative error of every evaluator against the true F(x) of
// tests/data/truth.csv, as the largest error over ranges of |x| and where it occurs; how often the
// reference's 17 printed digits equal the correctly rounded 17 digits of F(x); and a CSV of the
// errors for 0 <= x <= 12 for plotting.
// Usage: accuracy TRUTH.csv [PLOT.csv]
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "console.h"
#include "data_files.h"
#include "dawson.h"

namespace {

struct Range {
  const char* name;
  double lo, hi;  // lo <= |x| < hi
};

const std::vector<Range> ranges{
    {"below 1e-3", 0, 1e-3}, {"1e-3 to 1", 1e-3, 1}, {"1 to 4", 1, 4},
    {"4 to 7.5", 4, 7.5},    {"7.5 to 20", 7.5, 20}, {"beyond 20", 20, INFINITY},
};

// Evaluator e (0: dawson_cf, 1 to 5: dawson_fN) at x.
long double evaluate(int e, double x) {
  switch (e) {
    case 0:
      return dawson_cf(x);
    case 1:
      return dawson_f1(x);
    case 2:
      return dawson_f2(x);
    case 3:
      return dawson_f3(x);
    case 4:
      return dawson_f4(x);
    default:
      return dawson_f5(x);
  }
}

long double relative_error(int e, const TruePoint& p) {
  if (p.F == 0) return evaluate(e, p.x) == 0 ? 0 : INFINITY;
  return evaluate(e, p.x) / p.F - 1;
}

// The 17 digits the program prints, in the form "d.dddddddddddddddde±X" of the truth file.
bool printed_digits_correct(const TruePoint& p) {
  if (p.F == 0) return dawson_cf(p.x) == 0;
  char text[64];
  const auto r =
      std::to_chars(text, text + sizeof text, dawson_cf(p.x), std::chars_format::scientific, 16);
  const std::string printed(text, r.ptr);
  const auto exponent = [](const std::string& s) { return std::stoi(s.substr(s.find('e') + 1)); };
  return printed.substr(0, printed.find('e')) == p.F17.substr(0, p.F17.find('e')) &&
         exponent(printed) == exponent(p.F17);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: accuracy TRUTH.csv [PLOT.csv]\n");
    return 2;
  }
  const auto truth = read_truth(argv[1]);
  std::printf("Largest relative error |computed/F - 1| and where (x), over %zu points\n\n",
              truth.size());
  std::printf("| evaluator |");
  for (const auto& r : ranges) std::printf(" %s |", r.name);
  std::printf("\n|---|");
  for (std::size_t i = 0; i < ranges.size(); ++i) std::printf("---|");
  std::printf("\n");
  const char* names[] = {"dawson_cf", "dawson_f1", "dawson_f2",
                         "dawson_f3", "dawson_f4", "dawson_f5"};
  for (int e = 0; e < 6; ++e) {
    std::printf("| %s |", names[e]);
    for (const auto& r : ranges) {
      long double worst = 0;
      double where = 0;
      for (const auto& p : truth) {
        const double m = std::fabs(p.x);
        if (m < r.lo || m >= r.hi) continue;
        const long double err = std::fabs(relative_error(e, p));
        if (err > 0 && err >= worst) {
          worst = err;
          where = p.x;
        }
      }
      std::printf(" %.3Lg (%.4g) |", worst, where);
    }
    std::printf("\n");
  }

  std::size_t correct = 0;
  for (const auto& p : truth) correct += printed_digits_correct(p);
  std::printf(
      "\nReference value printed with its 17 digits correctly rounded: %zu of %zu (%.2f%%)\n",
      correct, truth.size(),
      100.0 * static_cast<double>(correct) / static_cast<double>(truth.size()));

  if (argc > 2) {
    FILE* plot = std::fopen(argv[2], "w");
    if (!plot) return 1;
    std::fprintf(plot, "# Relative errors against F(x), made by tools/accuracy from %s\n", argv[1]);
    std::fprintf(plot, "# x cf f1 f2 f3 f4 f5\n");
    for (const auto& p : truth) {
      if (p.x < 0 || p.x > 12) continue;
      std::fprintf(plot, "%.17g", p.x);
      for (int e = 0; e < 6; ++e) std::fprintf(plot, " %.6Le", std::fabs(relative_error(e, p)));
      std::fprintf(plot, "\n");
    }
    std::fclose(plot);
  }
  return 0;
}
