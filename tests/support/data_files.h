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

// The accuracy tool's figures (docs/accuracy.md, build/verify/accuracy): for each evaluator, the
// largest relative error in each range of |x|, in the order of that file's first table (below
// 1e-3, 1e-3 to 1, 1 to 4, 4 to 7.5, 7.5 to 20, beyond 20), as printed (three digits).
struct AccuracyFigures {
  std::vector<std::string> evaluators;
  std::vector<std::vector<double>> largest;  // [evaluator][range]
  double in(const std::string& evaluator, std::size_t range) const {
    for (std::size_t e = 0; e < evaluators.size(); ++e)
      if (evaluators[e] == evaluator) return largest[e].at(range);
    return 0;
  }
  double over_all(const std::string& evaluator) const {
    double worst = 0;
    for (std::size_t r = 0; r < 6; ++r) worst = in(evaluator, r) > worst ? in(evaluator, r) : worst;
    return worst;
  }
};

inline AccuracyFigures read_accuracy(const std::string& path) {
  AccuracyFigures figures;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    if (line.rfind("| dawson_", 0) != 0) continue;
    std::istringstream cells(line.substr(2));
    std::string name, cell;
    std::getline(cells, name, '|');
    std::vector<double> row;
    while (std::getline(cells, cell, '|'))
      if (cell.find_first_not_of(' ') != std::string::npos)
        row.push_back(std::strtod(cell.c_str(), nullptr));
    figures.evaluators.push_back(name.substr(0, name.find(' ')));
    figures.largest.push_back(row);
  }
  return figures;
}
