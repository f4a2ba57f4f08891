// SPDX-License-Identifier: MIT
// Dawson's integral of a complex argument against the certified reference (cdawson_reference.h):
// a function under test (cdawson_under_test.h: libcerf's cdawson, or the library's own paths when
// built with DAWSON_CHECK_CORE) on the seeded sets of cdawson_points.h, and the committed test
// data.
//
// Usage:
//   cdawson_check check [options]    `count` points of each set and format against the reference:
//                                    per set the wrong parts, the largest errors in ulps and the
//                                    first failures; exit status 1 if any part is wrong. With
//                                    --input FILE, instead the points of FILE ("set x y" lines).
//   cdawson_check points [options]   the points themselves, lines "set x y" in hex; with
//                                    --grid N, instead an N x N grid over [0, 6] x [0, 6] (cell
//                                    centres), set "grid".
//   cdawson_check values             reads lines "set x y", writes "set x y re im" of the function
//                                    under test (binary64).
//   cdawson_check compare [--errors FILE] [--markdown]
//                                    reads lines "set x y re im" (the values of any function, e.g.
//                                    SciPy's by tools/cdawson_scipy.py) and reports them per set as
//                                    `check` does; FILE gets "x y ulps_re ulps_im" a point.
//   cdawson_check cases [options]    the test table tests/data/complex_cases.csv (to stdout).
// Options: --count N (points a set and format; default 2000), --seed S (default 1), --threads T
// (default: every core), --sets a,b,... (default all), --formats binary64,binary32 (default both),
// --search N (cases: candidates of the midpoint search a format; default 100000).
#include <acb.h>
#include <flint/flint.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cdawson_points.h"
#include "cdawson_reference.h"
#include "cdawson_under_test.h"

using namespace dawson_integral::reference;

namespace {

struct Options {
  std::uint64_t count = 2000;
  std::uint64_t seed = 1;
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<Set> sets{std::begin(kSets), std::end(kSets)};
  std::vector<Format> formats{kDoubleFormat, kFloatFormat};
  std::uint64_t search = 100000;
  int grid = 0;
  std::string errors;
  std::string input;
  bool markdown = false;
};

[[noreturn]] void usage(const char* message) {
  std::fprintf(stderr,
               "cdawson_check: %s\nusage: cdawson_check check|points|values|compare|cases "
               "[--count N] [--seed S] [--threads T] [--sets a,b] [--formats binary64,binary32] "
               "[--search N] [--grid N] [--errors FILE] [--markdown]\n",
               message);
  std::exit(2);
}

std::uint64_t parse_count(const char* s) {
  char* end = nullptr;
  const double v = std::strtod(s, &end);  // 1e7 as well as 10000000
  if (end == s || *end || !(v >= 0) || v > 1e15) usage("expected a count");
  return static_cast<std::uint64_t>(v);
}

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> parts;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, ',')) parts.push_back(part);
  return parts;
}

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--markdown") {
      o.markdown = true;
      continue;
    }
    if (i + 1 >= argc) usage(("option without a value: " + a).c_str());
    const char* v = argv[++i];
    if (a == "--count") {
      o.count = parse_count(v);
    } else if (a == "--seed") {
      o.seed = parse_count(v);
    } else if (a == "--threads") {
      o.threads = static_cast<unsigned>(std::clamp<std::uint64_t>(parse_count(v), 1, 1024));
    } else if (a == "--search") {
      o.search = parse_count(v);
    } else if (a == "--grid") {
      o.grid = static_cast<int>(std::clamp<std::uint64_t>(parse_count(v), 1, 4000));
    } else if (a == "--input") {
      o.input = v;
    } else if (a == "--errors") {
      o.errors = v;
    } else if (a == "--sets") {
      o.sets.clear();
      for (const auto& name : split(v)) {
        Set s;
        if (!set_from_name(name, s)) usage(("no set named " + name).c_str());
        o.sets.push_back(s);
      }
    } else if (a == "--formats") {
      o.formats.clear();
      for (const auto& name : split(v)) {
        if (name == "binary64") {
          o.formats.push_back(kDoubleFormat);
        } else if (name == "binary32") {
          o.formats.push_back(kFloatFormat);
        } else {
          usage(("no format named " + name).c_str());
        }
      }
    } else {
      usage(("unknown option " + a).c_str());
    }
  }
  return o;
}

