# SPDX-License-Identifier: MIT
"""The program at a terminal: driven in a pseudo-terminal by key sequences, the screen rendered
by a terminal emulator (pyte), and what it shows compared with what the same arguments give
through a pipe. Needs python3-pexpect and python3-pyte.

Run: DAWSON_PROGRAM=build/release/dawson DAWSON_PLAIN_PROGRAM=build/editor-none/dawson \
     pytest tests/terminal
(CTest runs them on the test build's programs, through libedit and through GNU readline, with the
program built without an editor beside them.)
"""
import io
import os
import atexit
import re
import shutil
import signal
import subprocess
import tempfile
import termios
import unicodedata
import time
from pathlib import Path

import pexpect
import pyte
import pytest

ROOT = Path(__file__).resolve().parents[2]
PROGRAM = str(Path(os.environ.get("DAWSON_PROGRAM", ROOT / "build" / "release" / "dawson")))
# The same program built without a line editor, if given: what the screen shows without editing.
PLAIN_PROGRAM = os.environ.get("DAWSON_PLAIN_PROGRAM")
PROMPT = "Argument x: "
UP, DOWN, LEFT = "\x1b[A", "\x1b[B", "\x1b[D"
HOME, END = "\x1b[H", "\x1b[F"
TAB, CTRL_C, CTRL_D, CTRL_Z = "\t", "\x03", "\x04", "\x1a"
ROWS, COLUMNS = 60, 80
# x86-64 Linux system call numbers: read, then poll, select, pselect6, ppoll.
SYS_READ, SYS_WAITS = 0, (7, 23, 270, 271)
REPORT_LINE = re.compile(r"F\(x\) = |Approximations:$|F[1-5]\(x\)= ")


# The developer's own settings never reach the program: a home of its own, and no settings
# file for either library.
SETTINGS_HOME = tempfile.mkdtemp(prefix="dawson-terminal-home-")
atexit.register(shutil.rmtree, SETTINGS_HOME, ignore_errors=True)
ISOLATED = {"HOME": SETTINGS_HOME, "INPUTRC": "/dev/null", "EDITRC": "/dev/null",
            "LC_ALL": None, "LANG": None, "LANGUAGE": None}


def environment(**settings):
    """The test run's environment without the developer's settings, with these (None: unset)."""
    chosen = dict(os.environ, TERM="xterm", **ISOLATED)
    chosen.update(settings)
    return {k: v for k, v in chosen.items() if v is not None}


def piped(data):
    """Standard output and standard error of the program for these bytes through a pipe."""
    result = subprocess.run([PROGRAM], input=data, capture_output=True)
    return result.stdout, result.stderr


def piped_report(line):
    """The report lines the program writes for one input line through a pipe."""
    out = piped((line + "\n").encode())[0].decode()
    return out.split("\n" + PROMPT)[1:-1]


def restore_interrupt():
    signal.signal(signal.SIGINT, signal.SIG_DFL)


class Terminal:
    """The program in a pseudo-terminal, with every byte it writes kept for the emulator."""

    def __init__(self, env=None, rows=ROWS, columns=COLUMNS, program=PROGRAM):
        self.output = io.BytesIO()
        # A test run started in the background by a shell without job control has SIGINT
        # ignored, and a child would inherit that; the program must meet Ctrl+C as at a shell.
        self.child = pexpect.spawn(program, env=environment(**(env or {})), dimensions=(rows, columns),
                                   timeout=10, preexec_fn=restore_interrupt)
        self.child.logfile_read = self.output
        self.rows, self.columns = rows, columns
        # The emulator is fed as the window changes, so that a resize meets what stood on it.
        self.emulator = pyte.Screen(columns, rows)
        self.stream = pyte.ByteStream(self.emulator)
        self.fed = 0
        self.child.expect_exact(PROMPT)

    def feed(self):
        output = self.output.getvalue()
        self.stream.feed(output[self.fed:])
        self.fed = len(output)

    def resize(self, columns):
        """A new window width, as when the user drags the window's edge."""
        self.settle()
        self.feed()
        self.emulator.resize(self.rows, columns)
        self.child.setwinsize(self.rows, columns)
        self.columns = columns
        time.sleep(0.2)  # the window-change signal, then the redraw
        self.settle()

    def settle(self):
        """Reads what the program writes until it has been quiet for a moment."""
        while True:
            try:
                self.child.read_nonblocking(65536, timeout=0.3)
            except pexpect.TIMEOUT:
                return
            except pexpect.EOF:
                return

    def type(self, keys, then=PROMPT):
        self.wait_until_reading()
        self.child.send(keys)
        if then is not None:
            self.child.expect_exact(then)

    def wait_until_reading(self):
        """Keys are sent only once the program waits for them: typed earlier, the terminal
        would echo them before the editor takes over the line (a race, not the program's way)."""
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                with open(f"/proc/{self.child.pid}/syscall") as status:
                    call = status.read().split()
            except OSError:
                return  # the program has ended, or the system does not tell
            # read(0, ...) without an editor; the editors wait in select, poll or pselect6.
            if call[:2] == [str(SYS_READ), "0x0"] or call[:1] in ([str(n)] for n in SYS_WAITS):
                return
            time.sleep(0.002)

    def screen(self):
        self.feed()
        return [line.rstrip() for line in self.emulator.display]

    def end(self):
        """Waits for the program to end; the terminal's local modes as it left them."""
        self.child.expect(pexpect.EOF)
        self.local_modes = termios.tcgetattr(self.child.child_fd)[3]
        self.child.close()
        return self.child


