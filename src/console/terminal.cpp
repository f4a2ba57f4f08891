// SPDX-License-Identifier: MIT
// The program's standard streams. On pipes and files the loop reads and writes them as they are.
// When standard input and standard output are both terminals, and the program was built with a
// line editor (libedit, or GNU readline), each line is read through the editor: cursor keys,
// a history of this run's lines, Ctrl+D on an empty line as the end of the input. The editor only
// supplies the bytes of each line, with its line end, to the same reader, exactly as they were
// typed or pasted; the loop writes its prompt as always, and the editor is handed what stands on
// the current screen line so that it redraws that line in place.
#include <cstdio>  // FILE, which readline.h uses without including it
#include <iostream>

#include "console.h"

#if defined(DAWSON_LINE_EDITOR_LIBEDIT)
#include <histedit.h>
#define DAWSON_EDITLINE 1
#elif defined(DAWSON_LINE_EDITOR_READLINE)
#include <readline/readline.h>
// Only GNU readline defines its version macros. Where <readline/readline.h> is libedit's own
// header (macOS), its emulation of readline would show the prompt twice and lose bytes: the
// program speaks to libedit directly, as where libedit was chosen.
#if defined(RL_VERSION_MAJOR)
#include <readline/history.h>
#define DAWSON_GNU_READLINE 1
#else
#include <histedit.h>
#define DAWSON_EDITLINE 1
#endif
#endif

#if defined(DAWSON_EDITLINE) || defined(DAWSON_GNU_READLINE)
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <deque>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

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

// A line of blanks is as empty as an empty one: nothing to recall.
bool blank(std::string_view line) {
  return line.find_first_not_of(" \t\v\f\r\n") == std::string_view::npos;
}

// The lines kept for recall; the oldest go first beyond this many.
constexpr std::size_t history_limit = 1000;

#if defined(DAWSON_GNU_READLINE)

// Readline's switch to one byte, one character, whatever the locale. It is not in the public
// headers, but exported and unchanged since readline 4.3.
extern "C" int rl_byte_oriented;

// In a multibyte locale readline drops a byte that does not begin a valid sequence (1, then é
// from a Latin-1 terminal, then 2 reads as 12). So each sequence is read whole and checked first;
// when it is not valid in the locale the rest of the line is read byte for byte, every byte kept.
std::deque<int> queued_bytes;

int next_checked_byte(std::FILE* stream) {
  if (!queued_bytes.empty()) {
    const int c = queued_bytes.front();
    queued_bytes.pop_front();
    return c;
  }
  const int c = rl_getc(stream);
  if (c < 0x80 || MB_CUR_MAX == 1 || rl_byte_oriented) return c;
  std::string sequence(1, static_cast<char>(c));
  for (;;) {
    std::mbstate_t state{};
    wchar_t w = 0;
    const std::size_t result = std::mbrtowc(&w, sequence.data(), sequence.size(), &state);
    if (result == static_cast<std::size_t>(-1)) rl_byte_oriented = 1;
    if (result != static_cast<std::size_t>(-2)) break;
    const int next = rl_getc(stream);
    if (next < 0) {  // the end of the input or an error, handed on after the bytes
      rl_byte_oriented = 1;
      queued_bytes.push_back(next);
      break;
    }
    sequence += static_cast<char>(next);
  }
  for (std::size_t i = 1; i < sequence.size(); ++i) {
    queued_bytes.push_back(static_cast<unsigned char>(sequence[i]));
  }
  return c;
}

