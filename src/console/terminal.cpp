// SPDX-License-Identifier: MIT
// The program's standard streams. On pipes and files the loop reads and writes them as they are.
// When standard input and standard output are both terminals, and the program was built with a
// line editor (libedit, or GNU readline), each line is read through the editor: cursor keys,
// a history of this run's lines, Ctrl+D on an empty line as the end of the input. The editor only
// supplies the bytes of each line, with its line end, to the same reader, exactly as they were
// typed or pasted; the loop writes its prompt as always, and the editor is handed what stands on
// the current screen line so that it redraws that line in place. Pastes come between the
// terminal's brackets and are read as text, each pasted line as one line. Without an editor, at
// a terminal in canonical mode, a line the kernel cut is refused with a message.
#include <cstdio>  // FILE, which readline.h uses without including it
#include <iostream>

#if !defined(_WIN32)
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#endif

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
#include <poll.h>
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
#include <cstring>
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

// Bracketed paste: the terminal marks pasted text (ESC [ 200 ~ before, ESC [ 201 ~ after), so
// that it is read as text, never as keys. On while a line is read, off before anything else
// runs; not for a terminal type that has no escape sequences.
bool paste_brackets = false;

bool terminal_takes_paste_brackets() {
  const char* type = std::getenv("TERM");
  return type != nullptr && *type != '\0' && std::strcmp(type, "dumb") != 0;
}

#if defined(DAWSON_GNU_READLINE)

// Readline's switch to one byte, one character, whatever the locale. It is not in the public
// headers, but exported and unchanged since readline 4.3.
extern "C" int rl_byte_oriented;

// Bytes read from the terminal and not yet handed on.
std::deque<int> queued_bytes;

int raw_byte() {
  if (!queued_bytes.empty()) {
    const int c = queued_bytes.front();
    queued_bytes.pop_front();
    return c;
  }
  return rl_getc(rl_instream);
}

void redisplay();

// Once a line holds a byte that is no character of the locale, readline works byte by byte,
// and every byte from 0x80 on is shown as an octal escape (\351): what stands on the screen is
// then what the line holds, and Backspace takes one shown byte.
void work_byte_by_byte() {
  rl_byte_oriented = 1;
  rl_variable_bind("output-meta", "off");
  rl_redisplay_function = redisplay;
}

// In a multibyte locale readline drops a byte that does not begin a valid sequence (1, then é
// from a Latin-1 terminal, then 2 reads as 12). So each sequence is read whole and checked first;
// when it is not valid in the locale the rest of the line is read byte for byte, every byte kept.
int next_checked_byte(std::FILE*) {
  if (!queued_bytes.empty()) return raw_byte();  // checked already, or a paste's
  const int c = raw_byte();
  if (c >= 0x80 && MB_CUR_MAX == 1) rl_redisplay_function = redisplay;
  if (c < 0x80 || MB_CUR_MAX == 1 || rl_byte_oriented) return c;
  std::string sequence(1, static_cast<char>(c));
  for (;;) {
    std::mbstate_t state{};
    wchar_t w = 0;
    const std::size_t result = std::mbrtowc(&w, sequence.data(), sequence.size(), &state);
    if (result == static_cast<std::size_t>(-1)) work_byte_by_byte();
    if (result != static_cast<std::size_t>(-2)) break;
    const int next = raw_byte();
    if (next < 0) {  // the end of the input or an error, handed on after the bytes
      work_byte_by_byte();
      queued_bytes.push_back(next);
      break;
    }
    sequence += static_cast<char>(next);
  }
  for (std::size_t i = sequence.size(); i > 1; --i) {
    queued_bytes.push_front(static_cast<unsigned char>(sequence[i - 1]));
  }
  return c;
}

// Whether these bytes are all characters of the locale.
bool valid_in_locale(std::string_view bytes) {
  if (MB_CUR_MAX == 1)
    return std::none_of(bytes.begin(), bytes.end(), [](char b) { return b & 0x80; });
  std::mbstate_t state{};
  for (std::size_t i = 0; i < bytes.size();) {
    wchar_t w = 0;
    const std::size_t n = std::mbrtowc(&w, bytes.data() + i, bytes.size() - i, &state);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) return false;
    i += n == 0 ? 1 : n;
  }
  return true;
}

// A pasted line as readline shows it, which can hold neither NUL nor, legibly, a byte that is no
// character of the locale: those as ^@ and \xE9, the program's own escape; the rest as it is
// (readline shows control characters as ^X).
std::string shown_in_line(std::string_view bytes) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string shown;
  std::mbstate_t state{};
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0) {
      shown += "^@";
      ++i;
      continue;
    }
    std::size_t n = 1;
    if (b >= 0x80 && MB_CUR_MAX > 1) {
      wchar_t w = 0;
      n = std::mbrtowc(&w, bytes.data() + i, bytes.size() - i, &state);
      if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
        state = {};
        n = 0;
      }
    } else if (b >= 0x80) {
      n = 0;
    }
    if (n == 0) {
      shown += "\\x";
      shown += hex[b >> 4];
      shown += hex[b & 0xF];
      ++i;
    } else {
      shown.append(bytes.substr(i, n));
      i += n;
    }
  }
  return shown;
}