def shown_after_banner(screen):
    """The screen's lines from the first prompt on, without empty lines."""
    first = next(i for i, line in enumerate(screen) if line.startswith(PROMPT.rstrip()))
    return [line for line in screen[first:] if line]


def report_lines(line):
    return [l for report in piped_report(line) for l in report.splitlines()]


@pytest.mark.parametrize("keys, typed, arguments", [
    ("1\r" + UP + "\r", ["1", "1"], ["1", "1"]),
    ("12" + LEFT + "3\r", ["132"], ["132"]),
    ("1" + TAB + "2\r", None, ["1 2"]),
    ("0.5" + LEFT + LEFT + "\x7f" + "\r", [".5"], [".5"]),
    ("0.5" + LEFT + LEFT + "\x1b[3~" + "\r", ["05"], ["05"]),
    # Ctrl+D at the end of a non-empty line neither ends the input nor glues output to the text.
    ("12" + CTRL_D + CTRL_D + "\r", ["12"], ["12"]),
    # A line equal to the one before is stored once, an empty or blank one not at all.
    ("3\r1\r1\r" + UP + UP + "\r", None, ["3", "1", "1", "3"]),
    ("3\r\r" + UP + "\r", None, ["3", "3"]),
    ("3\r \t \r" + UP + "\r", None, ["3", "3"]),
    # Down on the line being typed keeps it; Up and Down come back to it.
    ("5\r12" + DOWN + "3\r", ["5", "123"], ["5", "123"]),
    ("5\r12" + UP + DOWN + "3\r", ["5", "123"], ["5", "123"]),
])
def test_keys_edit_and_recall_lines(keys, typed, arguments):
    t = Terminal()
    t.type(keys, then=None)
    expected_reports = []
    for line in arguments:
        expected_reports += report_lines(line)
    t.child.expect_exact(expected_reports[-1])
    t.child.expect_exact(PROMPT)
    t.type(CTRL_D, then=None)
    assert t.end().exitstatus == 0
    # A report that follows another number on the same line starts on the prompt's line; after
    # an empty line the next one is typed, as without editing, with no prompt of its own.
    shown = [l[len(PROMPT):] if l.startswith(PROMPT + "F(x) = ") else l
             for l in shown_after_banner(t.screen())]
    assert [l for l in shown if REPORT_LINE.match(l)] == expected_reports
    if typed is not None:
        assert [l[len(PROMPT):] for l in shown if l.startswith(PROMPT)][:len(typed)] == typed


def test_pasted_lines_are_each_evaluated():
    t = Terminal()
    t.type("1\r2\r3\r", then=report_lines("3")[-1])
    t.child.expect_exact(PROMPT)
    t.type(CTRL_D, then=None)
    t.end()
    assert [l for l in t.screen() if l.startswith("F(x) =")] == [
        report_lines(x)[0] for x in "123"]


plain_program = pytest.mark.skipif(PLAIN_PROGRAM is None, reason="DAWSON_PLAIN_PROGRAM not given")