class LineEditor {
 public:
  explicit LineEditor(std::streambuf* terminal) : terminal_(terminal) {
    rl_readline_name = "dawson";
    rl_initialize();
    // Tab separates numbers: it is inserted, never a file-name completion.
    rl_inhibit_completion = 1;
    rl_bind_key('\t', rl_insert);
    // Pasted lines are evaluated one by one, as typed ones are.
    rl_variable_bind("enable-bracketed-paste", "off");
    // Every byte is text. In the C locale readline's defaults strip the eighth bit or turn a
    // byte from 0x80 on into Meta and a key, which runs a command instead of inserting it.
    rl_variable_bind("input-meta", "on");
    rl_variable_bind("convert-meta", "off");
    rl_variable_bind("output-meta", "on");
    rl_getc_function = next_checked_byte;
    using_history();  // in memory only: no history file is read or written
    stifle_history(static_cast<int>(history_limit));
  }

  // The prompt is already on the screen.
  std::optional<std::string> read_line(const std::string& prompt) {
    terminal_->pubsync();
    rl_byte_oriented = 0;
    rl_already_prompted = 1;
    char* line = readline(prompt.c_str());
    if (line == nullptr) return std::nullopt;
    std::string text(line);
    std::free(line);
    return text;
  }

  void remember(const std::string& line) { add_history(line.c_str()); }

 private:
  std::streambuf* terminal_;
};

#else  // libedit

// libedit decodes the terminal's bytes in the locale and drops what does not decode: in the C
// locale every byte from 0x80 on, in UTF-8 every byte outside a valid sequence. So the bytes are
// decoded here, as UTF-8 whatever the locale, and each byte outside a valid sequence becomes one
// of the code points U+DC80 to U+DCFF, which no valid sequence gives; the line is encoded back
// to exactly the bytes that came.
constexpr wchar_t escaped_byte = 0xDC00;

void append_utf8(std::string& out, char32_t c) {
  if (c >= 0xDC80 && c <= 0xDCFF) {
    out += static_cast<char>(c & 0xFF);
  } else if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string encode(std::wstring_view line) {
  std::string out;
  for (const wchar_t c : line) append_utf8(out, static_cast<char32_t>(c));
  return out;
}

// Window changes and continuing after a stop, noted for the editor's reading of a key.
volatile sig_atomic_t window_changed = 0;
volatile sig_atomic_t continued = 0;

extern "C" void note_signal(int signal) {
  if (signal == SIGWINCH) {
    window_changed = 1;
  } else {
    continued = 1;
  }
}

int terminal_columns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col;
  return 80;
}

class LineEditor {
 public:
  explicit LineEditor(std::streambuf* terminal) : terminal_(terminal) {
    // Where the terminal type is unknown libedit says so on every start and falls back to a
    // dumb terminal; the fallback is kept, the message is not.
    std::FILE* quiet = std::fopen("/dev/null", "w");
    editor_ = el_init("dawson", stdin, stdout, quiet != nullptr ? quiet : stderr);
    if (editor_ == nullptr) {
      if (quiet != nullptr) std::fclose(quiet);
      return;
    }
    el_set(editor_, EL_SETFP, 2, stderr);
    if (quiet != nullptr) std::fclose(quiet);
    el_set(editor_, EL_CLIENTDATA, this);
    el_set(editor_, EL_EDITOR, "emacs");
    el_set(editor_, EL_SIGNAL, 1);  // the terminal restored on Ctrl+C and Ctrl+Z
    el_wset(editor_, EL_PROMPT, &prompt_of);
    el_source(editor_, nullptr);  // the user's own settings ($EDITRC or ~/.editrc)
    el_set(editor_, EL_GETCFN, &read_character);
    // Tab separates numbers.
    el_set(editor_, EL_BIND, "^I", "ed-insert", nullptr);
    // The characters U+0080 to U+00FF fall on the keys libedit binds to Meta commands (é is
    // Meta-i): they are text.
    for (wchar_t c = 0x80; c <= 0xFF; ++c) {
      const wchar_t key[] = {c, 0};
      el_wset(editor_, EL_BIND, key, L"ed-insert", nullptr);
    }
    // libedit's own recall, on Down from the line being typed, puts a stale copy in its place
    // and loses what was typed: the lines are recalled here.
    // (Named in wide strings: libedit keeps the names as given, where it would keep and never
    // free a wide copy of narrow ones.)
    el_wset(editor_, EL_ADDFN, L"dawson-previous", L"Recall the line before", &previous_line);
    el_wset(editor_, EL_ADDFN, L"dawson-next", L"Recall the line after", &next_line);
    for (const char* key : {"^P", "\\e[A", "\\eOA"}) {
      el_set(editor_, EL_BIND, key, "dawson-previous", nullptr);
    }
    for (const char* key : {"^N", "\\e[B", "\\eOB"}) {
      el_set(editor_, EL_BIND, key, "dawson-next", nullptr);
    }
    // The arrow keys as the terminal type describes them; k and j in vi's command mode.
    el_set(editor_, EL_BIND, "-k", "up", "dawson-previous", nullptr);
    el_set(editor_, EL_BIND, "-k", "down", "dawson-next", nullptr);
    el_set(editor_, EL_BIND, "-a", "k", "dawson-previous", nullptr);
    el_set(editor_, EL_BIND, "-a", "j", "dawson-next", nullptr);
  }

