"""Test suites from outside: a short, deterministic subset of the committed
problems (tests/data/problems.epd, solutions from stockfish) run with depth
limits, each problem's verdict and the final statistics block word for word,
the committed 1-second script in step with its generator, and a script that
runs itself."""

import os
import re
import sys
import unittest

import engine
from engine import Engine

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import build_problem_script  # noqa: E402

SOLVED = re.compile(r"Problem (\S+) solved in (\d+\.\d) sec\.")
NOT_SOLVED = re.compile(r">>>>> Problem (\S+) was not solved\. <<<<<")
SEARCH_REPORT = re.compile(r"Searched for +\d+\.\d seconds, saw (\d+) nodes .*")
# Depth limits under which the search must find these problems: a piece en
# prise falls to a depth-1 search with quiescence, a mate in 2 to 3 plies.
SUBSET = [("hang", 6, 3), ("mate2", 6, 4)]

# Qg6 mates in two (mate2.002); a4 is legal and does not.
QG6_MATES = "8/5Q2/5b2/5Pk1/8/P1P5/5RPP/RN3K2 w - - 0 1"


def statistics_pattern(correct, incorrect, total, nodes):
    """The final block, every line in full; only the times and averages vary."""
    return [
        "",
        "TEST SCRIPT execution complete.  Final statistics:",
        "--------------------------------------------------",
        "    correct solutions   : %d" % correct,
        "    incorrect solutions : %d" % incorrect,
        "    total problems      : %d" % total,
        "    total nodecount     : %d" % nodes,
        re.compile(r"    avg\. search speed   : +\d+\.\d nps"),
        re.compile(r"    avg\. solution time  : +\d+\.\d sec"),
        re.compile(r"    avg\. search depth   : +\d+\.\d ply"),
        re.compile(r"    script time         : +\d+\.\d sec"),
    ]


def run_script(text, name="suite.script", blocks=1, timeout=300):
    """Writes the script into a fresh engine's directory, runs it, returns every
    line up to the end of its last statistics block. Nothing else is typed
    meanwhile: typed lines would be queued among the script's own."""
    e = Engine(status_lines=False)
    try:
        with open(os.path.join(e.cwd, name), "w") as f:
            f.write(text)
        e.send("script " + name)
        for _ in range(blocks):
            e.expect(r"    script time         : +\d+\.\d sec", timeout)
        return e.seen
    finally:
        e.quit()
        e.cleanup()


def quit_or_kill(e):
    """Ends the engine; one that is blocked is killed, not waited for."""
    try:
        e.quit(timeout=10)
    finally:
        e.cleanup()


