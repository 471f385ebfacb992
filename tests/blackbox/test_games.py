"""Whole games through the referee (tests/referee): the engine plays fairymax
from varied start positions with both colours, and itself with pondering on.
The referee speaks the protocol as an interface does and checks every move
with chess.js; these tests then replay its reports, the engine's own PGN of
each game and the engine's result lines.

QUORVEL_GAMES=small (set by CMake for the sanitizer builds) plays fewer games."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import engine
from engine import NODE, REFEREE_DIR

REFEREE = os.path.join(REFEREE_DIR, "referee.js")
VERIFY = os.path.join(REFEREE_DIR, "verify-report.js")
FAIRYMAX = engine.tool("fairymax")

SMALL = os.environ.get("QUORVEL_GAMES") == "small"
# Ends after which the side to move has no move: the referee sends the last
# move in play mode, and the engine announces the end with this line. After a
# third repetition or the fifty-move rule the referee sends it in force mode
# (an engine may play on, as chess.js also counts the start position, which
# the engine does not), so any line the engine prints must then only agree.
OWN_ENDS = {
    "checkmate": re.compile(r"(1-0 \{white checkmates\}|0-1 \{black checkmates\})$"),
    "stalemate": re.compile(r"1/2-1/2 \{stalemate\}$"),
}
DRAW_LINES = {
    "repetition": re.compile(r"1/2-1/2 \{third repetition of position\}$"),
    "fifty moves": re.compile(r"1/2-1/2 \{fifty moves without progress\}$"),
}
PGN_RESULT = re.compile(r'^\[Result "([^"]*)"\]$', re.M)

def engine_command():
    command = engine.engine_path()
    if engine.flavour() == "mp":
        command += " --cpus 2"
    return command


def start_lines():
    with open(engine.data_path("game_starts.fen")) as f:
        return [l for l in f.read().splitlines() if l.strip() and not l.lstrip().startswith("#")]


class Match:
    """One referee run; several run side by side, each on its own starts."""

    def __init__(self, directory, name, starts, args):
        self.dir = os.path.join(directory, name)
        os.makedirs(self.dir)
        self.fens = os.path.join(self.dir, "starts.fen")
        with open(self.fens, "w") as f:
            f.write("\n".join(starts) + "\n")
        self.report_path = os.path.join(self.dir, "report.json")
        self.logs = os.path.join(self.dir, "logs")
        self.command = [NODE, REFEREE, "--fens", self.fens, "--report", self.report_path, "--log-dir", self.logs,
                        "--quiet", "--after-result", "dump pgn"] + args
        self.proc = subprocess.Popen(self.command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=self.dir)

    def finish(self, timeout):
        out, _ = self.proc.communicate(timeout=timeout)
        self.output = out.decode("utf-8", "replace")
        self.returncode = self.proc.returncode
        with open(self.report_path) as f:
            self.report = json.load(f)
        return self

    def verify(self, labels):
        args = [NODE, VERIFY, self.report_path]
        for label in labels:
            args += ["--pgn", label]
        p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        return p.returncode, p.stdout.decode("utf-8", "replace")

    def describe(self):
        """What a failure message shows: the summary, each game's errors and the log tails."""
        lines = [" ".join(self.command), self.output, json.dumps(self.report.get("summary"), indent=1)]
        for g in self.report.get("games", []):
            lines.append("game %s: %s %s %s" % (g["game"], g.get("result"), g.get("reason"), g.get("errors")))
        for name in ("A.log", "B.log"):
            path = os.path.join(self.logs, name)
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    lines.append("--- %s (tail)\n%s" % (name, "".join(f.readlines()[-40:])))
        return "\n".join(lines)


def to_move(fen, plies):
    """The side to move after so many plies from the FEN."""
    first = fen.split()[1]
    return first if plies % 2 == 0 else {"w": "b", "b": "w"}[first]


