"""A small driver for black-box tests: runs a Quorvel program in a fresh
temporary directory, sends it lines and waits for the lines it prints."""

import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

DEFAULT_TIMEOUT = 30.0

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
# A back-rank mate in one for white.
WHITE_MATES = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1"

HERE = os.path.dirname(os.path.abspath(__file__))
REFEREE_DIR = os.path.normpath(os.path.join(HERE, "..", "referee"))

# Outside tools that tests use as oracles and opponents. Debian keeps its
# engines in a directory that root's PATH leaves out.
GAMES_DIR = "/usr/games"
CHESS_JS = os.path.join(REFEREE_DIR, "node_modules", "chess.js", "package.json")
INSTALL_HINT = "tests/referee/install.sh installs what the tests need"
# The start of every skip reason that names missing tools.
MISSING = "missing: "
# The exit code that CTest reads as "skipped" (SKIP_RETURN_CODE).
SKIP_CODE = int(os.environ.get("QUORVEL_SKIP_CODE", "77"))

# The tools that a check of this run found missing.
_missed = set()


def tool(name):
    """The path of an outside program, from PATH or Debian's games directory; None when missing."""
    return shutil.which(name) or shutil.which(name, path=GAMES_DIR)


NODE = tool("node")


def _absent(names):
    """The missing ones among the tools; chess.js also needs node."""
    absent = []
    for name in names:
        if name == "chess.js" and NODE is None:
            name = "node"
        present = os.path.isfile(CHESS_JS) if name == "chess.js" else tool(name) is not None
        if not present and name not in absent:
            absent.append(name)
    return absent


def have(*names):
    """Whether every tool is there. A missing one is noted, so that a test that
    leaves out a check for it ends as skipped instead of passed."""
    absent = _absent(names)
    _missed.update(absent)
    return not absent


def needs(*names):
    """Skips a test case or class when a tool it needs is missing."""
    absent = _absent(names)
    return unittest.skipIf(absent, MISSING + ", ".join(absent))


class Presence:
    """True when the tools are there; each test of its truth notes what is missing (see have())."""

    def __init__(self, *names):
        self.names = names

    def __bool__(self):
        return have(*self.names)


# chess.js, for the tests that check moves and records with it.
HAVE_CHESS_JS = Presence("chess.js")
NO_CHESS_JS = MISSING + "chess.js"

# The console status line printed before each input read when not under xboard.
STATUS_LINE = re.compile(r"_(\[pondering [^]]*\] )?(white|black)\(move \d+\)_")


def drop_status_lines(text):
    """The output without its console status lines."""
    return "".join(l for l in text.splitlines(True) if not STATUS_LINE.fullmatch(l.rstrip("\n")))


INPUT_NOTICE = re.compile(r"INPUT THREAD[^\n]*\n")


def drop_input_notices(text):
    """The output without the input thread's notices at the end of input.
    They come at any point, even inside a game record or in the middle of a
    line that the main thread writes in pieces, which is joined up again."""
    return INPUT_NOTICE.sub("", text)


def engine_path():
    return os.path.abspath(sys.argv[1])


def flavour():
    return sys.argv[2] if len(sys.argv) > 2 else "sp"


def data_path(name):
    return os.path.join(os.environ.get("QUORVEL_TEST_DATA", ""), name)