class Suite(unittest.TestCase):
    def assertBlock(self, lines, pattern):
        start = lines.index("TEST SCRIPT execution complete.  Final statistics:") - 1
        for got, want in zip(lines[start:start + len(pattern)], pattern):
            if isinstance(want, str):
                self.assertEqual(got, want)
            else:
                self.assertRegex(got, want)

    def test_a_depth_limited_subset_solves_every_problem_and_sums_up(self):
        problems = build_problem_script.read_problems()
        chosen = []
        for kind, count, depth in SUBSET:
            kept = [p for p in problems if p[2].startswith(kind + ".")][:count]
            chosen += [(p, depth) for p in kept]
        text = "force\n" + "".join(build_problem_script.script_text([p], "sd %d" % d)[len("force\n"):]
                                   for p, d in chosen)
        # One problem whose given solution is not what the engine plays.
        text += "setboard %s\nid wrong.001\nsolution a3a4\nsd 4\ngo\n" % QG6_MATES
        # One problem with only a move to avoid.
        text += "setboard %s\nid avoid.001\navoid Re2\nsd 4\ngo\n" % QG6_MATES
        lines = run_script(text)
        verdicts = []
        for line in lines:
            m = SOLVED.fullmatch(line) or NOT_SOLVED.fullmatch(line)
            if m:
                verdicts.append((m.group(1), m.re is SOLVED))
        expected = [(p[2], True) for p, _ in chosen] + [("wrong.001", False), ("avoid.001", True)]
        self.assertEqual(verdicts, expected)
        # A verdict that failed is followed by an empty line, then the score.
        i = lines.index(">>>>> Problem wrong.001 was not solved. <<<<<")
        n = len(chosen) + 1
        self.assertEqual(lines[i + 1:i + 3], ["", "Current suite score: %d correct of %d problems." % (n - 1, n)])
        nodes = sum(int(m.group(1)) for m in map(SEARCH_REPORT.fullmatch, lines) if m)
        self.assertBlock(lines, statistics_pattern(n, 1, n + 1, nodes))
        self.assertEqual(sum(l.startswith("move ") for l in lines), n + 1)

    def test_the_committed_script_is_the_generators_output(self):
        with open(engine.data_path("problems.script")) as f:
            committed = f.read()
        problems = build_problem_script.read_problems()
        self.assertGreaterEqual(len(problems), 50)
        self.assertEqual(committed, build_problem_script.script_text(problems, "st 1"))

    def test_a_script_that_runs_itself_stops_at_the_nesting_bound(self):
        lines = run_script("id outer\nscript self.script\n", name="self.script", blocks=8)
        self.assertEqual(lines.count("Error (scripts nest at most 8 deep): self.script"), 1)
        self.assertEqual(lines.count("TEST SCRIPT execution complete.  Final statistics:"), 8)
        # Zero problems: every counter and average is 0.
        self.assertBlock(lines, statistics_pattern(0, 0, 0, 0))
        for line in ("    avg. search speed   :    0.0 nps", "    avg. solution time  : 0.0 sec",
                     "    avg. search depth   :  0.0 ply"):
            self.assertEqual(lines.count(line), 8)

    def test_input_queued_behind_a_script_waits_for_its_end(self):
        # Each line runs whole, its ";" parts too, before the next line and before "ping 99".
        e = Engine(status_lines=False)
        try:
            with open(os.path.join(e.cwd, "two.script"), "w") as f:
                # The last search, with a short clock, looks at the input often.
                f.write("setboard %s\nid mate2.002;solution Qg6\nsd 4\ngo\n"
                        "setboard %s;id wrong.001\nsolution a3a4;sd 4\ngo\n"
                        "new;force;time 500;sd 5\ngo\n" % (QG6_MATES, QG6_MATES))
            e.send("script two.script;ping 99")
            e.send("ping 100")
            e.expect_line("pong 100", 120)
            lines = e.seen
        finally:
            e.quit()
            e.cleanup()
        end = lines.index("TEST SCRIPT execution complete.  Final statistics:")
        self.assertEqual(lines[end:].count("pong 99"), 1)
        self.assertIn("Problem mate2.002 solved in", "\n".join(lines))
        self.assertIn(">>>>> Problem wrong.001 was not solved. <<<<<", lines)
        self.assertBlock(lines, statistics_pattern(1, 1, 2, sum(int(m.group(1)) for m in
                                                             map(SEARCH_REPORT.fullmatch, lines) if m)))

    def test_files_that_cannot_be_run_get_their_error_line(self):
        e = Engine(status_lines=False)
        try:
            e.send("script")
            e.expect_line("Error (Usage: script <filename>): script")
            e.send("script no such file")
            e.expect_line("Error (file doesn't exist): no")
            os.mkdir(os.path.join(e.cwd, "dir"))
            os.mkfifo(os.path.join(e.cwd, "held"))
            os.symlink("held", os.path.join(e.cwd, "linked"))
            os.symlink("/dev/zero", os.path.join(e.cwd, "zeros"))
            # None of these is waited on: a pipe has no writer, /dev/zero no line end.
            for name in ("dir", "held", "linked", "/dev/zero", "zeros"):
                e.send("script " + name)
                e.expect_line("Error (file can't be opened): %s" % name, timeout=10)
            e.send("ping 3")
            e.expect_line("pong 3", timeout=10)
        finally:
            quit_or_kill(e)

    def test_a_pipe_given_to_any_file_command_holds_up_nothing(self):
        e = Engine(status_lines=False)
        try:
            os.mkfifo(os.path.join(e.cwd, "held.pgn"))
            for line, answer in (("psqt held.pgn", 'LearnPsqtFromPgn: error reading file "held.pgn".'),
                                 ("bestmove held.pgn", 'LearnPsqtFromPgn: error reading file "held.pgn".'),
                                 ("book import held.pgn", 'LearnPgnOpenings: Can\'t read file "held.pgn".'),
                                 ("book hackhack held.pgn", 'FindTerminalPositions: Can\'t read file "held.pgn".')):
                e.send(line)
                e.expect_line(answer, timeout=10)
            e.send("ping 4")
            e.expect_line("pong 4", timeout=10)
        finally:
            quit_or_kill(e)


if __name__ == "__main__":
    engine.main()
