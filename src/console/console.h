// SPDX-License-Identifier: MIT
// The console front end: a reader of decimal arguments, its messages, and the interactive loop
// that joins it to the library's report (<dawson/report.h>: format_general, write_report).
#pragma once

#include <dawson/dawson.h>
#include <dawson/report.h>

#include <iosfwd>
#include <string>
#include <string_view>

// What one attempt to read an argument found.
enum class ReadStatus { number, not_a_number, end_of_input, input_error };

struct Reading {
  ReadStatus status = ReadStatus::end_of_input;
  double value = 0;      // the nearest double, when status is number
  std::string rejected;  // for not_a_number: the rest of the line from where the number began,
                         // at most `rejected_text_limit` bytes, raw
};

inline constexpr std::size_t rejected_text_limit = 40;

// Skips whitespace, then takes the longest prefix of the form [+-] digits [. digits] [(e|E) [+-]
// digits] (at least one mantissa digit; ".5" and "5." are numbers) and rounds it to the nearest
// double. On text that is not a number, the rest of that line is consumed as well. A stream in the
// bad state (a read that failed) gives input_error.
// Memory stays bounded whatever the length of the number or of the whitespace.
Reading read_argument(std::istream& in);

// The nearest double to ±digits × 10^exponent, where `digits` is a string of decimal digits
// without leading zeros (empty for zero) and `inexact` says that non-zero digits followed the
// ones kept. Infinity beyond the largest double, zero below half the smallest subnormal.
double decimal_to_double(bool negative, std::string_view digits, bool inexact, long long exponent);

// Printable ASCII as it is, every other byte as \xNN: safe to show on a terminal.
std::string printable(std::string_view raw);

// Reads one argument and writes its report to `out`, or the message for rejected text to `err`;
// what was read.
Reading evaluate_next(std::istream& in, std::ostream& out, std::ostream& err);

// Banner, then prompt, read, evaluate and report until the input ends or cannot be read.
void run_console_loop(std::istream& in, std::ostream& out, std::ostream& err);

// The program's whole user interface, on the standard streams, through a line editor where
// standard input and output are terminals (terminal.cpp). False when standard input could not be
// read (a directory, a closed descriptor), so that the program can say it failed.
bool run_console_loop();
