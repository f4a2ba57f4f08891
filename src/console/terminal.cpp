// SPDX-License-Identifier: MIT
// The program's standard streams. On pipes and files the loop reads and writes them as they are.
// When standard input and standard output are both terminals, and the program was built with a
// line editor (libedit, or GNU readline), each line is read through the editor: cursor keys,
// a history of this run's lines, Ctrl+D on an empty line as the end of the input. The editor only
// supplies the characters of each line, with its line end, to the same reader; the loop writes
// its prompt as always, and the editor is handed what stands on the current screen line so that
// it redraws that line in place.
#include <iostream>

#include "console.h"

#if defined(DAWSON_LINE_EDITOR_LIBEDIT) || defined(DAWSON_LINE_EDITOR_READLINE)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <streambuf>
#include <string>

#if defined(DAWSON_LINE_EDITOR_LIBEDIT)
#include <editline/readline.h>
#else
#include <readline/history.h>
#include <readline/readline.h>
#endif

namespace {

// What the program has written on the terminal's current line since its last line end.
struct ScreenLine {
  std::string text;
  void saw(char c) {
    if (c == '\n' || c == '\r') {
      text.clear();
    } else {
      text.push_back(c);
    }
  }
};

// Passes every character on to `target` unchanged, noting what stands on the current line.
class TrackedOutput : public std::streambuf {
 public:
  TrackedOutput(std::streambuf* target, ScreenLine& screen) : target_(target), screen_(screen) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    screen_.saw(traits_type::to_char_type(c));
    return target_->sputc(traits_type::to_char_type(c));
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) screen_.saw(s[i]);
    return target_->sputn(s, n);
  }
  int sync() override { return target_->pubsync(); }

  std::streambuf* target_;
  ScreenLine& screen_;
};

// The messages: each starts on a line of its own, so when the screen line holds text (a
// prompt), a line end goes to the terminal first.
class MessageOutput : public TrackedOutput {
 public:
  MessageOutput(std::streambuf* target, ScreenLine& screen, std::streambuf* terminal)
      : TrackedOutput(target, screen), terminal_(terminal) {}

 protected:
  int_type overflow(int_type c) override {
    start_message();
    at_line_start_ = traits_type::eq_int_type(c, traits_type::to_int_type('\n'));
    return TrackedOutput::overflow(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    start_message();
    const std::streamsize written = TrackedOutput::xsputn(s, n);
    if (n > 0) at_line_start_ = s[n - 1] == '\n';
    return written;
  }

 private:
  void start_message() {
    if (!at_line_start_ || screen_.text.empty()) return;
    terminal_->sputc('\n');
    terminal_->pubsync();
    screen_.text.clear();
  }

  std::streambuf* terminal_;
  bool at_line_start_ = true;
};

// Characters of the lines the editor reads, each with its line end; the end of the input when
// the editor reports it (Ctrl+D on an empty line).
class EditedInput : public std::streambuf {
 public:
  EditedInput(ScreenLine& screen, std::streambuf* terminal) : screen_(screen), terminal_(terminal) {
    rl_readline_name = "dawson";
    rl_initialize();
    // Tab separates numbers: it is inserted, never a file-name completion.
    rl_inhibit_completion = 1;
    rl_bind_key('\t', rl_insert);
#if defined(DAWSON_LINE_EDITOR_READLINE)
    // Pasted lines are evaluated one by one, as typed ones are.
    rl_variable_bind("enable-bracketed-paste", "off");
#endif
    using_history();  // in memory only: no history file is read or written
  }

 protected:
  int_type underflow() override {
    if (ended_) return traits_type::eof();
    terminal_->pubsync();
    const std::string prompt = screen_.text;  // the prompt, already on the screen
#if defined(DAWSON_LINE_EDITOR_LIBEDIT)
    // libedit writes its prompt itself: from the start of the line, over the same text.
    terminal_->sputc('\r');
    terminal_->pubsync();
#else
    rl_already_prompted = 1;
#endif
    char* line = readline(prompt.c_str());
    screen_.text.clear();
    if (line == nullptr) {
#if defined(DAWSON_LINE_EDITOR_LIBEDIT)
      // libedit shows the Ctrl+D that ended the input as "^D": take it off the screen again.
      terminal_->sputn("\b\b  \b\b", 6);
#endif
      ended_ = true;
      return traits_type::eof();
    }
    current_ = line;
    std::free(line);
    if (!current_.empty() && current_ != previous_) {
      add_history(current_.c_str());
      previous_ = current_;
    }
    current_ += '\n';
    setg(current_.data(), current_.data(), current_.data() + current_.size());
    return traits_type::to_int_type(current_[0]);
  }

 private:
  ScreenLine& screen_;
  std::streambuf* terminal_;
  std::string current_, previous_;
  bool ended_ = false;
};

bool run_with_line_editor() {
  ScreenLine screen;
  TrackedOutput out_buffer(std::cout.rdbuf(), screen);
  std::ostream out(&out_buffer);
  EditedInput in_buffer(screen, &out_buffer);
  std::istream in(&in_buffer);
  in.tie(&out);
  if (isatty(STDERR_FILENO)) {
    MessageOutput err_buffer(std::cerr.rdbuf(), screen, &out_buffer);
    std::ostream err(&err_buffer);
    run_console_loop(in, out, err);
  } else {
    run_console_loop(in, out, std::cerr);
  }
  return !in.bad();
}

}  // namespace
#endif

bool run_console_loop() {
  // The standard streams get buffers of their own (whole-buffer reads and writes); cin stays tied
  // to cout, so every prompt is delivered before the program waits.
  std::ios::sync_with_stdio(false);
#if defined(DAWSON_LINE_EDITOR_LIBEDIT) || defined(DAWSON_LINE_EDITOR_READLINE)
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return run_with_line_editor();
#endif
  run_console_loop(std::cin, std::cout, std::cerr);
  return !std::cin.bad();
}
