// SPDX-License-Identifier: MIT
// Readers of the committed data files: true values (tests/data/truth.csv) and expected bits
// (tests/data/expected.csv). Lines starting with '#' say how a file was made and are skipped.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct TruePoint {
  double x;
  long double F;    // the 40-digit value, rounded once to long double
  std::string F17;  // the correctly rounded 17 digits, "d.dddddddddddddddde±X"
};

struct ExpectedRow {
  double x;
  int last_index;  // index of the last convergent of the continued fraction
  long double cf;  // exact: written as a hex float
  double f[6];     // f[1] … f[5]
  std::string line;
};

inline std::vector<std::string> data_lines(const std::string& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

inline std::vector<TruePoint> read_truth(const std::string& path) {
  std::vector<TruePoint> points;
  for (const auto& line : data_lines(path)) {
    std::istringstream fields(line);
    std::string x, F, F17;
    fields >> x >> F >> F17;
    points.push_back({std::strtod(x.c_str(), nullptr), std::strtold(F.c_str(), nullptr), F17});
  }
  return points;
}

inline std::vector<ExpectedRow> read_expected(const std::string& path) {
  std::vector<ExpectedRow> rows;
  for (const auto& line : data_lines(path)) {
    std::istringstream fields(line);
    std::string x, cf, f[6];
    ExpectedRow row{};
    fields >> x >> row.last_index >> cf >> f[1] >> f[2] >> f[3] >> f[4] >> f[5];
    row.x = std::strtod(x.c_str(), nullptr);
    row.cf = std::strtold(cf.c_str(), nullptr);
    for (int n = 1; n <= 5; ++n) row.f[n] = std::strtod(f[n].c_str(), nullptr);
    row.line = line;
    rows.push_back(row);
  }
  return rows;
}