@plain_program
@pytest.mark.parametrize("lines", [
    ["1"], ["1\t2", "-0.5"], ["3", "", "3"], ["0." + "1" * 120], ["x 1", "1e99999 2"],
])
def test_typed_lines_look_as_without_editing(lines):
    screens = []
    for program in (PROGRAM, PLAIN_PROGRAM):
        t = Terminal(program=program, env={"TERM": "xterm"})
        for line in lines:
            t.type(line + "\r", then=None)
            t.child.expect_exact(PROMPT if line.strip() else line + "\r\n")
        t.type(CTRL_D, then=None)
        assert t.end().exitstatus == 0
        screens.append(t.screen())
    assert screens[0] == screens[1]


def test_a_message_starts_on_a_line_of_its_own():
    t = Terminal()
    t.type("5 x\r", then='"x"')
    t.child.expect_exact(PROMPT)
    t.type(CTRL_D, then=None)
    t.end()
    assert 'dawson: not a number: "x"' in t.screen()


def test_ctrl_d_at_the_prompt_ends_normally_and_leaves_no_trace():
    t = Terminal()
    t.type("2\r")
    t.type(CTRL_D, then=None)
    child = t.end()
    assert child.exitstatus == 0
    screen = t.screen()
    assert not any("^D" in line for line in screen)
    assert screen[max(i for i, line in enumerate(screen) if line)] == PROMPT.rstrip()


def test_ctrl_d_on_a_non_empty_line_does_not_end_the_input():
    t = Terminal()
    t.type("12" + LEFT + CTRL_D + "\r")  # deletes the 2
    t.type(CTRL_D, then=None)
    assert t.end().exitstatus == 0
    assert report_lines("1")[0] in t.screen()


def test_ctrl_c_ends_by_its_signal_with_the_terminal_restored():
    t = Terminal()
    t.type("123", then="123")  # the echo first: the editor is reading
    t.type(CTRL_C, then=None)
    child = t.end()
    assert child.signalstatus == signal.SIGINT
    lflag = t.local_modes
    assert lflag & termios.ISIG and lflag & termios.ICANON and lflag & termios.ECHO
    assert paste_mode_left_off(t.output.getvalue())


def paste_mode_left_off(output):
    """Whether bracketed paste was turned on, and off again after the last time."""
    return -1 < output.rfind(b"\x1b[?2004h") < output.rfind(b"\x1b[?2004l")


def test_ctrl_z_stops_and_fg_resumes_editing():
    # Stopping needs a job-control shell: a program whose parent is outside its session is in an
    # orphaned process group, where the terminal's stop signal is discarded.
    shell = pexpect.spawn("/bin/bash", ["--norc", "--noprofile", "-i"], timeout=10,
                          env=environment(PS1="$ "), dimensions=(ROWS, COLUMNS))
    shell.expect_exact("$ ")
    shell.sendline(f"'{PROGRAM}'")
    shell.expect_exact(PROMPT)
    shell.send("4")
    shell.expect_exact("4")
    shell.send(CTRL_Z)
    shell.expect_exact("Stopped")
    assert b"\x1b[?2004l" in shell.before
    shell.expect_exact("$ ")
    shell.sendline("stty -a")
    shell.expect_exact("$ ")
    modes = shell.before.decode().split()
    assert {"isig", "icanon", "echo"} <= set(modes)
    shell.sendline("fg")
    shell.send("2\r")
    shell.expect_exact(report_lines("42")[0])
    shell.expect_exact(PROMPT)
    shell.send(CTRL_D)
    shell.expect_exact("$ ")
    shell.sendline("echo status $?")
    shell.expect_exact("status 0")
    shell.sendline("exit")
    shell.expect(pexpect.EOF)


@pytest.mark.parametrize("term", ["dumb", None])
def test_dumb_or_no_terminal_type(term):
    t = Terminal(env={"TERM": term})
    t.type("1\r", then=report_lines("1")[-1])
    t.child.expect_exact(PROMPT)
    t.type(CTRL_D, then=None)
    assert t.end().exitstatus == 0


def test_a_line_longer_than_the_screen_wraps_and_reads_whole():
    t = Terminal()
    number = "0." + "1" * 120
    t.type(number + "\r", then=report_lines(number)[-1])
    t.child.expect_exact(PROMPT)
    t.type(CTRL_D, then=None)
    t.end()
    screen = t.screen()
    start = next(i for i, line in enumerate(screen) if line.startswith(PROMPT + "0.111"))
    assert "".join(screen[start:start + 2]) == PROMPT + number
    assert screen[start + 2] == report_lines(number)[0]


