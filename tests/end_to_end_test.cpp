// The real program through pipes: what it delivers before any input arrives, and whole sessions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

extern char** environ;

namespace {

const std::string banner_and_prompt =
    "\nDawson integral brought to you by courtesy of"
    "\nQuorvane, https://quorvane.example"
    "\nSee https://doi.org/10.1090/S0025-5718-1974-0371020-3\n"
    "\nFirst line reports the exact Dawson integral value,\ncomputed via McCabe's continued "
    "fraction algorithm\nand precise to the full 17 digits shown\n"
    "\nThe following lines (shown with 6 significant digits)\nare the rational aproximations to "
    "various orders,\nstarting with the best one (max 10 ppm rel.error)\n"
    "\nArgument x: ";

// A running program with pipes on its three standard streams.
struct Child {
  pid_t pid = -1;
  int in = -1, out = -1, err = -1;
};

Child start() {
  int in[2], out[2], err[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  for (const int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
    posix_spawn_file_actions_addclose(&actions, fd);
  char program[] = DAWSON_PROGRAM;
  char* argv[] = {program, nullptr};
  Child child;
  EXPECT_EQ(posix_spawn(&child.pid, program, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  child.in = in[1];
  child.out = out[0];
  child.err = err[0];
  return child;
}

// Reads from fd until `wanted` bytes have come, the pipe closes, or nothing comes for `quiet`.
std::string read_for(int fd, std::size_t wanted, std::chrono::milliseconds quiet) {
  std::string text;
  char buffer[4096];
  while (text.size() < wanted) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(quiet.count())) <= 0) break;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

int finish(Child& child) {
  close(child.in);
  int status = 0;
  waitpid(child.pid, &status, 0);
  close(child.out);
  close(child.err);
  return status;
}

using namespace std::chrono_literals;

TEST(Program, DeliversBannerAndPromptBeforeAnyInputArrives) {
  Child child = start();
  const std::string first = read_for(child.out, banner_and_prompt.size(), 10s);
  EXPECT_EQ(first, banner_and_prompt);
  // Nothing more until a number comes.
  EXPECT_EQ(read_for(child.out, 1, 200ms), "");

  ASSERT_EQ(write(child.in, "1\n", 2), 2);
  const std::string expected_report =
      "F(x) = 0.53807950691276842\nApproximations:\nF5(x)= 0.538081\nF4(x)= 0.538033\n"
      "F3(x)= 0.537949\nF2(x)= 0.54068\nF1(x)= 0.535997\n\nArgument x: ";
  EXPECT_EQ(read_for(child.out, expected_report.size(), 10s), expected_report);

  // A bad token: one line on standard error, a fresh prompt, nothing else.
  ASSERT_EQ(write(child.in, "what?\n", 6), 6);
  EXPECT_EQ(read_for(child.out, 13, 10s), "\nArgument x: ");
  const std::string message = "dawson: not a number: \"what?\"\n";
  EXPECT_EQ(read_for(child.err, message.size(), 10s), message);

  const int status = finish(child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Program, EndOfInputEndsTheLineAndExitsNormally) {
  Child child = start();
  ASSERT_EQ(write(child.in, "0 \n\n 1e309\n", 11), 11);
  close(child.in);
  child.in = -1;
  const std::string all = read_for(child.out, 1 << 20, 10s);
  const std::string zero_report =
      "F(x) = 0\nApproximations:\nF5(x)= 0\nF4(x)= 0\nF3(x)= 0\nF2(x)= 0\nF1(x)= 0\n";
  EXPECT_EQ(all,
            banner_and_prompt + zero_report + "\nArgument x: " + zero_report + "\nArgument x: \n");
  int status = 0;
  waitpid(child.pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_for(child.err, 1, 100ms), "");
  close(child.out);
  close(child.err);
}

}  // namespace
