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

# chess.js, for the tests that check moves and records with it.
NODE = shutil.which("node")
HERE = os.path.dirname(os.path.abspath(__file__))
CHESS_JS = os.path.join(HERE, "..", "referee", "node_modules", "chess.js")
HAVE_CHESS_JS = NODE is not None and os.path.isdir(CHESS_JS)
NO_CHESS_JS = "node or chess.js is missing (run tests/referee/install.sh)"

# The console status line printed before each input read when not under xboard.
STATUS_LINE = re.compile(r"_(\[pondering [^]]*\] )?(white|black)\(move \d+\)_")


def drop_status_lines(text):
    """The output without its console status lines."""
    return "".join(l for l in text.splitlines(True) if not STATUS_LINE.fullmatch(l.rstrip("\n")))


def drop_input_notices(text):
    """The output without the input thread's notices at the end of input,
    which come at any point, even inside a game record."""
    return "".join(l for l in text.splitlines(True) if not l.startswith("INPUT THREAD"))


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
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for stream in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            try:
                stream.close()
            except OSError:
                pass
        if self.own_dir:
            shutil.rmtree(self.cwd, ignore_errors=True)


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
    flavour come first on the command line."""
    argv = [sys.argv[0]] + sys.argv[3:]
    unittest.main(argv=argv, verbosity=2)