def test_a_resized_window_still_edits_in_place():
    t = Terminal()
    t.type("1\r", then=report_lines("1")[-1])
    t.child.expect_exact(PROMPT)
    t.resize(40)
    t.type("3" + LEFT + "2\r", then=report_lines("23")[-1])
    t.child.expect_exact(PROMPT)
    t.type(CTRL_D, then=None)
    t.end()
    assert report_lines("23")[0] in t.screen()


# Text from web pages, PDFs and word processors: the minus sign U+2212, a no-break space as digit
# grouping, a letter with an accent; and bytes that are not UTF-8 (é from a Latin-1 terminal, a
# lone continuation byte). Whatever a library shows for them, the reader gets the bytes and says
# what a pipe says.
NON_ASCII = ["\u22122".encode(), "1\u00a0000".encode(), "1\u00e92".encode(),
             "2 \u2212 1".encode(), b"1\xe92", b"\x80 5"]


@pytest.mark.parametrize("locale", ["C.UTF-8", "C"])
@pytest.mark.parametrize("how", ["typed", "pasted"])
@pytest.mark.parametrize("data", NON_ASCII)
def test_non_ascii_text_reaches_the_reader_whole(data, how, locale):
    out, err = piped(data + b"\n")
    reports = [l for r in out.decode().split("\n" + PROMPT)[1:-1] for l in r.splitlines()]
    messages = err.decode().splitlines()
    t = Terminal(env={"LC_ALL": locale})
    if how == "typed":
        for character in data.decode(errors="surrogateescape"):
            t.type(character.encode(errors="surrogateescape"), then=None)
            time.sleep(0.05)
        t.type("\r", then=None)
    else:
        t.type(data + b"\r", then=None)
    for line in reports + messages:
        t.child.expect_exact(line)
    t.child.expect_exact(PROMPT)
    t.type(CTRL_D, then=None)
    assert t.end().exitstatus == 0
    shown = [l[len(PROMPT):] if l.startswith(PROMPT + "F(x) = ") else l
             for l in shown_after_banner(t.screen())]
    assert [l for l in shown if REPORT_LINE.match(l)] == reports
    assert [l for l in shown if l.startswith("dawson: ")] == messages


def test_a_wrapped_line_edited_across_resizes():
    # The window narrowed and widened while a wrapped line is edited at both its ends.
    # The numbers 1 to 60 on one line, and a window tall enough for their 61 reports.
    numbers = " ".join(str(n) for n in range(1, 61))
    t = Terminal(rows=600, columns=80)
    t.type(numbers, then="60")
    t.resize(60)
    t.type(HOME + "-", then=None)
    t.settle()
    t.resize(100)
    t.type(END + " 7", then=None)
    t.settle()
    t.type("\r", then=None)
    line = "-" + numbers + " 7"
    expected = report_lines(line)
    t.child.expect_exact(expected[-1])
    t.child.expect_exact(PROMPT)
    t.type(CTRL_D, then=None)
    t.end()
    screen = t.screen()
    first = screen.index(expected[0])
    start = max(i for i in range(first) if screen[i].startswith(PROMPT))
    typed = PROMPT + line
    assert screen[start:first] == [typed[i:i + 100].rstrip() for i in range(0, len(typed), 100)]
    shown = [l[len(PROMPT):] if l.startswith(PROMPT + "F(x) = ") else l for l in screen[first:]]
    assert [l for l in shown if REPORT_LINE.match(l)] == expected


def test_an_unknown_terminal_type_falls_back_quietly():
    t = Terminal(env={"TERM": "xterm-no-such-terminal"})
    t.type("1\r", then=report_lines("1")[-1])
    t.child.expect_exact(PROMPT)
    t.type(CTRL_D, then=None)
    assert t.end().exitstatus == 0
    banner = piped(b"")[0].decode().split(PROMPT)[0]
    assert t.output.getvalue().decode().replace("\r\n", "\n").startswith(banner)
    assert "terminal" not in t.output.getvalue().decode().split(PROMPT)[0]