class Engine:
    """One running engine. Output lines are collected by a reader thread;
    expect() waits for a line matching a pattern, so a test never sends a
    line (such as "quit", which takes effect at once) too early."""

    def __init__(self, args=(), cwd=None, path=None, status_lines=True):
        self.status_lines = status_lines
        self.own_dir = cwd is None
        self.cwd = cwd or tempfile.mkdtemp(prefix="quorvel-")
        self.proc = subprocess.Popen(
            [path or engine_path(), *args], cwd=self.cwd, stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0)
        self.lines = queue.Queue()
        self.seen = []
        self.stderr_chunks = []
        threading.Thread(target=self._pump_stdout, daemon=True).start()
        threading.Thread(target=self._pump_stderr, daemon=True).start()

    def _pump_stdout(self):
        for raw in iter(self.proc.stdout.readline, b""):
            line = raw.decode("utf-8", "replace").rstrip("\n")
            if self.status_lines or not STATUS_LINE.fullmatch(line):
                self.lines.put(line)
        self.lines.put(None)

    def _pump_stderr(self):
        for raw in iter(self.proc.stderr.readline, b""):
            self.stderr_chunks.append(raw.decode("utf-8", "replace"))

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()

    def send_raw(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def close_input(self):
        self.proc.stdin.close()

    def next_line(self, timeout=DEFAULT_TIMEOUT):
        line = self.lines.get(timeout=timeout)
        if line is not None:
            self.seen.append(line)
        return line

    def expect(self, pattern, timeout=DEFAULT_TIMEOUT):
        """Waits for a line matching the regular expression (or equal to the
        text, for a plain string without regex characters) and returns the
        match. Lines before it are kept in self.skipped."""
        regex = re.compile(pattern)
        deadline = time.time() + timeout
        self.skipped = []
        while True:
            left = deadline - time.time()
            if left <= 0:
                raise AssertionError("timed out waiting for %r; last lines: %r" % (pattern, self.seen[-15:]))
            try:
                line = self.next_line(left)
            except queue.Empty:
                continue
            if line is None:
                raise AssertionError("engine ended while waiting for %r; last lines: %r" % (pattern, self.seen[-15:]))
            m = regex.fullmatch(line)
            if m:
                return m
            self.skipped.append(line)

    def expect_line(self, text, timeout=DEFAULT_TIMEOUT):
        return self.expect(re.escape(text), timeout)

    def wait(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the process to end; returns its exit code, having drained stdout."""
        rc = self.proc.wait(timeout=timeout)
        while True:
            try:
                line = self.next_line(5)
            except queue.Empty:
                break
            if line is None:
                break
        return rc

    def quit(self, timeout=DEFAULT_TIMEOUT):
        try:
            self.send("quit")
        except (BrokenPipeError, OSError):
            pass
        return self.wait(timeout)

    def stderr(self):
        return "".join(self.stderr_chunks)

    def cleanup(self):
        end_process(self.proc)
        if self.own_dir:
            shutil.rmtree(self.cwd, ignore_errors=True)


def end_process(proc):
    """Kills a process that still runs and closes its pipes."""
    if proc.poll() is None:
        proc.kill()
        proc.wait()
    for stream in (proc.stdin, proc.stdout, proc.stderr):
        try:
            stream.close()
        except OSError:
            pass


def run(args, cwd=None, stdin_text=None, timeout=DEFAULT_TIMEOUT):
    """Runs the engine to its end; returns (exit code, stdout, stderr)."""
    own = cwd is None
    cwd = cwd or tempfile.mkdtemp(prefix="quorvel-")
    try:
        p = subprocess.run([engine_path(), *args], cwd=cwd, input=(stdin_text or "").encode(),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")
    finally:
        if own:
            shutil.rmtree(cwd, ignore_errors=True)


def main():
    """Runs the unittest cases of the calling module; the engine path and
    flavour come first on the command line. A run that passed but left out
    cases or checks for a missing tool ends with SKIP_CODE (a failure in CI,
    where every tool must be there), naming the tools once."""
    argv = [sys.argv[0]] + sys.argv[3:]
    result = unittest.main(argv=argv, verbosity=2, exit=False).result
    for _, reason in result.skipped:
        if reason.startswith(MISSING):
            _missed.update(reason[len(MISSING):].split(", "))
    if not result.wasSuccessful():
        sys.exit(1)
    if _missed:
        in_ci = bool(os.environ.get("CI"))
        print("%s, %s%s (%s)" % ("FAILED" if in_ci else "SKIPPED", MISSING, ", ".join(sorted(_missed)), INSTALL_HINT),
              flush=True)
        sys.exit(1 if in_ci else SKIP_CODE)