const char* format_name(Format f) { return f.digits == 24 ? "binary32" : "binary64"; }

// v rounded to binary32, through a volatile (GCC 12 at -O2 can drop a vectorized pair of these
// conversions).
double to_float(double v) {
  const volatile float f = static_cast<float>(v);
  return static_cast<double>(f);
}

bool same(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Points a block of each set makes, nominally (root-finding blocks may make none).
std::uint64_t nominal_block(Set s) {
  switch (s) {
    case Set::zero_re:
    case Set::zero_im:
      return 6;
    case Set::zeros:
      return 9;
    case Set::midpoint:
      return 2;
    default:
      return 16;
  }
}

// The tally of one set: wrong parts, largest errors in ulps, the first failures.
struct Tally {
  std::uint64_t points = 0, skipped = 0, undecided = 0, wrong_re = 0, wrong_im = 0, wrong_both = 0;
  // Points with a part infinite or NaN where the correctly rounded one is finite, or the reverse;
  // their ulps are left out of the largest errors.
  std::uint64_t nonfinite = 0;
  double max_re = 0, max_im = 0;
  struct Failure {
    std::uint64_t order;
    Point z;
    ComplexParts got, want;
  };
  std::vector<Failure> failures;

  void add(std::uint64_t order, Point z, ComplexParts got, ComplexParts want, Format format) {
    ++points;
    const double ure = ulps_between(got.re, want.re, format);
    const double uim = ulps_between(got.im, want.im, format);
    const bool bad_re = !same(got.re, want.re), bad_im = !same(got.im, want.im);
    wrong_re += bad_re;
    wrong_im += bad_im;
    wrong_both += bad_re && bad_im;
    if (std::isinf(ure) || std::isinf(uim)) ++nonfinite;
    if (!std::isinf(ure)) max_re = std::max(max_re, ure);
    if (!std::isinf(uim)) max_im = std::max(max_im, uim);
    if (bad_re || bad_im) failures.push_back({order, z, got, want});
    keep_first();
  }
  void keep_first() {
    std::sort(failures.begin(), failures.end(),
              [](const Failure& a, const Failure& b) { return a.order < b.order; });
    if (failures.size() > 5) failures.resize(5);
  }
  void merge(const Tally& t) {
    points += t.points;
    skipped += t.skipped;
    undecided += t.undecided;
    wrong_re += t.wrong_re;
    wrong_im += t.wrong_im;
    wrong_both += t.wrong_both;
    nonfinite += t.nonfinite;
    max_re = std::max(max_re, t.max_re);
    max_im = std::max(max_im, t.max_im);
    failures.insert(failures.end(), t.failures.begin(), t.failures.end());
    keep_first();
  }
  std::uint64_t wrong() const { return wrong_re + wrong_im; }
};

std::string ulps_text(double u) {
  if (std::isinf(u)) return "inf";
  char b[32];
  std::snprintf(b, sizeof b, u < 1e6 ? "%.0f" : "%.3g", u);
  return b;
}

void print_header(bool markdown) {
  if (markdown) {
    std::printf(
        "| set | format | points | wrong Re | wrong Im | both right | max ulps Re | "
        "max ulps Im | inf or NaN wrong |\n|---|---|---:|---:|---:|---:|---:|---:|---:|\n");
  } else {
    std::printf("%-10s %-8s %10s %10s %10s %10s %11s %11s %10s\n", "set", "format", "points",
                "wrong Re", "wrong Im", "both right", "max ulp Re", "max ulp Im", "inf or NaN");
  }
}

void print_tally(const std::string& set, Format format, const Tally& t, bool markdown) {
  const std::uint64_t right_both = t.points - t.wrong_re - t.wrong_im + t.wrong_both;
  const double share =
      t.points ? 100.0 * static_cast<double>(right_both) / static_cast<double>(t.points) : 0.0;
  const std::string re = ulps_text(t.max_re), im = ulps_text(t.max_im);
  if (markdown) {
    std::printf("| %s | %s | %" PRIu64 " | %" PRIu64 " | %" PRIu64 " | %.1f%% | %s | %s | %" PRIu64
                " |\n",
                set.c_str(), format_name(format), t.points, t.wrong_re, t.wrong_im, share,
                re.c_str(), im.c_str(), t.nonfinite);
    return;
  }
  std::printf("%-10s %-8s %10" PRIu64 " %10" PRIu64 " %10" PRIu64 " %9.1f%% %11s %11s %10" PRIu64
              "\n",
              set.c_str(), format_name(format), t.points, t.wrong_re, t.wrong_im, share, re.c_str(),
              im.c_str(), t.nonfinite);
  if (t.skipped) std::printf("  %" PRIu64 " points outside what is tested\n", t.skipped);
  if (t.undecided) std::printf("  %" PRIu64 " points UNDECIDED by the reference\n", t.undecided);
  for (const auto& f : t.failures) {
    std::printf("  F(%a + %a i) = %a + %a i, correctly rounded %a + %a i\n", f.z.x, f.z.y, f.got.re,
                f.got.im, f.want.re, f.want.im);
  }
}

// Runs `work(item, tally)` for item = 0 .. items-1 on the threads; returns the merged tally.
template <typename Work>
Tally run_parallel(std::uint64_t items, unsigned threads, Work work) {
  std::atomic<std::uint64_t> next{0};
  std::mutex lock;
  Tally total;
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      Tally mine;
      for (std::uint64_t i; (i = next.fetch_add(1)) < items;) work(i, mine);
      flint_cleanup();  // the thread's caches of constants
      const std::lock_guard<std::mutex> guard(lock);
      total.merge(mine);
    });
  }
  for (auto& th : pool) th.join();
  return total;
}

