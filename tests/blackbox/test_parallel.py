"""The multiprocessor build with helper threads: start-up, idle helpers and
shutdown, an idle engine (of either build) that sleeps, real searches on four threads (to a depth, on the clock, stopped by
"?" and by "quit"), the busy report after a search, and a refereed game."""

import json
import os
import re
import subprocess
import tempfile
import time
import unittest

import engine
from engine import Engine, run
from test_think import CONSOLE_LINE, HAVE_CHESS_JS, MIDDLEGAME, KIWIPETE, check_lines
from test_think_games import FAIRYMAX, NODE, REFEREE_DIR, SANITIZED, SANITIZED_GRACE_MS

HELPER_GOODBYE = "HELPER THREAD: thread terminating."
SPLIT_LINE = re.compile(r"Split (\d+) times total \(~ *\d+\.\d\dx/sec\)\.")
BUSY_LINE = re.compile(r"Helper thread (\d+): +(\d+\.\d\d) percent busy\.")
TELL_LINE = re.compile(r"tellothers d(\d+), (\S+), .*")
# A mate in three for white (stockfish: mate in 3, next best mate in 16).
MATE_IN_THREE = "8/3Q1n2/5b1k/5P2/8/P1P5/5RPP/RN3K2 w - - 0 1"
CPUS = 4
# How long an idle engine is watched, and the share of one processor it may use
# meanwhile: spinning helpers use about one processor each, sleeping ones none.
IDLE_WATCH_SECONDS = 2.0
IDLE_CPU_BOUND = 0.5
# Wake-ups per second of all its threads: a thread that polls every 100
# microseconds wakes thousands of times, sleeping threads a few dozen.
IDLE_WAKE_UP_BOUND = 1000


def cpu_seconds(pid):
    """User and system time of the whole process so far, from /proc."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wake_ups(pid):
    """Times the threads of the process have gone to sleep so far (their voluntary context switches)."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                total += sum(int(l.split()[1]) for l in f if l.startswith("voluntary_ctxt_switches:"))
        except FileNotFoundError:
            pass
    return total


@unittest.skipUnless(engine.flavour() == "mp", "only the multiprocessor build has helper threads")
class HelperThreads(unittest.TestCase):
    def test_four_cpus_start_and_quit(self):
        rc, out, err = run(["--cpus", "4", "--command", "quit"])
        self.assertEqual(rc, 0, err)
        lines = out.splitlines()
        self.assertIn("    Multiprocessor enabled; 4 searcher threads", lines)
        # Every helper leaves its idle loop and is waited for before the program ends.
        self.assertEqual(lines.count(HELPER_GOODBYE), 3)
        self.assertIn("MAIN THREAD: thread terminating.", lines)
        self.assertEqual(err, "")

    def test_idle_helpers_leave_on_quit_from_the_input(self):
        for cpus in ("2", "8"):
            eng = Engine(["--cpus", cpus])
            try:
                eng.send("ping 7")
                eng.expect_line("pong 7")
                self.assertEqual(eng.quit(), 0)
                self.assertEqual(eng.seen.count(HELPER_GOODBYE), int(cpus) - 1)
                self.assertEqual(eng.stderr(), "")
            finally:
                eng.cleanup()

    def test_one_cpu_has_no_helper(self):
        rc, out, _ = run(["--cpus", "1", "--command", "quit"])
        self.assertEqual(rc, 0)
        self.assertNotIn(HELPER_GOODBYE, out)


@unittest.skipUnless(os.path.exists("/proc/self/stat"), "needs /proc")
class IdleEngine(unittest.TestCase):
    def test_an_idle_engine_leaves_the_processors_alone(self):
        # Waiting for input, before any search and after one (with no pondering
        # after it), the helpers and the main thread sleep.
        args = ["--cpus", str(CPUS)] if engine.flavour() == "mp" else []
        eng = Engine(args, status_lines=False)
        before_and_after_a_search = (
            (["ping 1"], "pong 1"),
            (["new", "easy", "force", "setboard " + MIDDLEGAME, "sd 6", "go"], "DEPTH LIMIT --> stop searching now"),
        )
        try:
            for lines, reply in before_and_after_a_search:
                for line in lines:
                    eng.send(line)
                eng.expect_line(reply, 120)
                eng.send("ping 2")
                eng.expect_line("pong 2", 60)
                # The helpers' short spin for more work is over by now.
                time.sleep(0.5)
                pid = eng.proc.pid
                cpu, wakes, wall = cpu_seconds(pid), wake_ups(pid), time.monotonic()
                time.sleep(IDLE_WATCH_SECONDS)
                seconds = time.monotonic() - wall
                share = (cpu_seconds(pid) - cpu) / seconds
                rate = (wake_ups(pid) - wakes) / seconds
                self.assertLess(share, IDLE_CPU_BOUND, "an idle engine used %.2f processors after %r" % (share, lines))
                self.assertLess(rate, IDLE_WAKE_UP_BOUND, "an idle engine woke %d times a second after %r" % (rate, lines))
            self.assertEqual(eng.quit(), 0)
            if engine.flavour() == "mp":
                self.assertEqual(eng.seen.count(HELPER_GOODBYE), CPUS - 1)
        finally:
            eng.cleanup()


