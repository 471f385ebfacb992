"""The log file: every engine keeps a log of its own, older logs move up by
renames and are never lost, names that are not regular files are left alone,
and what the screen showed is in the log however the engine ends."""

import os
import re
import resource
import select
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest

import engine

SETTING_UP = "Setting up, please wait...\n"
LOG_NAMES = ["quorvel.log"] + ["%03dquorvel.log" % n for n in range(10)]
# A copy that runs away (a log name linked to /dev/zero) stops at this size.
FILE_SIZE_LIMIT = 16 << 20
START_TIMEOUT = 10


def limit_file_size():
    resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_SIZE_LIMIT, FILE_SIZE_LIMIT))


def read(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace")


class Running:
    """An engine whose whole standard output is kept, line by line as it reads it."""

    def __init__(self, cwd):
        self.proc = subprocess.Popen([engine.engine_path()], cwd=cwd, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0,
                                     preexec_fn=limit_file_size)
        self.screen = ""

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()

    def read_to(self, line, timeout=START_TIMEOUT):
        deadline = time.time() + timeout
        while ("\n" + line + "\n") not in self.screen:
            left = deadline - time.time()
            if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                raise AssertionError("no %r in time; output %r" % (line, self.screen[-500:]))
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                raise AssertionError("engine ended before %r; output %r" % (line, self.screen[-500:]))
            self.screen += chunk.decode("utf-8", "replace")

    def finish(self, timeout=engine.DEFAULT_TIMEOUT):
        out, err = self.proc.communicate(timeout=timeout)
        self.screen += out.decode("utf-8", "replace")
        self.err = err.decode("utf-8", "replace")
        return self.proc.returncode

    def kill(self):
        engine.end_process(self.proc)


class LogDir(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quorvel-log-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)

    def logs(self):
        return sorted(n for n in os.listdir(self.dir) if n.endswith("quorvel.log"))

    def assert_logged_whole(self, eng, name):
        self.assertTrue(eng.screen.startswith(SETTING_UP), eng.screen[:200])
        self.assertEqual(read(self.path(name)), eng.screen[len(SETTING_UP):], name)


class EnginesTogether(LogDir):
    def start_three(self):
        """Three engines started at once, each pinging with a tag of its own."""
        engines = [Running(self.dir) for _ in range(3)]
        try:
            for n, eng in enumerate(engines):
                eng.send("ping %d" % n)
            for n, eng in enumerate(engines):
                eng.read_to("pong %d" % n)
                eng.send("quit")
            for eng in engines:
                self.assertEqual(eng.finish(), 0, eng.err)
        finally:
            for eng in engines:
                eng.kill()
        return engines

    def owner(self, engines, name):
        """The one engine whose pong the log holds."""
        text = read(self.path(name))
        owners = [n for n in range(3) if re.search(r"^pong %d$" % n, text, re.M)]
        self.assertEqual(len(owners), 1, "%s: %r" % (name, text[-300:]))
        return engines[owners[0]]

    def test_three_engines_in_an_empty_folder_keep_three_whole_logs(self):
        for rep in range(20):
            for name in os.listdir(self.dir):
                os.remove(self.path(name))
            engines = self.start_three()
            self.assertEqual(self.logs(), sorted(LOG_NAMES[:3]), "repetition %d" % rep)
            owners = [self.owner(engines, name) for name in LOG_NAMES[:3]]
            self.assertEqual(len(set(map(id, owners))), 3, "repetition %d: a log was shared" % rep)
            for name, eng in zip(LOG_NAMES[:3], owners):
                self.assert_logged_whole(eng, name)

    def test_three_engines_keep_the_older_logs(self):
        for rep in range(10):
            for name in os.listdir(self.dir):
                os.remove(self.path(name))
            self.write("quorvel.log", "previous log\n")
            self.write("000quorvel.log", "older log\n")
            engines = self.start_three()
            self.assertEqual(self.logs(), sorted(LOG_NAMES[:5]), "repetition %d" % rep)
            texts = [read(self.path(name)) for name in LOG_NAMES[:5]]
            self.assertEqual(sorted(t for t in texts if "pong" not in t), ["older log\n", "previous log\n"],
                             "repetition %d" % rep)
            for name in LOG_NAMES[:5]:
                if "pong" in read(self.path(name)):
                    self.assert_logged_whole(self.owner(engines, name), name)


class NamesThatAreNoRegularFile(LogDir):
    def run_quit(self):
        eng = Running(self.dir)
        eng.send("ping 1")
        eng.read_to("pong 1")
        eng.send("quit")
        try:
            rc = eng.finish(timeout=START_TIMEOUT)
        finally:
            eng.kill()
        self.assertEqual(rc, 0, eng.err)
        return eng

    def test_the_name_is_left_alone_and_the_next_free_name_used(self):
        target = self.path("target.txt")
        cases = {
            "pipe": (lambda p: os.mkfifo(p), lambda st: stat.S_ISFIFO(st.st_mode)),
            "link to /dev/zero": (lambda p: os.symlink("/dev/zero", p), lambda st: stat.S_ISLNK(st.st_mode)),
            "link to a file": (lambda p: os.symlink(target, p), lambda st: stat.S_ISLNK(st.st_mode)),
            "dangling link": (lambda p: os.symlink(self.path("nowhere"), p), lambda st: stat.S_ISLNK(st.st_mode)),
            "directory": (lambda p: os.mkdir(p), lambda st: stat.S_ISDIR(st.st_mode)),
        }
        for what, (make, still) in cases.items():
            with self.subTest(what):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                self.write("target.txt", "not a log\n")
                make(self.path("quorvel.log"))
                eng = self.run_quit()
                self.assertTrue(still(os.lstat(self.path("quorvel.log"))), what)
                self.assertEqual(read(target), "not a log\n", what)
                self.assertFalse(os.path.exists(self.path("nowhere")), what)
                self.assertEqual(self.logs(), ["000quorvel.log", "quorvel.log"], what)
                self.assert_logged_whole(eng, "000quorvel.log")

    def test_a_rename_that_fails_is_reported_and_the_log_kept(self):
        self.write("quorvel.log", "previous log\n")
        os.mkdir(self.path("000quorvel.log"))
        eng = self.run_quit()
        self.assertRegex(eng.err, r"^BackupFile: rename of quorvel\.log to 000quorvel\.log failed, error=\d+\.\n$")
        self.assertEqual(read(self.path("quorvel.log")), "previous log\n")
        self.assert_logged_whole(eng, "001quorvel.log")

    def test_rotation_renames_and_copies_nothing(self):
        self.write("quorvel.log", "previous log\n")
        self.write("000quorvel.log", "older log\n")
        inodes = {name: os.stat(self.path(name)).st_ino for name in ("quorvel.log", "000quorvel.log")}
        eng = self.run_quit()
        self.assertEqual(os.stat(self.path("000quorvel.log")).st_ino, inodes["quorvel.log"])
        self.assertEqual(os.stat(self.path("001quorvel.log")).st_ino, inodes["000quorvel.log"])
        self.assertEqual(read(self.path("001quorvel.log")), "older log\n")
        self.assert_logged_whole(eng, "quorvel.log")


class KilledEngine(LogDir):
    def started(self):
        eng = Running(self.dir)
        eng.send("ping 1")
        eng.read_to("pong 1")
        return eng

    def test_a_signal_leaves_what_the_screen_showed(self):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGKILL):
            with self.subTest(sig.name):
                for name in os.listdir(self.dir):
                    os.remove(self.path(name))
                eng = self.started()
                eng.proc.send_signal(sig)
                try:
                    self.assertEqual(eng.finish(), -sig)
                finally:
                    eng.kill()
                self.assert_logged_whole(eng, "quorvel.log")

    def test_a_closed_output_leaves_what_the_screen_showed(self):
        eng = self.started()
        eng.proc.stdout.close()
        try:
            # The engine may already have ended at its status line.
            try:
                eng.send("ping 2")
            except BrokenPipeError:
                pass
            self.assertEqual(eng.proc.wait(timeout=engine.DEFAULT_TIMEOUT), -signal.SIGPIPE)
        finally:
            eng.kill()
        self.assertTrue(read(self.path("quorvel.log")).startswith(eng.screen[len(SETTING_UP):]))


if __name__ == "__main__":
    engine.main()