// Lines "set x y [re im]"; false at the end of input. Bad lines are reported and skipped.
bool read_line(std::istream& input, std::string& set, double* v, int n, long& number) {
  std::string line;
  while (std::getline(input, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    in >> set;
    bool ok = !set.empty();
    for (int k = 0; k < n && ok; ++k) {
      std::string word;
      in >> word;
      char* end = nullptr;
      v[k] = std::strtod(word.c_str(), &end);
      ok = !word.empty() && *end == 0;
    }
    if (ok) return true;
    std::fprintf(stderr, "cdawson_check: line %ld: expected \"set x y%s\"\n", number,
                 n > 2 ? " re im" : "");
  }
  return false;
}

// Points read from a file ("set x y" lines, e.g. the arguments beside a method's switch), in each
// format asked for; binary32 takes each point rounded to float.
int check_input(const Options& o) {
  std::ifstream file(o.input);
  if (!file) usage(("cannot read " + o.input).c_str());
  std::vector<std::string> names;
  std::vector<std::vector<Point>> sets;
  std::string set;
  double v[2];
  long number = 0;
  while (read_line(file, set, v, 2, number)) {
    const auto at = std::find(names.begin(), names.end(), set);
    if (at == names.end()) {
      names.push_back(set);
      sets.emplace_back();
    }
    sets[static_cast<std::size_t>(std::find(names.begin(), names.end(), set) - names.begin())]
        .push_back({v[0], v[1]});
  }
  std::printf("%s against the reference (Arb %s), the points of %s\n", kUnderTest.name, arb_version,
              o.input.c_str());
  print_header(false);
  bool bad = false;
  for (std::size_t s = 0; s < names.size(); ++s) {
    for (Format f : o.formats) {
      const Tally t = run_parallel(sets[s].size(), o.threads, [&](std::uint64_t i, Tally& tally) {
        Point z = sets[s][i];
        if (f.digits == 24) z = {to_float(z.x), to_float(z.y)};
        if (!kUnderTest.covers(z.x, z.y)) {
          ++tally.skipped;
          return;
        }
        Detail d;
        const ComplexParts want = cdawson(z.x, z.y, f, &d);
        if (!d.decided) {
          ++tally.undecided;
          return;
        }
        tally.add(i, z, kUnderTest.evaluate(z.x, z.y, f), want, f);
      });
      print_tally(names[s], f, t, false);
      bad = bad || t.wrong() || t.undecided;
    }
  }
  return bad ? 1 : 0;
}

int check(const Options& o) {
  if (!o.input.empty()) return check_input(o);
  std::printf("%s against the reference (Arb %s), seed %" PRIu64 ", %" PRIu64
              " points a set and format\n",
              kUnderTest.name, arb_version, o.seed, o.count);
  print_header(false);
  bool bad = false;
  for (Set s : o.sets) {
    for (Format f : o.formats) {
      const std::uint64_t blocks = (o.count + nominal_block(s) - 1) / nominal_block(s);
      const Tally t = run_parallel(blocks, o.threads, [&](std::uint64_t b, Tally& tally) {
        std::vector<Point> points;
        generate_block(s, f, o.seed, b, points);
        for (std::size_t k = 0; k < points.size(); ++k) {
          const Point z = points[k];
          if (!kUnderTest.covers(z.x, z.y)) {
            ++tally.skipped;
            continue;
          }
          Detail d;
          const ComplexParts want = cdawson(z.x, z.y, f, &d);
          if (!d.decided) {
            ++tally.undecided;
            continue;
          }
          tally.add(b * 64 + k, z, kUnderTest.evaluate(z.x, z.y, f), want, f);
        }
      });
      print_tally(std::string(set_name(s)), f, t, false);
      std::fflush(stdout);
      bad = bad || t.wrong() || t.undecided;
    }
  }
  return bad ? 1 : 0;
}

int points(const Options& o) {
  if (o.grid > 0) {
    for (int i = 0; i < o.grid; ++i) {
      for (int j = 0; j < o.grid; ++j) {
        const double x = 6.0 * (i + 0.5) / o.grid, y = 6.0 * (j + 0.5) / o.grid;
        std::printf("grid %a %a\n", x, y);
      }
    }
    return 0;
  }
  for (Set s : o.sets) {
    const std::uint64_t blocks = (o.count + nominal_block(s) - 1) / nominal_block(s);
    std::vector<std::vector<Point>> made(blocks);
    std::atomic<std::uint64_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < o.threads; ++t) {
      pool.emplace_back([&] {
        for (std::uint64_t b; (b = next.fetch_add(1)) < blocks;) {
          generate_block(s, kDoubleFormat, o.seed, b, made[b]);
        }
        flint_cleanup();
      });
    }
    for (auto& th : pool) th.join();
    for (const auto& block : made) {
      for (const Point& z : block) {
        std::printf("%s %a %a\n", std::string(set_name(s)).c_str(), z.x, z.y);
      }
    }
  }
  return 0;
}