@unittest.skipUnless(engine.flavour() == "mp", "only the multiprocessor build has helper threads")
class FourThreads(unittest.TestCase):
    def setUp(self):
        self.engine = Engine(["--cpus", str(CPUS)], status_lines=False)

    def tearDown(self):
        self.engine.cleanup()

    def send(self, *lines):
        for line in lines:
            self.engine.send(line)

    def played(self, fen, timeout=60):
        """The move sent, checked by chess.js when it is there."""
        m = self.engine.expect(r"move (\S+)", timeout)
        if HAVE_CHESS_JS:
            self.assertEqual(check_lines(fen, [[m.group(1)]]), [None])
        return m.group(1)

    def report(self):
        """The split count and the helpers' busy shares of the report after the move."""
        splits = int(self.engine.expect(SPLIT_LINE.pattern).group(1))
        self.engine.expect(r"  \.\.\.\d+ \( *\d+\.\d\d percent\) terminated early\.")
        shares = []
        for i in range(CPUS - 1):
            m = self.engine.expect(BUSY_LINE.pattern)
            self.assertEqual(self.engine.skipped, [])
            self.assertEqual(int(m.group(1)), i)
            shares.append(float(m.group(2)))
        self.assertTrue(all(0.0 <= s <= 100.0 for s in shares), shares)
        self.engine.expect(r"Hashing percentages: .*")
        return splits, shares

    def quit(self):
        self.assertEqual(self.engine.quit(), 0)
        self.assertEqual(self.engine.seen.count(HELPER_GOODBYE), CPUS - 1)
        # A sanitizer's report would show here.
        self.assertEqual(self.engine.stderr(), "")

    def test_a_search_to_depth_six(self):
        for fen in (MIDDLEGAME, KIWIPETE):
            self.send("new", "force", "setboard " + fen, "sd 6", "go")
            self.engine.expect_line("DEPTH LIMIT --> stop searching now", 120)
            self.played(fen)
            self.assertEqual(self.engine.expect(TELL_LINE.pattern).group(1), "6")
            splits, _ = self.report()
            self.assertGreater(splits, 0)
        self.quit()

    def test_four_threads_find_the_mate_of_one(self):
        scores = []
        for cpus in ("1", str(CPUS)):
            eng = Engine(["--cpus", cpus], status_lines=False)
            try:
                eng.send("setboard " + MATE_IN_THREE)
                eng.send("sd 6")
                eng.send("go")
                eng.expect_line("FORCED MATE --> stop searching now", 120)
                eng.expect_line("move Qxf7")
                scores.append(eng.expect(TELL_LINE.pattern).groups())
                self.assertEqual(eng.quit(), 0)
            finally:
                eng.cleanup()
        # The same mate score; the depth it was proved at may differ.
        self.assertEqual(scores[0][1], scores[1][1])
        self.assertRegex(scores[0][1], r"\+MATE\d+")

    def test_a_search_on_the_clock(self):
        self.send("setboard " + MIDDLEGAME, "st 1", "go")
        self.engine.expect(r"SetMoveTimer: Hard time limit 00:01\.000 seconds\.")
        self.played(MIDDLEGAME)
        self.report()
        # The next search starts from idle helpers.
        self.send("st 1", "go")
        self.engine.expect(r"move \S+", 60)
        self.report()
        self.quit()

    def test_move_now_while_helpers_search(self):
        self.send("setboard " + KIWIPETE, "post", "st 600", "go")
        # A thinking line comes once the search has run a while, with helpers on it.
        self.engine.expect(CONSOLE_LINE.pattern, 120)
        self.send("?")
        self.engine.expect_line("MOVE NOW COMMAND --> stop searching now")
        self.played(KIWIPETE)
        splits, _ = self.report()
        self.assertGreater(splits, 0)
        # Every helper came back: a second search runs and ends as usual.
        self.send("sd 4", "go")
        self.engine.expect_line("DEPTH LIMIT --> stop searching now", 120)
        self.engine.expect(r"move \S+")
        self.send("ping 3")
        self.engine.expect_line("pong 3")
        self.quit()

    def test_quit_while_helpers_search(self):
        self.send("setboard " + MIDDLEGAME, "post", "st 600", "go")
        self.engine.expect(CONSOLE_LINE.pattern, 120)
        self.send("quit")
        self.played(MIDDLEGAME)
        self.quit()


@unittest.skipUnless(engine.flavour() == "mp", "only the multiprocessor build has helper threads")
@engine.needs("chess.js", "fairymax")
class RefereedGame(unittest.TestCase):
    def test_a_short_game_on_the_clock_with_four_threads(self):
        # Against fairymax under "level 0 0:20 0": every move legal, no loss
        # on time, no crash or hang, and a clean exit on "quit".
        us = "%s --cpus %d" % (engine.engine_path(), CPUS)
        with tempfile.TemporaryDirectory(prefix="quorvel-game-") as directory:
            report = os.path.join(directory, "report.json")
            args = [NODE, os.path.join(REFEREE_DIR, "referee.js"), "--white", us, "--black", FAIRYMAX,
                    "--check", "A", "--games", "1", "--tc", "0 0:20 0", "--max-plies", "60",
                    "--report", report, "--log-dir", os.path.join(directory, "logs"), "--quiet"]
            if SANITIZED:
                args += ["--time-grace", SANITIZED_GRACE_MS]
            p = subprocess.run(args, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
            out = p.stdout.decode("utf-8", "replace")
            with open(report) as f:
                data = json.load(f)
            self.assertEqual(p.returncode, 0, json.dumps(data["summary"], indent=1) + out[-2000:])
            self.assertTrue(data["summary"]["ok"], json.dumps(data["summary"], indent=1))
            game = data["games"][0]
            self.assertNotIn("time", (game.get("reason") or "").lower(), game.get("reason"))
            self.assertGreater(len(game["moves"]), 10)


if __name__ == "__main__":
    engine.main()