def redirected(command):
    """The program started by a shell with one of its streams redirected, the other the
    terminal."""
    return pexpect.spawn("/bin/sh", ["-c", command], env=environment(), timeout=10,
                         dimensions=(ROWS, COLUMNS))


def test_a_terminal_in_and_a_file_out_is_not_edited():
    # The terminal's own line discipline hands over the keys as they came, arrows and all.
    keys = b"12" + LEFT.encode() + b"3\r" + "\u22122".encode() + b"\r"
    with tempfile.TemporaryDirectory() as folder:
        out_file, err_file = Path(folder, "out"), Path(folder, "err")
        child = redirected(f"exec '{PROGRAM}' > '{out_file}' 2> '{err_file}'")
        time.sleep(0.3)
        child.send(keys)
        time.sleep(0.3)
        child.send(CTRL_D)
        child.expect(pexpect.EOF)
        child.close()
        assert child.exitstatus == 0
        assert (out_file.read_bytes(), err_file.read_bytes()) == piped(keys.replace(b"\r", b"\n"))


def test_a_file_in_and_a_terminal_out_is_not_edited():
    data = b"1\n\n2 x\n"
    with tempfile.TemporaryDirectory() as folder:
        in_file = Path(folder, "in")
        in_file.write_bytes(data)
        child = redirected(f"exec '{PROGRAM}' < '{in_file}' 2>/dev/null")
        child.expect(pexpect.EOF)
        shown = child.before
        child.close()
    assert child.exitstatus == 0
    assert shown.replace(b"\r\n", b"\n") == piped(data)[0]


# Pasted text between the terminal's brackets is text: control characters in it are no editing
# keys, and each pasted line reads as the same bytes through a pipe (the reference here). The
# program asks for the brackets; a terminal that sends them unasked is read the same way.
PASTE_START, PASTE_END = b"\x1b[200~", b"\x1b[201~"
PASTED = [b"1\x0b2", b"12\x083", b"1\x0c2", b"12\x14", b"5\x006", b"1\x1b[D2", b"7\x7f8",
          b"1\xe92", "\u22122".encode(), b"1\r2\n3\r\n4"]


def screen_results(t):
    """The report lines and messages on the screen, each report line without its prompt."""
    shown = [l[len(PROMPT):] if l.startswith(PROMPT + "F(x) = ") else l
             for l in shown_after_banner(t.screen())]
    return ([l for l in shown if REPORT_LINE.match(l)],
            [l for l in shown if l.startswith("dawson: ")])


def piped_results(data):
    out, err = piped(data)
    return ([l for r in out.decode().split("\n" + PROMPT)[1:-1] for l in r.splitlines()],
            err.decode().splitlines())


def finish(t, expected):
    """Waits for the last of the expected lines, ends the input; what the screen shows."""
    reports, messages = expected
    for line in reports + messages:
        t.child.expect_exact(line)
    t.child.expect_exact(PROMPT)
    t.type(CTRL_D, then=None)
    assert t.end().exitstatus == 0
    return screen_results(t)


@pytest.mark.parametrize("locale", ["C.UTF-8", "C"])
@pytest.mark.parametrize("enter", ["pasted", "typed"])
@pytest.mark.parametrize("data", PASTED)
def test_a_bracketed_paste_reads_as_a_pipe(data, enter, locale):
    t = Terminal(env={"LC_ALL": locale, "TERM": "xterm-256color"})
    if enter == "pasted":
        t.type(PASTE_START + data + b"\r" + PASTE_END, then=None)
    else:
        t.type(PASTE_START + data + PASTE_END, then=None)
        time.sleep(0.2)
        t.type(b"\r", then=None)
    lines = data.replace(b"\r\n", b"\n").replace(b"\r", b"\n") + b"\n"
    expected = piped_results(lines)
    if enter == "typed" and b"\x00" in data:
        # GNU readline cannot hold a NUL in the line it edits: it stands there as ^@, shown
        # and read so; a pasted line end ends the line before readline holds it, as above.
        t.settle()
        if b"^@" in t.output.getvalue():
            expected = piped_results(lines.replace(b"\x00", b"^@"))
        t.type(CTRL_D, then=None)
        assert t.end().exitstatus == 0
        assert screen_results(t) == expected
    else:
        assert finish(t, expected) == expected
    assert paste_mode_left_off(t.output.getvalue())


