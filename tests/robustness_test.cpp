// SPDX-License-Identifier: MIT
// Hostile input and stream faults on the real program: bounded memory on endless numbers and
// blanks, clean output on random bytes, and no crash or hang on closed, full or broken streams.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "output_check.h"
#include "process.h"

namespace {

using namespace std::chrono_literals;

// A temporary file, removed when the test is done.
struct TempFile {
  std::string path;
  TempFile() {
    char name[] = "/tmp/dawson-test-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path = name;
  }
  ~TempFile() { std::remove(path.c_str()); }
  int open_read() const { return ::open(path.c_str(), O_RDONLY); }
  int open_write() const { return ::open(path.c_str(), O_WRONLY | O_TRUNC); }
  std::string contents() const {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
};

// Writes `pieces` copies of `piece` (in large blocks) after `head` and before `tail`.
void write_file(const TempFile& file, const std::string& head, char piece, std::size_t pieces,
                const std::string& tail) {
  std::ofstream f(file.path, std::ios::binary);
  f << head;
  const std::string block(1 << 20, piece);
  for (std::size_t left = pieces; left > 0;) {
    const std::size_t n = std::min(left, block.size());
    f.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
  f << tail;
}

struct Outcome {
  process::Ending ending;
  std::string out, err;
};

// Runs the program with standard input from `input` and both outputs to files.
Outcome run_on_file(const TempFile& input) {
  TempFile out, err;
  const int in_fd = input.open_read(), out_fd = out.open_write(), err_fd = err.open_write();
  const process::Child child =
      process::start({process::Stream::descriptor, in_fd}, {process::Stream::descriptor, out_fd},
                     {process::Stream::descriptor, err_fd});
  const process::Ending ending = process::wait(child, 300s);
  for (const int fd : {in_fd, out_fd, err_fd}) close(fd);
  return {ending, out.contents(), err.contents()};
}

Outcome run_on_text(const std::string& text) {
  TempFile input;
  std::ofstream(input.path, std::ios::binary) << text;
  return run_on_file(input);
}

// Peak resident size is only meaningful without the sanitizers' shadow memory and quarantine.
bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

constexpr long memory_limit_kib = 16 * 1024;
constexpr std::size_t huge = 200'000'000;

TEST(Memory, NumberOfTwoHundredMillionDigits) {
  if (sanitized()) GTEST_SKIP() << "peak memory is measured on the unsanitized build";
  TempFile input;
  write_file(input, "0.", '1', huge, "\n");
  const Outcome run = run_on_file(input);
  EXPECT_TRUE(run.ending.exited && run.ending.status == 0);
  EXPECT_LT(run.ending.peak_rss_kib, memory_limit_kib);
  // 0.111… rounds to the double nearest 1/9, as 25 ones do.
  EXPECT_EQ(run.out, run_on_text("0.1111111111111111111111111\n").out);
}

TEST(Memory, LineOfTwoHundredMillionBlanks) {
  if (sanitized()) GTEST_SKIP() << "peak memory is measured on the unsanitized build";
  TempFile input;
  write_file(input, "", ' ', huge, "1\n");
  const Outcome run = run_on_file(input);
  EXPECT_TRUE(run.ending.exited && run.ending.status == 0);
  EXPECT_LT(run.ending.peak_rss_kib, memory_limit_kib);
  EXPECT_EQ(run.out, run_on_text("1\n").out);
}

TEST(Memory, OneHundredMillionRandomBytes) {
  if (sanitized()) GTEST_SKIP() << "peak memory is measured on the unsanitized build";
  TempFile input;
  {
    std::ofstream f(input.path, std::ios::binary);
    std::mt19937_64 random(4);  // fixed seed: the same bytes every run
    std::string block(1 << 20, '\0');
    for (int i = 0; i < 100'000'000 / (1 << 20) + 1; ++i) {
      for (char& c : block) c = static_cast<char>(random() & 0xFF);
      f.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  const Outcome run = run_on_file(input);
  EXPECT_TRUE(run.ending.exited && run.ending.status == 0);
  EXPECT_LT(run.ending.peak_rss_kib, memory_limit_kib);
  EXPECT_EQ(output_check::check_stdout(run.out), "");
  EXPECT_EQ(output_check::check_stderr(run.err), "");
}

TEST(HostileInput, RandomBytesGiveOnlyBannerPromptsReportsAndMessages) {
  for (const unsigned seed : {1u, 2u, 3u}) {
    std::mt19937 random(seed);
    std::string text(200'000, '\0');
    // Bytes of every value, with digits, signs, points, exponents and line ends made common.
    const std::string common = "0123456789+-.eE \n\t";
    for (char& c : text) {
      const auto r = static_cast<unsigned>(random());
      c = (r & 1) ? common[(r >> 1) % common.size()] : static_cast<char>((r >> 8) & 0xFF);
    }
    const Outcome run = run_on_text(text);
    EXPECT_TRUE(run.ending.exited && run.ending.status == 0) << "seed " << seed;
    std::vector<output_check::Report> reports;
    EXPECT_EQ(output_check::check_stdout(run.out, &reports), "") << "seed " << seed;
    EXPECT_GT(reports.size(), 1000u) << "seed " << seed;
    std::size_t messages = 0;
    EXPECT_EQ(output_check::check_stderr(run.err, &messages), "") << "seed " << seed;
    EXPECT_GT(messages, 100u) << "seed " << seed;
  }
}

// Fault on a standard stream, and what the program must do about it.
TEST(StreamFaults, StandardOutputClosedOrFull) {
  for (const bool full : {false, true}) {
    const int out_fd = full ? open("/dev/full", O_WRONLY) : -1;
    TempFile input, err;
    std::ofstream(input.path) << "1 2\nabc\n3\n";
    const int in_fd = input.open_read(), err_fd = err.open_write();
    const process::Child child =
        process::start({process::Stream::descriptor, in_fd},
                       full ? process::Stream{process::Stream::descriptor, out_fd}
                            : process::Stream{process::Stream::closed},
                       {process::Stream::descriptor, err_fd});
    const process::Ending ending = process::wait(child, 30s);
    // Writes are dropped; reading and evaluating go on to the end of the input.
    EXPECT_FALSE(ending.hung);
    EXPECT_TRUE(ending.exited && ending.status == 0) << (full ? "/dev/full" : "closed");
    EXPECT_EQ(err.contents(), "dawson: not a number: \"abc\"\n");
    for (const int fd : {in_fd, err_fd, out_fd})
      if (fd >= 0) close(fd);
  }
}

TEST(StreamFaults, BrokenPipeEndsTheProgramByItsSignal) {
  process::Child child = process::start();
  process::close_fd(child.out);  // nobody reads the output
  const std::string numbers = "1 2 3\n";
  for (int i = 0; i < 1000 && write(child.in, numbers.data(), numbers.size()) > 0; ++i) {
  }
  process::close_fd(child.in);
  const process::Ending ending = process::wait(child, 30s);
  EXPECT_FALSE(ending.hung);
  EXPECT_FALSE(ending.exited);
  EXPECT_EQ(ending.signal, SIGPIPE);
  process::close_fd(child.err);
}

TEST(StreamFaults, StandardInputClosedOrADirectory) {
  for (const bool directory : {false, true}) {
    const int in_fd = directory ? open("/", O_RDONLY | O_DIRECTORY) : -1;
    process::Child child =
        process::start(directory ? process::Stream{process::Stream::descriptor, in_fd}
                                 : process::Stream{process::Stream::closed});
    const std::string out = process::read_for(child.out, 1 << 16, 10s);
    const std::string err = process::read_for(child.err, 1 << 16, 10s);
    const process::Ending ending = process::wait(child, 30s);
    // The input cannot be read: the program says so and fails, after a normal end of the line.
    EXPECT_FALSE(ending.hung);
    EXPECT_TRUE(ending.exited && ending.status == 1) << (directory ? "directory" : "closed");
    EXPECT_EQ(out, output_check::banner + output_check::prompt + "\n");
    EXPECT_EQ(err, "dawson: cannot read standard input\n");
    if (in_fd >= 0) close(in_fd);
    process::close_fd(child.out);
    process::close_fd(child.err);
  }
}

}  // namespace