  ~LineEditor() {
    if (editor_ != nullptr) el_end(editor_);
  }

  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  bool usable() const { return editor_ != nullptr; }

  std::optional<std::string> read_line(const std::string& prompt) {
    // libedit writes its prompt itself and ignores a line end in it: it is handed the text of
    // the current screen line and draws it from the start of the line, over the same text.
    prompt_.assign(prompt.begin(), prompt.end());
    terminal_->sputc('\r');
    terminal_->pubsync();
    columns_ = terminal_columns();
    raw_modes_known_ = false;
    window_changed = 0;
    continued = 0;
    recalled_ = 0;
    // Only while a line is read: elsewhere a write interrupted by the signal could be cut short.
    struct sigaction previous_winch = {};
    struct sigaction previous_cont = {};
    install(SIGWINCH, previous_winch);
    install(SIGCONT, previous_cont);
    int count = 0;
    const wchar_t* line = el_wgets(editor_, &count);
    sigaction(SIGWINCH, &previous_winch, nullptr);
    sigaction(SIGCONT, &previous_cont, nullptr);
    if (line == nullptr || count <= 0) {
      // libedit shows the Ctrl+D that ended the input as "^D": take it off the screen again.
      if (count == 0) terminal_->sputn("\b\b  \b\b", 6);
      terminal_->pubsync();
      return std::nullopt;
    }
    std::wstring_view text(line, static_cast<std::size_t>(count));
    if (!text.empty() && text.back() == L'\n') text.remove_suffix(1);
    last_.assign(text);
    return encode(text);
  }

  // The line last read, as libedit holds it.
  void remember(const std::string&) {
    history_.push_back(last_);
    if (history_.size() > history_limit) history_.pop_front();
  }

 private:
  static LineEditor& of(EditLine* editor) {
    void* self = nullptr;
    el_get(editor, EL_CLIENTDATA, &self);
    return *static_cast<LineEditor*>(self);
  }

  static wchar_t* prompt_of(EditLine* editor) { return of(editor).prompt_.data(); }

  static void install(int signal, struct sigaction& previous) {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a waiting read returns, and the editor redraws
    sigaction(signal, &action, &previous);
  }

  // One character for libedit: 1, or 0 at the end of the input, or -1 on an error.
  static int read_character(EditLine* editor, wchar_t* c) { return of(editor).next_character(*c); }

