// SPDX-License-Identifier: MIT
#include <cstdlib>

#include "console.h"

// Runs the console until input ends; unreadable input, not rejected text, gives a failing exit
// status.
int main() { return run_console_loop() ? EXIT_SUCCESS : EXIT_FAILURE; }