def test_a_paste_goes_in_at_the_cursor():
    # "1" and "4" typed, the cursor between them; "2 LF 3" pasted: "12", then "34" still edited.
    t = Terminal()
    t.type("14" + LEFT, then=None)
    t.type(PASTE_START + b"2\n3" + PASTE_END, then=None)
    time.sleep(0.2)
    t.type("5\r", then=None)
    assert finish(t, piped_results(b"12\n354\n")) == piped_results(b"12\n354\n")


# A line longer than the 4,095 bytes the kernel keeps of a line at a terminal in canonical mode:
# read whole (where the editor reads it), or refused with a message; never cut in silence.
LONG_LINE = " " * 4094 + "123"


def long_line_outcome(reports, messages):
    assert report_lines("1")[0] not in reports  # the cut part, 1 of 123, is never evaluated
    if reports:
        assert reports == report_lines("123") and not messages
    else:
        assert messages == ["dawson: line cut by the terminal after 4095 bytes: not evaluated"]


@pytest.mark.parametrize("program", [
    "edited", pytest.param("plain", marks=plain_program)])
def test_a_long_line_at_a_terminal(program):
    t = Terminal(program=PROGRAM if program == "edited" else PLAIN_PROGRAM, rows=200)
    t.type(LONG_LINE + "\r", then=None)
    t.child.expect(["F1\\(x\\)= ", "dawson: line cut"])
    t.child.expect_exact(PROMPT if program == "edited" else "\n")
    t.settle()
    t.type(CTRL_D, then=None)
    assert t.end().exitstatus == 0
    long_line_outcome(*screen_results(t))


@pytest.mark.parametrize("program", [
    "edited", pytest.param("plain", marks=plain_program)])
def test_a_long_line_at_a_terminal_with_the_output_in_a_file(program):
    with tempfile.TemporaryDirectory() as folder:
        out_file, err_file = Path(folder, "out"), Path(folder, "err")
        chosen = PROGRAM if program == "edited" else PLAIN_PROGRAM
        child = redirected(f"exec '{chosen}' > '{out_file}' 2> '{err_file}'")
        time.sleep(0.3)
        child.send(LONG_LINE + "\r")
        time.sleep(0.3)
        child.send(CTRL_D)
        child.expect(pexpect.EOF)
        child.close()
        assert child.exitstatus == 0
        out = out_file.read_text()
        reports = [l for r in out.split("\n" + PROMPT)[1:-1] for l in r.splitlines()]
        long_line_outcome(reports, err_file.read_text().splitlines())


# Home and End as xterm and VTE (ESC [ H, ESC O H), the Linux console, tmux and screen
# (ESC [ 1 ~) and rxvt (ESC [ 7 ~) send them, whatever the terminal type says; Delete; Ctrl+Left
# and Ctrl+Right by word. The reference: the line as the keys make it, through a pipe.
HOME_END = [("\x1b[1~", "\x1b[4~"), ("\x1b[H", "\x1b[F"), ("\x1bOH", "\x1bOF"),
            ("\x1b[7~", "\x1b[8~")]
CTRL_LEFT, CTRL_RIGHT, DELETE = "\x1b[1;5D", "\x1b[1;5C", "\x1b[3~"
KEYS = [("23" + home + "1" + end + "4\r", "1234") for home, end in HOME_END] + [
    ("123" + HOME_END[0][0] + DELETE + "\r", "23"),
    ("12 34" + CTRL_LEFT + CTRL_LEFT + "-" + CTRL_RIGHT + "5\r", "-125 34"),
    ("12 34" + "\x1b[5D" + "-\r", "12 -34"),
]


@pytest.mark.parametrize("term", ["xterm-256color", "linux"])
@pytest.mark.parametrize("keys, line", KEYS)
def test_keys_whatever_the_terminal_type(keys, line, term):
    t = Terminal(env={"TERM": term})
    t.type(keys, then=None)
    expected = piped_results((line + "\n").encode())
    assert finish(t, expected) == expected


@pytest.fixture
def settings_files(tmp_path):
    """Settings files for both libraries, with these lines (each library reads its own)."""
    def write(editrc, inputrc):
        (tmp_path / "editrc").write_text(editrc)
        (tmp_path / "inputrc").write_text(inputrc)
        return {"EDITRC": str(tmp_path / "editrc"), "INPUTRC": str(tmp_path / "inputrc")}
    return write


