# SPDX-License-Identifier: MIT
"""The program at a terminal: driven in a pseudo-terminal by key sequences, the screen rendered
by a terminal emulator (pyte), and what it shows compared with what the same arguments give
through a pipe. Needs python3-pexpect and python3-pyte.

Run: DAWSON_PROGRAM=build/release/dawson pytest tests/terminal
"""
import io
import os
import re
import signal
import subprocess
import termios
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
UP, LEFT, TAB, CTRL_C, CTRL_D, CTRL_Z = "\x1b[A", "\x1b[D", "\t", "\x03", "\x04", "\x1a"
ROWS, COLUMNS = 60, 80
# x86-64 Linux system call numbers: read, then poll, select, pselect6, ppoll.
SYS_READ, SYS_WAITS = 0, (7, 23, 270, 271)
REPORT_LINE = re.compile(r"F\(x\) = |Approximations:$|F[1-5]\(x\)= ")


def piped_report(line):
    """The report lines the program writes for one input line through a pipe."""
    out = subprocess.run([PROGRAM], input=line + "\n", capture_output=True, text=True).stdout
    return out.split("\n" + PROMPT)[1:-1]


def restore_interrupt():
    signal.signal(signal.SIGINT, signal.SIG_DFL)


class Terminal:
    """The program in a pseudo-terminal, with every byte it writes kept for the emulator."""

    def __init__(self, env=None, rows=ROWS, columns=COLUMNS, program=PROGRAM):
        environment = dict(os.environ, TERM="xterm")
        environment.update(env or {})
        environment = {k: v for k, v in environment.items() if v is not None}
        self.output = io.BytesIO()
        # A test run started in the background by a shell without job control has SIGINT
        # ignored, and a child would inherit that; the program must meet Ctrl+C as at a shell.
        self.child = pexpect.spawn(program, env=environment, dimensions=(rows, columns),
                                   timeout=10, preexec_fn=restore_interrupt)
        self.child.logfile_read = self.output
        self.rows, self.columns = rows, columns
        self.child.expect_exact(PROMPT)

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
        screen = pyte.Screen(self.columns, self.rows)
        stream = pyte.ByteStream(screen)
        stream.feed(self.output.getvalue())
        return [line.rstrip() for line in screen.display]

    def end(self):
        """Waits for the program to end; the terminal's local modes as it left them."""
        self.child.expect(pexpect.EOF)
        self.local_modes = termios.tcgetattr(self.child.child_fd)[3]
        self.child.close()
        return self.child


def shown_after_banner(screen):
    """The screen's lines from the first prompt on, without empty lines."""
    first = next(i for i, line in enumerate(screen) if line.startswith(PROMPT))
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
    # A line equal to the one before is stored once, an empty line not at all.
    ("3\r1\r1\r" + UP + UP + "\r", None, ["3", "1", "1", "3"]),
    ("3\r\r" + UP + "\r", None, ["3", "3"]),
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
    # Bracketed paste would hand the editor all three lines as one.
    assert b"\x1b[?2004h" not in t.output.getvalue()
    assert [l for l in t.screen() if l.startswith("F(x) =")] == [
        report_lines(x)[0] for x in "123"]


@pytest.mark.skipif(PLAIN_PROGRAM is None, reason="DAWSON_PLAIN_PROGRAM not given")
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


def test_ctrl_z_stops_and_fg_resumes_editing():
    # Stopping needs a job-control shell: a program whose parent is outside its session is in an
    # orphaned process group, where the terminal's stop signal is discarded.
    shell = pexpect.spawn("/bin/bash", ["--norc", "--noprofile", "-i"], timeout=10,
                          env=dict(os.environ, TERM="xterm", PS1="$ "), dimensions=(ROWS, COLUMNS))
    shell.expect_exact("$ ")
    shell.sendline(f"'{PROGRAM}'")
    shell.expect_exact(PROMPT)
    shell.send("4")
    shell.expect_exact("4")
    shell.send(CTRL_Z)
    shell.expect_exact("Stopped")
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
    t.child.setwinsize(ROWS, 40)
    t.columns = 40
    t.type("3" + LEFT + "2\r", then=report_lines("23")[-1])
    t.child.expect_exact(PROMPT)
    t.type(CTRL_D, then=None)
    t.end()
    assert report_lines("23")[0] in t.screen()