  int next_character(wchar_t& c) {
    const int lead = next_byte();
    if (lead < 0) return lead == end_of_input ? 0 : -1;
    c = static_cast<wchar_t>(lead);
    if (lead < 0x80) return 1;
    int length = 0;
    char32_t value = 0, least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, value = static_cast<char32_t>(lead & 0x1F), least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, value = static_cast<char32_t>(lead & 0x0F), least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, value = static_cast<char32_t>(lead & 0x07), least = 0x10000;
    }
    std::array<int, 3> tail{};
    int taken = 0;
    bool valid = length > 0;
    while (valid && taken + 1 < length) {
      const int b = next_byte();
      if (b < 0) {
        valid = false;
        break;
      }
      tail[static_cast<std::size_t>(taken++)] = b;
      if ((b & 0xC0) != 0x80) {
        valid = false;
      } else {
        value = value << 6 | static_cast<char32_t>(b & 0x3F);
      }
    }
    if (valid && value >= least && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
      c = static_cast<wchar_t>(value);
      return 1;
    }
    // The lead byte stands alone; the bytes after it are read again, each on its own.
    for (int i = taken - 1; i >= 0; --i) pending_.push_front(tail[static_cast<std::size_t>(i)]);
    c = static_cast<wchar_t>(escaped_byte | lead);
    return 1;
  }

  static constexpr int end_of_input = -1, read_error = -2;

  int next_byte() {
    if (!pending_.empty()) {
      const int b = pending_.front();
      pending_.pop_front();
      return b;
    }
    if (!raw_modes_known_) raw_modes_known_ = tcgetattr(STDIN_FILENO, &raw_modes_) == 0;
    for (;;) {
      unsigned char b = 0;
      const ssize_t n = ::read(STDIN_FILENO, &b, 1);
      if (n == 1) return b;
      if (n == 0) return end_of_input;
      if (errno != EINTR) return read_error;
      after_signal();
    }
  }

  void after_signal() {
    if (continued) {
      continued = 0;
      // libedit restores its terminal modes after the first stop of a line only.
      if (raw_modes_known_) tcsetattr(STDIN_FILENO, TCSADRAIN, &raw_modes_);
      el_set(editor_, EL_REFRESH);
    }
    if (window_changed) {
      window_changed = 0;
      redraw_after_resize();
    }
  }

  // After a resize libedit takes the cursor to be at the start of the edited text and draws
  // from there; it is wherever the user left it, on a later screen line when the line wraps, and
  // the text lands mid-line. So the cursor is taken back to the start of the prompt's line, as
  // it stood in the old width, and the text below is cleared before libedit draws it again.
  void redraw_after_resize() {
    const LineInfoW* line = el_wline(editor_);
    std::wstring before(prompt_);
    before.append(line->buffer, line->cursor);
    const int rows = row_of_end(before, columns_);
    std::fputc('\r', stdout);
    for (int i = 0; i < rows; ++i) el_set(editor_, EL_ECHOTC, "-s", "up", nullptr);
    el_set(editor_, EL_ECHOTC, "-s", "cd", nullptr);
    columns_ = terminal_columns();
    el_resize(editor_);
    el_set(editor_, EL_REFRESH);
  }

  // The screen line, counted from the first, on which text drawn by libedit from the start of a
  // line at this width ends: control characters shown as ^X, tabs to the next multiple of 8,
  // characters not printable in the locale as \U+XXXX.
  static int row_of_end(std::wstring_view text, int columns) {
    int row = 0, column = 0;
    auto advance = [&](int width) {
      if (width > 1 && column + width > columns) {
        column = 0;
        ++row;
      }
      column += width;
      if (column >= columns) {
        column = 0;
        ++row;
      }
    };
    for (const wchar_t c : text) {
      const auto wide = static_cast<wint_t>(c);
      if (c == L'\t') {
        do advance(1);
        while (column % 8 != 0);
      } else if (c < 0x100 && std::iswcntrl(wide)) {
        advance(2);
      } else if (std::iswprint(wide)) {
        advance(std::max(0, wcwidth(c)));
      } else {
        advance(c > 0xFFFF ? 8 : 7);
      }
    }
    return row;
  }

  static unsigned char previous_line(EditLine* editor, int) { return of(editor).recall(+1); }
  static unsigned char next_line(EditLine* editor, int) { return of(editor).recall(-1); }

  // Steps `step` lines back in the history (forward for −1); 0 is the line being typed, kept
  // aside while older lines are shown.
  unsigned char recall(int step) {
    const std::size_t target = recalled_ + static_cast<std::size_t>(step);
    if ((step < 0 && recalled_ == 0) || (step > 0 && recalled_ == history_.size())) {
      return CC_REFRESH_BEEP;
    }
    const LineInfoW* line = el_wline(editor_);
    if (recalled_ == 0) typed_.assign(line->buffer, line->lastchar);
    const std::wstring& text = target == 0 ? typed_ : history_[history_.size() - target];
    el_cursor(editor_, static_cast<int>(line->lastchar - line->cursor));
    el_wdeletestr(editor_, static_cast<int>(line->lastchar - line->buffer));
    if (!text.empty()) el_winsertstr(editor_, text.c_str());
    recalled_ = target;
    return CC_REFRESH;
  }

  std::streambuf* terminal_;
  EditLine* editor_ = nullptr;
  std::wstring prompt_;
  std::deque<int> pending_;
  termios raw_modes_{};
  bool raw_modes_known_ = false;
  int columns_ = 80;
  std::deque<std::wstring> history_;
  std::wstring typed_, last_;
  std::size_t recalled_ = 0;
};