def test_the_user_settings_override_the_keys(settings_files):
    env = settings_files('bind "\\\\e[1~" ed-move-to-end\n', '"\\e[1~": end-of-line\n')
    t = Terminal(env=dict(env, TERM="xterm-256color"))
    t.type("1" + LEFT + "\x1b[1~" + "2\r", then=None)
    assert finish(t, piped_results(b"12\n")) == piped_results(b"12\n")


# vi mode, from the user's settings: Esc to command mode (at once when a key follows, after a
# wait when it comes alone), the history on k and on the arrows.
VI_KEYS = [(["12\x1b0i-\r"], ["-12"]),
           (["12", "\x1b", 0.8, "0i-\r"], ["-12"]),
           (["5\r", "\x1bk\r"], ["5", "5"]),
           (["5\r", UP + "\r"], ["5", "5"]),
           (["1 2", "\x1bbi-\r"], ["-1 2"]),
           (["23\x1b[1~1\x1b[4~4\r"], ["1234"]),
           (["\x1b[3~5\x1b[1~\x1b[3~6\r"], ["6"]),
           ([b"1\r" + PASTE_START + b"4\r5" + PASTE_END, "\x1b0i-\r"], ["1", "4", "-5"])]


@pytest.mark.parametrize("keys, lines", VI_KEYS)
def test_vi_mode(keys, lines, settings_files):
    t = Terminal(env=settings_files("bind -v\n", "set editing-mode vi\n"))
    for key in keys:
        if isinstance(key, float):
            time.sleep(key)
        else:
            t.type(key, then=None)
            time.sleep(0.1)
    expected = piped_results("".join(line + "\n" for line in lines).encode())
    assert finish(t, expected) == expected


def read_from_screen(shown):
    """The bytes a line on the screen stands for: the libraries' escapes for what they cannot
    show (\\xE9, \\U+DCE9 and \\351 for a byte, \\U+00E9 for a character, ^X), marks composed or
    not."""
    def byte(match):
        text = match.group(0)
        if text.startswith("\\U+"):
            code = int(text[3:], 16)
            return chr(code) if not 0xDC80 <= code <= 0xDCFF else bytes([code & 0xFF]).decode(
                errors="surrogateescape")
        if text.startswith("\\x"):
            return bytes([int(text[2:], 16)]).decode(errors="surrogateescape")
        return bytes([int(text[1:], 8)]).decode(errors="surrogateescape")
    text = re.sub(r"\\U\+[0-9A-F]{4}|\\x[0-9A-F]{2}|\\[0-7]{3}", byte, shown)
    text = re.sub(r"\^[@-_?]", lambda m: chr(ord(m.group(0)[1]) ^ 0x40), text)
    return unicodedata.normalize("NFD", text).encode(errors="surrogateescape")


# What the screen shows is what is read: combining marks with their letter, bytes that are no
# character shown as escapes, Backspace in the C locale on a character of two bytes.
SHOWN = [("C.UTF-8", ["1e\u0301", "2", LEFT, "\x7f"]),
         ("C.UTF-8", ["1e\u0301", "2", LEFT, LEFT, "\x7f"]),
         ("C.UTF-8", ["1e\u0301", "2", LEFT, LEFT, "3"]),
         ("C.UTF-8", ["1e\u0301\u0302", "2", LEFT, LEFT, "\x7f"]),
         ("C.UTF-8", [b"1\xe9", "2", LEFT, "\x7f"]),
         ("C.UTF-8", [b"1\xe9", "2"]),
         ("C", ["1\u00e9", "\x7f", "2"]),
         ("C", ["1\u00e9", "2", LEFT, "\x7f"])]


@pytest.mark.parametrize("locale, keys", SHOWN)
def test_the_screen_shows_what_is_read(locale, keys):
    t = Terminal(env={"LC_ALL": locale})
    for key in keys:
        t.type(key.encode() if isinstance(key, str) else key, then=None)
        time.sleep(0.1)
    t.settle()
    line = next(l for l in reversed(t.screen()) if l.startswith(PROMPT))[len(PROMPT):]
    if isinstance(keys[0], bytes) and "\x7f" not in keys:
        assert "\\" in line  # the byte is shown, as an escape
    t.type("\r", then=None)
    expected = piped_results(read_from_screen(line) + b"\n")
    assert finish(t, expected) == expected