// Readline shows a byte that is no character of the locale as an octal escape (\351). From the
// first such byte until the line is read, the line is drawn here instead while it holds one and
// fits on one screen line: each such byte as \xE9, the escape of the program's messages, control
// characters as ^X, as readline shows them.
std::string drawn_prompt;       // the prompt as it stands on the screen line
std::size_t drawn_columns = 0;  // what the program drew there last; 0: readline drew the line

std::size_t display_width(std::string_view shown) {
  std::size_t width = 0;
  std::mbstate_t state{};
  for (std::size_t i = 0; i < shown.size();) {
    wchar_t w = 0;
    std::size_t n = std::mbrtowc(&w, shown.data() + i, shown.size() - i, &state);
    if (n == 0 || n > shown.size() - i) {
      state = {};
      n = 1;
      w = static_cast<unsigned char>(shown[i]);
    }
    const int cells = w < 0x80 ? 1 : wcwidth(w);
    width += static_cast<std::size_t>(std::max(0, cells));
    i += n;
  }
  return width;
}

std::string drawn_line(std::string_view bytes) {
  std::string out;
  for (const char b : shown_in_line(bytes)) {
    const auto c = static_cast<unsigned char>(b);
    if (c < 0x20 || c == 0x7F) {
      out += '^';
      out += static_cast<char>(c == 0x7F ? '?' : c | 0x40);
    } else {
      out += b;
    }
  }
  return out;
}