#endif

// Characters of the lines the editor reads, each with its line end; the end of the input when
// the editor reports it (Ctrl+D on an empty line).
class EditedInput : public std::streambuf {
 public:
  EditedInput(ScreenLine& screen, LineEditor& editor) : screen_(screen), editor_(editor) {}

 protected:
  int_type underflow() override {
    if (ended_) return traits_type::eof();
    std::optional<std::string> line = editor_.read_line(screen_.text);
    screen_.text.clear();
    if (!line) {
      ended_ = true;
      return traits_type::eof();
    }
    current_ = std::move(*line);
    if (!blank(current_) && current_ != previous_) {
      editor_.remember(current_);
      previous_ = current_;
    }
    current_ += '\n';
    setg(current_.data(), current_.data(), current_.data() + current_.size());
    return traits_type::to_int_type(current_[0]);
  }

 private:
  ScreenLine& screen_;
  LineEditor& editor_;
  std::string current_, previous_;
  bool ended_ = false;
};

// False when no editor could be set up: the streams are then read as they are.
bool run_with_line_editor(bool& read_well) {
  // The editors' display and their idea of a character follow the user's locale; the reader and
  // the writer never look at it.
  std::setlocale(LC_CTYPE, "");
  ScreenLine screen;
  TrackedOutput out_buffer(std::cout.rdbuf(), screen);
  std::ostream out(&out_buffer);
  LineEditor editor(&out_buffer);
#if defined(DAWSON_EDITLINE)
  if (!editor.usable()) return false;
#endif
  EditedInput in_buffer(screen, editor);
  std::istream in(&in_buffer);
  in.tie(&out);
  if (isatty(STDERR_FILENO)) {
    MessageOutput err_buffer(std::cerr.rdbuf(), screen, &out_buffer);
    std::ostream err(&err_buffer);
    run_console_loop(in, out, err);
  } else {
    run_console_loop(in, out, std::cerr);
  }
  read_well = !in.bad();
  return true;
}

}  // namespace
#endif

bool run_console_loop() {
  // The standard streams get buffers of their own (whole-buffer reads and writes); cin stays tied
  // to cout, so every prompt is delivered before the program waits.
  std::ios::sync_with_stdio(false);
#if defined(DAWSON_EDITLINE) || defined(DAWSON_GNU_READLINE)
  bool read_well = true;
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && run_with_line_editor(read_well)) {
    return read_well;
  }
#endif
  run_console_loop(std::cin, std::cout, std::cerr);
  return !std::cin.bad();
}
