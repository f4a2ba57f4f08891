// SPDX-License-Identifier: MIT
// The real program through pipes: what it delivers before any input arrives, and whole sessions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "output_check.h"
#include "process.h"

namespace {

using namespace std::chrono_literals;

const std::string banner_and_prompt = output_check::banner + output_check::prompt;

TEST(Program, DeliversBannerAndPromptBeforeAnyInputArrives) {
  process::Child child = process::start();
  EXPECT_EQ(process::read_for(child.out, banner_and_prompt.size(), 10s), banner_and_prompt);
  // Nothing more until a number comes.
  EXPECT_EQ(process::read_for(child.out, 1, 200ms), "");

  ASSERT_EQ(write(child.in, "1\n", 2), 2);
  // Reference digits: the true F(1) rounded to 17 digits; approximations: an independent
  // evaluation in Python's double arithmetic.
  const std::string expected_report =
      "F(x) = 0.53807950691276842\nApproximations:\nF5(x)= 0.538081\nF4(x)= 0.538033\n"
      "F3(x)= 0.537949\nF2(x)= 0.54068\nF1(x)= 0.535997\n\nArgument x: ";
  EXPECT_EQ(process::read_for(child.out, expected_report.size(), 10s), expected_report);

  // A bad token: one line on standard error, a fresh prompt, nothing else.
  ASSERT_EQ(write(child.in, "what?\n", 6), 6);
  EXPECT_EQ(process::read_for(child.out, 13, 10s), "\nArgument x: ");
  const std::string message = "dawson: not a number: \"what?\"\n";
  EXPECT_EQ(process::read_for(child.err, message.size(), 10s), message);

  process::close_fd(child.in);
  const process::Ending ending = process::wait(child);
  EXPECT_TRUE(ending.exited);
  EXPECT_EQ(ending.status, 0);
  process::close_fd(child.out);
  process::close_fd(child.err);
}

TEST(Program, EndOfInputEndsTheLineAndExitsNormally) {
  process::Child child = process::start();
  ASSERT_EQ(write(child.in, "0 \n\n 1e309\n", 11), 11);
  process::close_fd(child.in);
  const std::string all = process::read_for(child.out, 1 << 20, 10s);
  const std::string zero_report =
      "F(x) = 0\nApproximations:\nF5(x)= 0\nF4(x)= 0\nF3(x)= 0\nF2(x)= 0\nF1(x)= 0\n";
  EXPECT_EQ(all,
            banner_and_prompt + zero_report + "\nArgument x: " + zero_report + "\nArgument x: \n");
  const process::Ending ending = process::wait(child);
  EXPECT_TRUE(ending.exited);
  EXPECT_EQ(ending.status, 0);
  EXPECT_EQ(process::read_for(child.err, 1, 100ms), "");
  process::close_fd(child.out);
  process::close_fd(child.err);
}

}  // namespace