int values() {
  std::string set;
  double v[2];
  long number = 0;
  while (read_line(std::cin, set, v, 2, number)) {
    const ComplexParts f = kUnderTest.evaluate(v[0], v[1], kDoubleFormat);
    std::printf("%s %a %a %a %a\n", set.c_str(), v[0], v[1], f.re, f.im);
  }
  return 0;
}

int compare(const Options& o) {
  struct Row {
    std::string set;
    Point z;
    ComplexParts got;
  };
  std::vector<Row> rows;
  std::string set;
  double v[4];
  long number = 0;
  while (read_line(std::cin, set, v, 4, number)) rows.push_back({set, {v[0], v[1]}, {v[2], v[3]}});
  std::vector<ComplexParts> want(rows.size());
  std::vector<double> ure(rows.size()), uim(rows.size());
  std::vector<char> decided(rows.size());
  run_parallel(rows.size(), o.threads, [&](std::uint64_t i, Tally&) {
    Detail d;
    want[i] = cdawson(rows[i].z.x, rows[i].z.y, kDoubleFormat, &d);
    decided[i] = d.decided;
    ure[i] = ulps_between(rows[i].got.re, want[i].re, kDoubleFormat);
    uim[i] = ulps_between(rows[i].got.im, want[i].im, kDoubleFormat);
  });
  if (!o.errors.empty()) {
    FILE* out = std::fopen(o.errors.c_str(), "w");
    if (!out) usage(("cannot write " + o.errors).c_str());
    std::fprintf(out, "# x y ulps_re ulps_im (against the correctly rounded parts)\n");
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::fprintf(out, "%.17g %.17g %.6g %.6g\n", rows[i].z.x, rows[i].z.y, ure[i], uim[i]);
    }
    std::fclose(out);
  }
  print_header(o.markdown);
  std::vector<std::string> order;
  for (const auto& r : rows) {
    if (std::find(order.begin(), order.end(), r.set) == order.end()) order.push_back(r.set);
  }
  for (const auto& name : order) {
    Tally t;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].set != name) continue;
      if (!decided[i]) {
        ++t.undecided;
        continue;
      }
      t.add(i, rows[i].z, rows[i].got, want[i], kDoubleFormat);
    }
    print_tally(name, kDoubleFormat, t, o.markdown);
  }
  return 0;
}

