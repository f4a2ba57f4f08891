// SPDX-License-Identifier: MIT
// The program's standard streams under node (the WebAssembly build), in place of terminal.cpp.
// There the C library hands node every piece of a buffered write apart (a line's text, its line
// end, empty pieces), and its standard input takes a failing read (a directory) for the end of
// the input. These buffers deliver each flushed stretch of output, a line, with one write, and
// turn a failing read into the input stream's bad state, as the native library does.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ios>
#include <iostream>
#include <streambuf>

#include "console.h"

namespace {

// Writes what was buffered at each flush (every line end of a report, every read) at once. A
// failed write drops the text and puts the stream in its bad state, as a file's would be.
class DescriptorOutput : public std::streambuf {
 public:
  explicit DescriptorOutput(int descriptor) : descriptor_(descriptor) { reset(); }
  DescriptorOutput(const DescriptorOutput&) = delete;
  DescriptorOutput& operator=(const DescriptorOutput&) = delete;
  ~DescriptorOutput() override { deliver(); }

 protected:
  int_type overflow(int_type c) override {
    if (!deliver()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return deliver() ? 0 : -1; }

 private:
  bool deliver() {
    const char* text = pbase();
    auto left = static_cast<std::size_t>(pptr() - pbase());
    bool written = true;
    while (left > 0) {
      const ssize_t n = ::write(descriptor_, text, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        written = false;
        break;
      }
      text += n;
      left -= static_cast<std::size_t>(n);
    }
    reset();
    return written;
  }
  void reset() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

  int descriptor_;
  std::array<char, 4096> buffer_{};
};

// Reads the descriptor in large pieces; a failing read throws, which the stream's input
// functions turn into its bad state.
class DescriptorInput : public std::streambuf {
 public:
  explicit DescriptorInput(int descriptor) : descriptor_(descriptor) {}

 protected:
  int_type underflow() override {
    for (;;) {
      const ssize_t n = ::read(descriptor_, buffer_.data(), buffer_.size());
      if (n > 0) {
        setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
        return traits_type::to_int_type(buffer_[0]);
      }
      if (n == 0) return traits_type::eof();
      if (errno != EINTR) throw std::ios_base::failure("cannot read standard input");
    }
  }

 private:
  int descriptor_;
  std::array<char, 65536> buffer_{};
};

}  // namespace

bool run_console_loop() {
  DescriptorOutput out_buffer(STDOUT_FILENO), err_buffer(STDERR_FILENO);
  DescriptorInput in_buffer(STDIN_FILENO);
  std::ostream out(&out_buffer), err(&err_buffer);
  std::istream in(&in_buffer);
  in.tie(&out);  // every prompt is delivered before the program waits
  run_console_loop(in, out, err);
  return !in.bad();
}