int terminal_width() {
  winsize size{};
  if (ioctl(fileno(rl_outstream), TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col;
  return 80;
}

void redisplay() {
  const std::string_view line(rl_line_buffer, static_cast<std::size_t>(rl_end));
  const std::string whole = drawn_prompt + drawn_line(line);
  const std::size_t width = display_width(whole);
  if (valid_in_locale(line) || width >= static_cast<std::size_t>(terminal_width())) {
    if (drawn_columns == 0) {
      rl_redisplay();
      return;
    }
    // From the start of the line, over what the program drew, readline draws it all again.
    std::fputc('\r', rl_outstream);
    std::fputs(std::string(drawn_columns, ' ').c_str(), rl_outstream);
    std::fputc('\r', rl_outstream);
    drawn_columns = 0;
    rl_forced_update_display();
    return;
  }
  std::string out = "\r" + whole;
  if (width < drawn_columns) out += std::string(drawn_columns - width, ' ');
  out += '\r';
  out += drawn_prompt;
  out += drawn_line(line.substr(0, static_cast<std::size_t>(rl_point)));
  std::fputs(out.c_str(), rl_outstream);
  std::fflush(rl_outstream);
  drawn_columns = std::max(width, drawn_columns);
}

// Bracketed paste: readline would insert the pasted line ends into the line and wait for Enter,
// so the program takes pasted text itself. Each pasted line, with the text before the cursor,
// is read as it came (shown as above); the text after the last line end is inserted, and the text
// that stood after the cursor follows it.
struct Paste {
  bool open = false;
  int after_line_end = 0;           // the line end just pasted, for CR LF
  std::string after;                // the text after the cursor when the paste began
  std::optional<std::string> line;  // the pasted line readline returns, byte for byte
} paste;

// After an Esc in a paste: whether the rest of the closing bracket follows (taken), else the
// bytes read are left to read again.
bool pasted_end() {
  static constexpr std::string_view closing = "[201~";
  std::string seen;
  while (seen.size() < closing.size()) {
    const int b = raw_byte();
    if (b < 0 || static_cast<char>(b) != closing[seen.size()]) {
      queued_bytes.push_front(b);
      break;
    }
    seen += static_cast<char>(b);
  }
  if (seen == closing) return true;
  for (std::size_t i = seen.size(); i > 0; --i) {
    queued_bytes.push_front(static_cast<unsigned char>(seen[i - 1]));
  }
  return false;
}

void insert_pasted(const std::string& bytes) {
  if (!valid_in_locale(bytes)) work_byte_by_byte();
  // A NUL cannot stand in readline's line: in the text still edited it becomes ^@, as shown.
  std::string text;
  for (const char b : bytes) {
    if (b == 0) {
      text += "^@";
    } else {
      text += b;
    }
  }
  if (!text.empty()) rl_insert_text(text.c_str());
}

int paste_more() {
  std::string bytes;
  for (;;) {
    int b = raw_byte();
    if (b == '\n' && paste.after_line_end == '\r') {
      paste.after_line_end = 0;  // CR LF: one line end
      continue;
    }
    paste.after_line_end = 0;
    bool closed = b == 0x1B && pasted_end();
    if (b < 0) queued_bytes.push_front(b);  // the input's end, or an error, comes after the text
    if (closed || b < 0) {
      paste.open = false;
      insert_pasted(bytes + paste.after);
      rl_point -= static_cast<int>(paste.after.size());
      paste.after.clear();
      return 0;
    }
    if (b == '\r' || b == '\n') {
      paste.after_line_end = b;
      std::string line(rl_line_buffer, static_cast<std::size_t>(rl_point));
      line += bytes;
      rl_replace_line(shown_in_line(line).c_str(), 0);
      rl_point = rl_end;
      paste.line = std::move(line);
      (*rl_redisplay_function)();
      return rl_newline(1, '\n');
    }
    bytes += static_cast<char>(b);
  }
}

int paste_begin(int, int) {
  if (!paste.open) {
    paste.open = true;
    paste.after_line_end = 0;
    paste.after.assign(rl_line_buffer + rl_point, static_cast<std::size_t>(rl_end - rl_point));
    rl_delete_text(rl_point, rl_end);
  }
  return paste_more();
}

// A paste of several lines goes on in the next line read: its opening bracket is read again
// (readline cannot end a line from its hooks).
void go_on_pasting() {
  if (!paste.open) return;
  static constexpr std::string_view opening = "\033[200~";
  for (std::size_t i = opening.size(); i > 0; --i) {
    queued_bytes.push_front(static_cast<unsigned char>(opening[i - 1]));
  }
}

// Readline asks whether a key's next byte has come (within its timeout, for Esc): the bracket
// queued here has. (Only it: readline would read other queued bytes ahead, as typed text,
// before they are checked.)
int input_available() {
  if (paste.open && queued_bytes.size() >= 5 && queued_bytes.front() == '[') return 1;
  const int timeout_us = rl_set_keyboard_input_timeout(-1);
  pollfd input{fileno(rl_instream), POLLIN, 0};
  return poll(&input, 1, timeout_us / 1000) > 0;
}

// Home, End, Delete and the word moves as xterm, VTE, tmux and screen, rxvt and the Linux
// console send them, where the user's settings have not bound those keys.
struct Key {
  const char* keys;
  rl_command_func_t* command;
};
const Key common_keys[] = {
    {"\033[1~", rl_beg_of_line},     {"\033[H", rl_beg_of_line},    {"\033OH", rl_beg_of_line},
    {"\033[7~", rl_beg_of_line},     {"\033[4~", rl_end_of_line},   {"\033[F", rl_end_of_line},
    {"\033OF", rl_end_of_line},      {"\033[8~", rl_end_of_line},   {"\033[3~", rl_delete},
    {"\033[1;5D", rl_backward_word}, {"\033[5D", rl_backward_word}, {"\033Od", rl_backward_word},
    {"\033[1;5C", rl_forward_word},  {"\033[5C", rl_forward_word},  {"\033Oc", rl_forward_word},
};

class LineEditor {
 public:
  explicit LineEditor(std::streambuf* terminal) : terminal_(terminal) {
    rl_readline_name = "dawson";
    rl_initialize();
    // Tab separates numbers: it is inserted, never a file-name completion.
    rl_inhibit_completion = 1;
    rl_bind_key('\t', rl_insert);
    rl_variable_bind("enable-bracketed-paste", paste_brackets ? "on" : "off");
    // Every byte is text. In the C locale readline's defaults strip the eighth bit or turn a
    // byte from 0x80 on into Meta and a key, which runs a command instead of inserting it.
    rl_variable_bind("input-meta", "on");
    rl_variable_bind("convert-meta", "off");
    rl_getc_function = next_checked_byte;
    rl_input_available_hook = input_available;
    for (Keymap map : {emacs_standard_keymap, vi_insertion_keymap, vi_movement_keymap}) {
      // (Also when the terminal sends the brackets unasked.)
      rl_bind_keyseq_in_map("\033[200~", paste_begin, map);
      for (const auto& [keys, command] : common_keys) {
        rl_bind_keyseq_if_unbound_in_map(keys, command, map);
      }
    }
    using_history();  // in memory only: no history file is read or written
    stifle_history(static_cast<int>(history_limit));
  }

  // The prompt is already on the screen.
  std::optional<std::string> read_line(const std::string& prompt) {
    terminal_->pubsync();
    rl_byte_oriented = 0;
    // In a single-byte locale (C) a character from 0x80 on is shown as an octal escape: each byte
    // as the line holds it, where the terminal would show two bytes of UTF-8 in one cell.
    rl_variable_bind("output-meta", MB_CUR_MAX > 1 ? "on" : "off");
    rl_already_prompted = 1;
    paste.line.reset();
    drawn_prompt = prompt;
    drawn_columns = 0;
    rl_redisplay_function = rl_redisplay;
    go_on_pasting();
    char* line = readline(prompt.c_str());
    if (line == nullptr) return std::nullopt;
    std::string text(line);
    std::free(line);
    if (paste.line) return std::move(*paste.line);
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
// to exactly the bytes that came. NUL and the C1 controls U+0080 to U+009F, which libedit would
// take for the end of a string or for keys, stand likewise on U+D800 to U+D89F.
constexpr wchar_t escaped_byte = 0xDC00, escaped_character = 0xD800;
// Keys no terminal sends, read by libedit in place of a lone Esc in vi mode and of a paste: the
// C1 controls, which typed text never gives it (see above).
constexpr wchar_t escape_key = 0x9E, paste_key = 0x9F;

void append_utf8(std::string& out, char32_t c) {
  if (c >= 0xDC80 && c <= 0xDCFF) {
    out += static_cast<char>(c & 0xFF);
    return;
  }
  if (c >= 0xD800 && c <= 0xD89F) c &= 0xFF;
  if (c < 0x80) {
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

// The bytes a UTF-8 sequence with this lead byte has (0: the byte cannot begin one).
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The character at the start of `bytes` (which holds at least its lead byte) as libedit is handed
// it, and how many bytes it takes: a valid sequence, else the lead byte alone.
std::size_t decode_first(std::string_view bytes, wchar_t& c) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const std::size_t length = sequence_length(lead);
  char32_t value = 0, least = 0;
  if (length == 1) value = lead;
  if (length == 2) value = lead & 0x1Fu, least = 0x80;
  if (length == 3) value = lead & 0x0Fu, least = 0x800;
  if (length == 4) value = lead & 0x07u, least = 0x10000;
  bool valid = length > 0 && bytes.size() >= length;
  for (std::size_t i = 1; valid && i < length; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    valid = (b & 0xC0) == 0x80;
    value = value << 6 | (b & 0x3Fu);
  }
  if (!valid || value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    c = static_cast<wchar_t>(escaped_byte | lead);
    return 1;
  }
  c = static_cast<wchar_t>(
      value == 0 || (value >= 0x80 && value <= 0x9F) ? escaped_character | value : value);
  return length;
}

std::wstring decode(std::string_view bytes) {
  std::wstring text;
  for (std::size_t i = 0; i < bytes.size();) {
    wchar_t c = 0;
    i += decode_first(bytes.substr(i), c);
    text += c;
  }
  return text;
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

// Bracketed paste on or off (readline does this itself). Async-signal-safe: also written from the
// handlers of the signals that stop or end the program.
void write_paste_mode(bool on) {
  if (!paste_brackets) return;
  static constexpr char start[] = "\x1b[?2004h", stop[] = "\x1b[?2004l";
  const ssize_t written = ::write(STDOUT_FILENO, on ? start : stop, sizeof start - 1);
  static_cast<void>(written);
}

// The terminal's modes before the editor changed them, for the signal handlers below.
termios cooked_modes{};
volatile sig_atomic_t cooked_modes_known = 0;

// A signal that stops or ends the program while a line is read: libedit has restored the
// terminal's modes (on the first signal of a line only: so again here) and passes the signal on.
// Bracketed paste goes off before the program stops or ends, and on again when it continues.
extern "C" void leave_terminal(int signal) {
  const int saved = errno;
  write_paste_mode(false);
  if (cooked_modes_known) tcsetattr(STDIN_FILENO, TCSADRAIN, &cooked_modes);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  struct sigaction ours {};
  sigaction(signal, &standard, &ours);
  sigset_t only{};
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);  // stops here, or ends the program
  sigaction(signal, &ours, nullptr);
  write_paste_mode(true);
  errno = saved;
}

int terminal_columns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col;
  return 80;
}

// A zero-width character (a combining mark) that the terminal draws on the cell before it.
bool zero_width(wchar_t c) {
  return c >= 0x300 && std::iswprint(static_cast<wint_t>(c)) && wcwidth(c) == 0;
}

// How long a lone Esc waits for the rest of a key's sequence, as readline's keyseq-timeout.
constexpr int escape_wait_ms = 500;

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
    const char* mode = nullptr;
    vi_ = el_get(editor_, EL_EDITOR, &mode) == 0 && mode != nullptr && std::strcmp(mode, "vi") == 0;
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
    el_wset(editor_, EL_ADDFN, L"dawson-paste", L"Insert pasted text", &paste);
    // In vi mode libedit's own End stops short of the end and its Delete ends the input on an
    // empty line, as in vi's command mode; the program's keep to insert mode's ways.
    el_wset(editor_, EL_ADDFN, L"dawson-end", L"Move to the end of the line", &to_end);
    el_wset(editor_, EL_ADDFN, L"dawson-delete", L"Delete the character at the cursor",
            &delete_here);
    const std::string user_keys = bound_keys();
    for (const char* map : {"", "-a"}) {
      if (*map != '\0' && !vi_) break;
      bind(map, "^P", "dawson-previous");
      bind(map, "^N", "dawson-next");
      for (const char* key : {"\\e[A", "\\eOA"}) bind(map, key, "dawson-previous");
      for (const char* key : {"\\e[B", "\\eOB"}) bind(map, key, "dawson-next");
      // The arrow keys as the terminal type describes them.
      el_set(editor_, EL_BIND, "-k", "up", "dawson-previous", nullptr);
      el_set(editor_, EL_BIND, "-k", "down", "dawson-next", nullptr);
      bind(map, paste_key, L"dawson-paste");
      if (vi_) bind(map, escape_key, L"vi-command-mode");
      // Home, End, Delete and the word moves as the usual terminals send them, where the
      // user's settings (or the terminal type) have not bound those keys already.
      for (const auto& [key, command] : common_keys) {
        const std::string now = bound_command(user_keys, key);
        std::string_view chosen = command;
        if (vi_ && chosen == "ed-move-to-end") chosen = "dawson-end";
        if (vi_ && chosen == "ed-delete-next-char") chosen = "dawson-delete";
        if (now.empty() || (now == command && chosen != command)) {
          bind(map, key, std::string(chosen).c_str());
        }
      }
    }
    if (vi_) {
      el_set(editor_, EL_BIND, "-a", "k", "dawson-previous", nullptr);
      el_set(editor_, EL_BIND, "-a", "j", "dawson-next", nullptr);
    } else {
      for (const auto& [key, command] : meta_keys) {
        if (bound_command(user_keys, key).empty()) bind("", key, command);
      }
    }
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
    cooked_modes_known = tcgetattr(STDIN_FILENO, &cooked_modes) == 0;
    window_changed = 0;
    continued = 0;
    recalled_ = 0;
    drawn_here_ = false;
    cursor_before_ = 0;
    // Only while a line is read: elsewhere a write interrupted by the signal could be cut short.
    // libedit sets its own handlers over these and passes each signal on to them.
    std::array<struct sigaction, std::size(leaving_signals) + 2> previous{};
    install(SIGWINCH, note_signal, previous[0]);
    install(SIGCONT, note_signal, previous[1]);
    for (std::size_t i = 0; i < std::size(leaving_signals); ++i) {
      install(leaving_signals[i], leave_terminal, previous[i + 2]);
    }
    write_paste_mode(true);
    int count = 0;
    const wchar_t* line = el_wgets(editor_, &count);
    write_paste_mode(false);
    sigaction(SIGWINCH, &previous[0], nullptr);
    sigaction(SIGCONT, &previous[1], nullptr);
    for (std::size_t i = 0; i < std::size(leaving_signals); ++i) {
      sigaction(leaving_signals[i], &previous[i + 2], nullptr);
    }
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
  struct Key {
    const char* keys;
    const char* command;
  };
  // xterm, VTE and the Linux console (ESC [ 1 ~, ESC [ H, ESC O H), rxvt (ESC [ 7 ~, ESC O d),
  // tmux and screen; Ctrl+Left and Ctrl+Right by word.
  static constexpr Key common_keys[] = {
      {"\\e[1~", "ed-move-to-beg"}, {"\\e[H", "ed-move-to-beg"},  {"\\eOH", "ed-move-to-beg"},
      {"\\e[7~", "ed-move-to-beg"}, {"\\e[4~", "ed-move-to-end"}, {"\\e[F", "ed-move-to-end"},
      {"\\eOF", "ed-move-to-end"},  {"\\e[8~", "ed-move-to-end"}, {"\\e[3~", "ed-delete-next-char"},
      {"\\e[D", "ed-prev-char"},    {"\\eOD", "ed-prev-char"},    {"\\e[C", "ed-next-char"},
      {"\\eOC", "ed-next-char"},    {"\\e[1;5D", "ed-prev-word"}, {"\\e[5D", "ed-prev-word"},
      {"\\eOd", "ed-prev-word"},    {"\\e[1;5C", "em-next-word"}, {"\\e[5C", "em-next-word"},
      {"\\eOc", "em-next-word"},
  };
  // Esc and a key as Meta and that key, where libedit's own Meta bindings lie under the text
  // characters U+0080 to U+00FF.
  static constexpr Key meta_keys[] = {
      {"\\eb", "ed-prev-word"},         {"\\ef", "em-next-word"},
      {"\\ed", "em-delete-next-word"},  {"\\e^?", "ed-delete-prev-word"},
      {"\\e^H", "ed-delete-prev-word"},
  };
  static constexpr int leaving_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

  void bind(const char* map, const char* key, const char* command) {
    if (*map != '\0') {
      el_set(editor_, EL_BIND, map, key, command, nullptr);
    } else {
      el_set(editor_, EL_BIND, key, command, nullptr);
    }
  }

  void bind(const char* map, wchar_t key, const wchar_t* command) {
    const wchar_t keys[] = {key, 0};
    if (*map != '\0') {
      el_wset(editor_, EL_BIND, L"-a", keys, command, nullptr);
    } else {
      el_wset(editor_, EL_BIND, keys, command, nullptr);
    }
  }

  // A key as libedit lists it: "\e[1~" as "^[[1~", in quotes.
  static std::string visible(std::string_view key) {
    std::string shown = "\"";
    for (std::size_t i = 0; i < key.size(); ++i) {
      if (key.substr(i, 2) == "\\e") {
        shown += "^[";
        ++i;
      } else {
        shown += key[i];
      }
    }
    return shown + '"';
  }

  // The command bound to a key in libedit's list of bindings; empty when the key is not bound.
  static std::string bound_command(std::string_view listing, const char* key) {
    const std::string line_start = '\n' + visible(key);
    const std::size_t at = listing.find(line_start);
    if (at == std::string_view::npos) return {};
    const std::size_t arrow = listing.find("->", at + line_start.size());
    const std::size_t end = listing.find('\n', at + 1);
    if (arrow == std::string_view::npos || arrow > end) return {};
    const std::size_t from = listing.find_first_not_of(' ', arrow + 2);
    return std::string(listing.substr(from, end - from));
  }

  static unsigned char to_end(EditLine* editor, int) {
    const LineInfoW* line = el_wline(editor);
    el_cursor(editor, static_cast<int>(line->lastchar - line->cursor));
    return CC_CURSOR;
  }

  static unsigned char delete_here(EditLine* editor, int) {
    const LineInfoW* line = el_wline(editor);
    if (line->cursor == line->lastchar) return CC_ERROR;
    el_cursor(editor, 1);
    el_wdeletestr(editor, 1);
    return CC_REFRESH;
  }

  // Every key bound so far, as libedit lists them.
  std::string bound_keys() {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* listing = open_memstream(&text, &size);
    if (listing == nullptr) return {};
    el_set(editor_, EL_SETFP, 1, listing);
    el_set(editor_, EL_BIND, nullptr);
    el_set(editor_, EL_SETFP, 1, stdout);
    std::fclose(listing);
    std::string keys = '\n' + std::string(text != nullptr ? text : "", size);
    std::free(text);
    return keys;
  }

  static LineEditor& of(EditLine* editor) {
    void* self = nullptr;
    el_get(editor, EL_CLIENTDATA, &self);
    return *static_cast<LineEditor*>(self);
  }

  static wchar_t* prompt_of(EditLine* editor) { return of(editor).prompt_.data(); }

  static void install(int signal, void (*handler)(int), struct sigaction& previous) {
    sigaction(signal, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN && signal != SIGWINCH && signal != SIGCONT) return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a waiting read returns, and the editor redraws
    sigaction(signal, &action, nullptr);
  }

  // One character for libedit: 1, or 0 at the end of the input, or -1 on an error.
  static int read_character(EditLine* editor, wchar_t* c) { return of(editor).next_character(*c); }

  int next_character(wchar_t& c) {
    show_what_is_read();
    if (in_paste_) {
      c = paste_key;
      return 1;
    }
    for (;;) {
      const int lead = next_byte();
      if (lead < 0) return lead == end_of_input ? 0 : -1;
      if (lead == 0x1B) {
        if (const auto key = escape()) {
          c = *key;
          return 1;
        }
        continue;
      }
      std::string bytes(1, static_cast<char>(lead));
      const std::size_t length = sequence_length(static_cast<unsigned char>(lead));
      while (bytes.size() < length) {
        const int b = next_byte();
        if (b < 0 || (b & 0xC0) != 0x80) {
          pending_.push_front(b);
          break;
        }
        bytes += static_cast<char>(b);
      }
      // The lead byte alone when the sequence is not valid; the bytes after it are read again.
      const std::size_t taken = decode_first(bytes, c);
      for (std::size_t i = bytes.size(); i > taken; --i) {
        pending_.push_front(static_cast<unsigned char>(bytes[i - 1]));
      }
      return 1;
    }
  }

  // After an Esc: the key libedit gets (Esc itself, with the rest of a key's sequence left to
  // its bindings), or nothing for a sequence that is taken here (a paste's brackets).
  std::optional<wchar_t> escape() {
    const int second = next_byte(escape_wait_ms);
    if (second != '[' && second != 'O') {
      // A lone Esc, or Meta and a key: in vi mode the switch to command mode, and that key.
      if (second != timed_out) pending_.push_front(second);
      return vi_ ? escape_key : L'\x1b';
    }
    std::string sequence(1, static_cast<char>(second));
    for (;;) {
      const int b = next_byte(escape_wait_ms);
      if (b < 0) {
        if (b != timed_out) pending_.push_front(b);
        break;
      }
      sequence += static_cast<char>(b);
      // A control sequence ends at its final byte, one from @ to ~; ESC O at the next byte.
      if (second == 'O' || (b >= 0x40 && b <= 0x7E) || sequence.size() > 16) break;
    }
    if (sequence == "[200~") {
      begin_paste();
      return paste_key;
    }
    if (sequence == "[201~") return std::nullopt;
    for (std::size_t i = sequence.size(); i > 0; --i) {
      pending_.push_front(static_cast<unsigned char>(sequence[i - 1]));
    }
    return L'\x1b';
  }

  // A paste between the terminal's brackets is text, control characters and all: it is inserted
  // as it is, and each line end in it ends a line, read as a pipe would read it. The text after
  // the cursor follows what is pasted.
  void begin_paste() {
    in_paste_ = true;
    after_line_end_ = 0;
    const LineInfoW* line = el_wline(editor_);
    after_.assign(line->cursor, line->lastchar);
    if (!after_.empty()) {
      el_cursor(editor_, static_cast<int>(after_.size()));
      el_wdeletestr(editor_, static_cast<int>(after_.size()));
    }
  }

  static unsigned char paste(EditLine* editor, int) { return of(editor).paste_line(); }

  unsigned char paste_line() {
    std::string bytes;
    for (;;) {
      int b = next_byte();
      if (b == '\n' && after_line_end_ == '\r') {
        after_line_end_ = 0;  // CR LF: one line end
        continue;
      }
      after_line_end_ = 0;
      if (b == 0x1B && pasted_end()) b = end_of_input;
      if (b < 0) {
        if (b != end_of_input || in_paste_) pending_.push_front(b);  // the input's own end
        in_paste_ = false;
        insert(decode(bytes) + after_);
        el_cursor(editor_, -static_cast<int>(after_.size()));
        after_.clear();
        return CC_REFRESH;
      }
      if (b == '\r' || b == '\n') {
        after_line_end_ = b;
        insert(decode(bytes));
        el_wpush(editor_, L"\r");  // Enter
        return CC_REFRESH;
      }
      bytes += static_cast<char>(b);
    }
  }

  // After an Esc in a paste: whether the rest of the closing bracket follows (taken), else the
  // bytes read are left to read again.
  bool pasted_end() {
    static constexpr std::string_view closing = "[201~";
    std::string seen;
    while (seen.size() < closing.size()) {
      const int b = next_byte(escape_wait_ms);
      if (b < 0 || static_cast<char>(b) != closing[seen.size()]) {
        if (b != timed_out) pending_.push_front(b);
        break;
      }
      seen += static_cast<char>(b);
    }
    if (seen == closing) {
      in_paste_ = false;
      return true;
    }
    for (std::size_t i = seen.size(); i > 0; --i) {
      pending_.push_front(static_cast<unsigned char>(seen[i - 1]));
    }
    return false;
  }

  void insert(const std::wstring& text) {
    if (!text.empty()) el_winsertstr(editor_, text.c_str());
  }

  static constexpr int end_of_input = -1, read_error = -2, timed_out = -3;

  // The next byte of the terminal; with a wait in milliseconds, timed_out when none comes.
  int next_byte(int wait_ms = -1) {
    if (!pending_.empty()) {
      const int b = pending_.front();
      pending_.pop_front();
      return b;
    }
    if (!raw_modes_known_) raw_modes_known_ = tcgetattr(STDIN_FILENO, &raw_modes_) == 0;
    for (;;) {
      if (wait_ms >= 0) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&input, 1, wait_ms);
        if (ready == 0) return timed_out;
        if (ready < 0) {
          if (errno != EINTR) return read_error;
          after_signal();
          continue;
        }
      }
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

  // libedit's picture of the screen has no room for a combining mark: it draws the letter
  // without it. While the line holds such a mark it is drawn here after each key, marks and all,
  // and once more by libedit when the last mark is gone, so that the screen shows what will be
  // read. So is a line that fits on one screen line and holds a byte that is no character: shown
  // \xE9, as the program's messages show it, where libedit would show \U+DCE9.
  // The cursor never stops between a character and its marks: it goes on past them, the way it
  // came.
  void show_what_is_read() {
    if (!pending_.empty()) return;  // within a key's sequence
    const LineInfoW* line = el_wline(editor_);
    const bool marks = std::any_of(line->buffer, line->lastchar, zero_width);
    if (marks) {
      const auto at = static_cast<std::size_t>(line->cursor - line->buffer);
      std::size_t next = at;
      if (at < cursor_before_) {
        while (next > 0 && next < static_cast<std::size_t>(line->lastchar - line->buffer) &&
               zero_width(line->buffer[next])) {
          --next;
        }
      } else {
        while (line->buffer + next < line->lastchar && zero_width(line->buffer[next])) ++next;
      }
      if (next != at) el_cursor(editor_, static_cast<int>(next) - static_cast<int>(at));
      line = el_wline(editor_);
    }
    cursor_before_ = static_cast<std::size_t>(line->cursor - line->buffer);
    std::wstring whole(prompt_);
    whole.append(line->buffer, line->lastchar);
    const bool bytes_as_hex = std::any_of(line->buffer, line->lastchar, is_escaped_byte) &&
                              row_of_end(whole, columns_) == 0;
    if (marks || bytes_as_hex) {
      draw_here(bytes_as_hex);
    } else if (drawn_here_) {
      redraw(columns_, false);
    }
    drawn_here_ = marks || bytes_as_hex;
  }

  static bool is_escaped_byte(wchar_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

  // The line as libedit would draw it (control characters as ^X, what the locale cannot show as
  // \U+XXXX), with its marks, and with bytes as \xE9 when it stands on one screen line; the
  // cursor put back where it stands in the text.
  void draw_here(bool bytes_as_hex) {
    const LineInfoW* line = el_wline(editor_);
    std::wstring before(prompt_);
    before.append(line->buffer, line->cursor);
    std::wstring whole(before);
    whole.append(line->cursor, line->lastchar);
    std::fputc('\r', stdout);
    for (int i = row_of_end(before, columns_); i > 0; --i) {
      el_set(editor_, EL_ECHOTC, "-s", "up", nullptr);
    }
    el_set(editor_, EL_ECHOTC, "-s", "cd", nullptr);
    std::fputs(drawn(whole, bytes_as_hex).c_str(), stdout);
    std::fputc('\r', stdout);
    const int cursor_row = row_of_end(before, columns_);
    for (int i = row_of_end(whole, columns_) - cursor_row; i > 0; --i) {
      el_set(editor_, EL_ECHOTC, "-s", "up", nullptr);
    }
    // The cursor's row, drawn again up to the cursor.
    std::size_t start = before.size();
    while (start > 0 &&
           row_of_end(std::wstring_view(before).substr(0, start - 1), columns_) == cursor_row) {
      --start;
    }
    std::fputs(drawn(std::wstring_view(before).substr(start), bytes_as_hex).c_str(), stdout);
    std::fflush(stdout);
  }

  static std::string drawn(std::wstring_view text, bool bytes_as_hex) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const wchar_t c : text) {
      const auto wide = static_cast<wint_t>(c);
      if (c == L'\t') {
        out += '\t';
      } else if (c < 0x20 || c == 0x7F) {
        out += '^';
        out += static_cast<char>(c == 0x7F ? '?' : c | 0x40);
      } else if (std::iswprint(wide) && (c < 0xD800 || c > 0xDFFF)) {
        std::string bytes;
        append_utf8(bytes, static_cast<char32_t>(c));
        out += bytes;
      } else if (bytes_as_hex && is_escaped_byte(c)) {
        out += "\\x";
        out += hex[(c >> 4) & 0xF];
        out += hex[c & 0xF];
      } else {
        out += "\\U+";
        for (int shift = c > 0xFFFF ? 16 : 12; shift >= 0; shift -= 4)
          out += hex[(c >> shift) & 0xF];
      }
    }
    return out;
  }

  // After a resize libedit takes the cursor to be at the start of the edited text and draws
  // from there; it is wherever the user left it, on a later screen line when the line wraps, and
  // the text lands mid-line. So the cursor is taken back to the start of the prompt's line, as
  // it stood in the old width, and the text below is cleared before libedit draws it again.
  void redraw_after_resize() {
    const int old_columns = columns_;
    columns_ = terminal_columns();
    redraw(old_columns, true);
  }

  void redraw(int drawn_columns, bool resized) {
    const LineInfoW* line = el_wline(editor_);
    std::wstring before(prompt_);
    before.append(line->buffer, line->cursor);
    const int rows = row_of_end(before, drawn_columns);
    std::fputc('\r', stdout);
    for (int i = 0; i < rows; ++i) el_set(editor_, EL_ECHOTC, "-s", "up", nullptr);
    el_set(editor_, EL_ECHOTC, "-s", "cd", nullptr);
    if (resized) el_resize(editor_);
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
  bool vi_ = false;
  bool in_paste_ = false;
  int after_line_end_ = 0;         // the line end just pasted, for CR LF
  std::wstring after_;             // the text after the cursor when the paste began
  bool drawn_here_ = false;        // the line last drawn by the program, not by libedit
  std::size_t cursor_before_ = 0;  // where the cursor stood before the last key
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
  paste_brackets = terminal_takes_paste_brackets();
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

#if !defined(_WIN32)
namespace {

// A terminal in the kernel's canonical mode hands over one line per read and keeps at most
// `canonical_limit` bytes of it, the line end included; what is typed or pasted beyond is lost
// without a word. Such a line is not evaluated at all: its last number may be cut, and the rest is
// gone. The program says so and reads an empty line in its place.
class CanonicalTerminalInput : public std::streambuf {
 public:
  CanonicalTerminalInput() {
#if defined(__linux__)
    canonical_limit_ = 4096;  // N_TTY_BUF_SIZE: 4,095 bytes and the line end
#else
    const long limit = fpathconf(STDIN_FILENO, _PC_MAX_CANON);
    canonical_limit_ = limit > 0 ? static_cast<std::size_t>(limit) : 1024;
#endif
  }

 protected:
  int_type underflow() override {
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buffer_.data(), buffer_.size());
      if (n == 0) return traits_type::eof();
      if (n < 0) {
        if (errno == EINTR) continue;
        throw std::ios_base::failure("cannot read standard input");
      }
      auto size = static_cast<std::size_t>(n);
      if (size >= canonical_limit_ && buffer_[size - 1] == '\n') {
        std::cout.flush();
        std::cerr << "dawson: line cut by the terminal after " << size - 1
                  << " bytes: not evaluated\n"
                  << std::flush;
        buffer_[0] = '\n';
        size = 1;
      }
      setg(buffer_.data(), buffer_.data(), buffer_.data() + size);
      return traits_type::to_int_type(buffer_[0]);
    }
  }

 private:
  std::array<char, 65536> buffer_{};
  std::size_t canonical_limit_ = 4096;
};

bool canonical_terminal(int descriptor) {
  termios modes{};
  return isatty(descriptor) && tcgetattr(descriptor, &modes) == 0 && (modes.c_lflag & ICANON);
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
#if !defined(_WIN32)
  if (canonical_terminal(STDIN_FILENO)) {
    CanonicalTerminalInput buffer;
    std::istream in(&buffer);
    in.tie(&std::cout);
    run_console_loop(in, std::cout, std::cerr);
    return !in.bad();
  }
#endif
  run_console_loop(std::cin, std::cout, std::cerr);
  return !std::cin.bad();
}