// The test table: each set's first blocks for both formats, then the arguments nearest a
// midpoint among `search` candidates a format (200 a part for binary64, 100 for binary32).
int cases(const Options& o) {
  struct Row {
    std::string set;
    Format format;
    Point z;
    ComplexParts d, f;
  };
  std::vector<Row> rows;
  for (Set s : kSets) {
    if (s == Set::midpoint) continue;
    const std::uint64_t blocks = s == Set::zero_re || s == Set::zero_im ? 16
                                 : s == Set::zeros                      ? 16
                                                                        : 8;
    for (Format f : {kDoubleFormat, kFloatFormat}) {
      std::vector<std::vector<Point>> made(blocks);
      run_parallel(blocks, o.threads,
                   [&](std::uint64_t b, Tally&) { generate_block(s, f, o.seed, b, made[b]); });
      for (const auto& block : made) {
        for (const Point& z : block) rows.push_back({std::string(set_name(s)), f, z, {}, {}});
      }
    }
  }
  for (Format f : {kDoubleFormat, kFloatFormat}) {
    std::vector<Point> z(o.search);
    std::vector<Detail> d(o.search);
    run_parallel(o.search, o.threads, [&](std::uint64_t i, Tally&) {
      z[i] = midpoint_candidate(f, o.seed, i);
      cdawson(z[i].x, z[i].y, f, &d[i]);
    });
    const std::size_t keep = f.digits == 24 ? 100 : 200;
    for (int part = 0; part < 2; ++part) {
      std::vector<std::size_t> index(o.search);
      for (std::size_t i = 0; i < index.size(); ++i) index[i] = i;
      auto distance = [&](std::size_t i) {
        return !d[i].decided ? 9.0 : part ? d[i].distance_im : d[i].distance_re;
      };
      std::stable_sort(index.begin(), index.end(),
                       [&](std::size_t a, std::size_t b) { return distance(a) < distance(b); });
      for (std::size_t k = 0; k < std::min(keep, index.size()); ++k) {
        rows.push_back({part ? "midpoint_im" : "midpoint_re", f, z[index[k]], {}, {}});
      }
    }
  }
  std::atomic<bool> undecided{false};
  run_parallel(rows.size(), o.threads, [&](std::uint64_t i, Tally&) {
    Detail a, b;
    rows[i].d = cdawson(rows[i].z.x, rows[i].z.y, kDoubleFormat, &a);
    rows[i].f = cdawson(rows[i].z.x, rows[i].z.y, kFloatFormat, &b);
    if (!a.decided || !b.decided) undecided = true;
  });
  if (undecided) {
    std::fprintf(stderr, "cdawson_check: the reference left a test case undecided\n");
    return 1;
  }
  std::printf(
      "# Dawson's integral of a complex argument, F(z) = exp(-z^2) int_0^z exp(t^2) dt: each part\n"
      "# correctly rounded to nearest in binary64 (re64, im64) and binary32 (re32, im32, the "
      "float\n"
      "# nearest F at the row's x and y), certified by Arb's balls (tools/cdawson_reference.cpp).\n"
      "# Made by: build/verify/cdawson_check cases --search %" PRIu64 " --seed %" PRIu64
      "\n"
      "# Sets (tools/cdawson_points.h): the first blocks of each, made for the row's format\n"
      "# (binary32 rows have float x and y); midpoint_re and midpoint_im: the arguments whose\n"
      "# part lies nearest a midpoint among %" PRIu64
      " candidates a format (200 a part for\n"
      "# binary64, 100 for binary32). Values in C99 hex.\n"
      "# Tools: Arb %s, FLINT %s\n"
      "set,format,x,y,re64,im64,re32,im32\n",
      o.search, o.seed, o.search, arb_version, flint_version);
  for (const Row& r : rows) {
    std::printf("%s,%s,%a,%a,%a,%a,%a,%a\n", r.set.c_str(), format_name(r.format), r.z.x, r.z.y,
                r.d.re, r.d.im, r.f.re, r.f.im);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) usage("no command");
  const std::string command = argv[1];
  const Options o = parse_options(argc, argv);
  if (command == "check") return check(o);
  if (command == "points") return points(o);
  if (command == "values") return values();
  if (command == "compare") return compare(o);
  if (command == "cases") return cases(o);
  usage(("unknown command " + command).c_str());
}