def fairymax_specs():
    """Two starts a match, each played with both colours against fairymax.
    Ten seconds for 40 moves: the engine budgets in whole seconds of its clock,
    and on a loaded machine each move costs some tens of milliseconds outside
    the search. The sanitizer builds search many times slower and pay much
    more for each move outside the search, so they play half the moves."""
    starts = start_lines()
    control, plies = "40 0:10 0", "80"
    if SMALL:
        starts = starts[1:2] + starts[4:5]
        plies = "40"
    specs = []
    for i in range(0, len(starts), 2):
        specs.append(("fairymax-%d" % (i // 2), starts[i:i + 2],
                      ["--white", engine_command(), "--black", FAIRYMAX, "--check", "A", "--colours", "pairs",
                       "--tc", control, "--max-plies", plies]))
    return specs


def ponder_specs():
    """The engine against itself, pondering, one start a match. Above 9 seconds
    on the clock the engine ponders; the increment keeps it there."""
    starts = start_lines()[2:4]
    if SMALL:
        starts = starts[:1]
    return [("ponder-%d" % i, [start], ["--white", engine_command(), "--black", engine_command(), "--check", "A",
                                         "--check", "B", "--colours", "fixed", "--tc", "0 0:10 1", "--max-plies",
                                         "40", "--ponder", "--ponder-check"])
            for i, start in enumerate(starts)]


@engine.needs("chess.js", "fairymax")
class RefereeGames(unittest.TestCase):
    """Every match starts at once, so the games of both tests run side by side."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="quorvel-games-")
        fairymax, ponder = fairymax_specs(), ponder_specs()
        matches = [Match(cls.dir, *plan) for plan in fairymax + ponder]
        for m in matches:
            m.finish(timeout=900)
        cls.fairymax, cls.ponder = matches[:len(fairymax)], matches[len(fairymax):]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def check_match(self, match, labels):
        """Every game played to a correct end, the engine's records and result lines agreeing with it."""
        what = match.describe()
        self.assertEqual(match.returncode, 0, what)
        summary = match.report["summary"]
        self.assertTrue(summary["ok"], what)
        self.assertEqual(summary["skipped"], 0, what)
        self.assertEqual(summary["fatalErrors"], [], what)
        rc, verified = match.verify(labels)
        self.assertEqual(rc, 0, verified + what)
        for g in match.report["games"]:
            self.assertIsNone(g.get("skipped"), what)
            self.assertEqual([e for e in g["errors"] if e["engine"] in labels], [], what)
            for label in labels:
                record = g["pgn"][label]
                self.assertEqual(PGN_RESULT.findall(record), [g["result"]], "game %s: %s" % (g["game"], record))
                claims = [c["line"] for c in g["claims"] if c["engine"] == label]
                # A result line the engine prints is the game's result.
                for line in claims:
                    self.assertTrue(line.startswith(g["result"] + " "), "game %s: %s for %s" % (g["game"], line,
                                                                                                 g["result"]))
                # A draw it announces is the draw by rule that ended the game.
                if g["termination"] in DRAW_LINES:
                    for line in claims:
                        self.assertTrue(DRAW_LINES[g["termination"]].match(line), "game %s: %s" % (g["game"], line))
                # An end it can see for itself, it announces.
                own = OWN_ENDS.get(g["termination"])
                if own is not None:
                    self.assertTrue(any(own.match(line) for line in claims),
                                    "game %s ended by %s; engine %s said %s" % (g["game"], g["termination"], label,
                                                                               claims))

    @staticmethod
    def least_time_left(matches, labels):
        """The least time an engine under test had left after a move, in ms, over all games."""
        least = None
        for m in matches:
            for g in m.report["games"]:
                for move in g["moves"]:
                    side = g["white"] if move["colour"] == "w" else g["black"]
                    if side["label"] in labels and (least is None or move["clockMs"] < least):
                        least = move["clockMs"]
        return least

    def test_against_fairymax_from_varied_starts(self):
        score = {"wins": 0, "draws": 0, "losses": 0}
        games = 0
        for m in self.fairymax:
            self.check_match(m, ["A"])
            for key in score:
                score[key] += m.report["summary"]["score"]["A"][key]
            games += m.report["summary"]["played"]
        self.assertEqual(games, 2 * sum(len(plan[1]) for plan in fairymax_specs()))
        ends = {}
        for m in self.fairymax:
            for g in m.report["games"]:
                ends[g["reason"]] = ends.get(g["reason"], 0) + 1
        print("against fairymax: %d games, +%d =%d -%d (%s), least time left after a move %d ms" % (
            games, score["wins"], score["draws"], score["losses"],
            ", ".join("%s %d" % kv for kv in sorted(ends.items())), self.least_time_left(self.fairymax, ["A"])))

    def test_against_itself_with_pondering(self):
        hits = misses = games = 0
        for match in self.ponder:
            self.check_match(match, ["A", "B"])
            games += match.report["summary"]["played"]
            for g in match.report["games"]:
                for label in ("A", "B"):
                    colour = "w" if g["white"]["label"] == label else "b"
                    seen = set()
                    for line in g["ponder"][label]:
                        # A ponder line answers the opponent's move: the engine is then on move, once a ply.
                        where = "game %s: %s" % (g["game"], line)
                        self.assertEqual(to_move(g["start"]["fen"], line["ply"]), colour, where)
                        self.assertNotIn(line["ply"], seen, where)
                        seen.add(line["ply"])
                        if line["line"] == "PREDICTED MOVE PLAYED --> converting to search":
                            hits += 1
                        else:
                            self.assertEqual(line["line"], "NONPREDICTED MOVE PLAYED --> stop pondering now", where)
                            misses += 1
        what = "\n".join(m.describe() for m in self.ponder)
        self.assertGreater(hits, 0, what)
        if not SMALL:
            self.assertGreater(misses, 0, what)
        print("against itself with pondering: %d games, %d ponder hits, %d misses, least time left %d ms" % (
            games, hits, misses, self.least_time_left(self.ponder, ["A", "B"])))



if __name__ == "__main__":
    engine.main()
