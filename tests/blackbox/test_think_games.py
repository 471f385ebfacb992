"""Whole games on the clock, refereed: under "level 0 1 0" and "level 40 1 0",
with "time" and "otim" sent before every move as an interface sends them,
the engine plays against fairymax (a game with each colour) and against
itself, up to 80 moves each, without losing on time, every move legal (the
referee checks each with chess.js), and no move takes much longer than the
hard limit the engine announced for it."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import engine
from engine import NODE, REFEREE_DIR

FAIRYMAX = engine.tool("fairymax")
# Sanitizer and debug builds run several times slower: their clocks prove nothing.
SLOW_BUILD = os.environ.get("QUORVEL_GAMES") == "small"

MAX_PLIES = 160
# The announced hard limit may be passed by the time between two polls of
# the clock and by the pipes; the test allows a generous margin over the
# 0.1 s that a quiet machine keeps, since other tests run beside it.
OVERSTEP_MARGIN_SEC = 0.5
# A sanitizer build is many times slower, and its search polls the clock only
# every so many nodes: there neither the hard limit nor the clock is timed,
# and the referee tolerates overstepping the clock by SANITIZED_GRACE_MS.
SANITIZED_GRACE_MS = "10000"
SANITIZED = "-fsanitize" in subprocess.run([engine.engine_path(), "--command", "quit"], stdout=subprocess.PIPE,
                                           stderr=subprocess.DEVNULL, timeout=60).stdout.decode("utf-8", "replace")
HARD_LINE = "SetMoveTimer: Hard time limit"
HARD_TIME = re.compile(r"SetMoveTimer: Hard time limit (?:(\d+):)?(\d+):(\d+\.\d+) seconds\.")


def seconds(line):
    m = HARD_TIME.search(line)
    assert m, line
    return int(m.group(1) or 0) * 3600 + int(m.group(2)) * 60 + float(m.group(3))


def referee(tc, white, black, directory):
    """Starts one refereed game and returns the process and its report's name;
    every side that is this engine is checked."""
    report = os.path.join(directory, "report.json")
    args = [NODE, os.path.join(REFEREE_DIR, "referee.js"), "--white", white, "--black", black, "--games", "1",
            "--tc", tc, "--max-plies", str(MAX_PLIES), "--record-regex", HARD_LINE, "--report", report,
            "--log-dir", os.path.join(directory, "logs"), "--quiet"]
    if SANITIZED:
        args += ["--time-grace", SANITIZED_GRACE_MS]
    for label, command in (("A", white), ("B", black)):
        if command == engine.engine_path():
            args += ["--check", label]
    return subprocess.Popen(args, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT), report


@engine.needs("chess.js", "fairymax")
@unittest.skipIf(SLOW_BUILD, "timed games need an optimised build")
class TimedGames(unittest.TestCase):
    def test_games_on_the_clock(self):
        # Every game runs at once, each in a referee of its own.
        us = engine.engine_path()
        games = [(tc, white, black) for tc in ("0 1 0", "40 1 0")
                 for white, black in ((us, FAIRYMAX), (FAIRYMAX, us), (us, us))]
        directories = {g: tempfile.mkdtemp(prefix="quorvel-games-") for g in games}
        try:
            runs = {g: referee(*g, d) for g, d in directories.items()}
            for (tc, white, black), (proc, report) in runs.items():
                out = proc.communicate(timeout=540)[0].decode("utf-8", "replace")
                what = "%s, %s against %s" % (tc, os.path.basename(white), os.path.basename(black))
                with self.subTest(game=what):
                    self.check_match(what, proc.returncode, out, report)
        finally:
            for d in directories.values():
                shutil.rmtree(d, ignore_errors=True)

    def check_match(self, tc, rc, out, report):
        self.assertTrue(os.path.exists(report), out)
        with open(report) as f:
            data = json.load(f)
        summary = data["summary"]
        self.assertEqual(rc, 0, json.dumps(summary.get("fatalErrors"), indent=1) + out[-2000:])
        self.assertTrue(summary["ok"], json.dumps(summary, indent=1))
        worst = 0.0
        for game in data["games"]:
            self.assertNotIn("time", (game.get("reason") or "").lower(), game["reason"])
            plies = len(game["moves"])
            self.assertTrue(plies == MAX_PLIES or game["termination"] != "move limit", game["termination"])
            for label in ("A", "B"):
                if not data["engines"][label]["checked"]:
                    continue
                colour = "w" if game["white"]["label"] == label else "b"
                worst = max(worst, self.check_moves(game, label, colour))
        lengths = [len(g["moves"]) for g in data["games"]]
        print("level %s: %s plies, largest time past the hard limit %.3f s" % (tc, lengths[0], worst))

    def check_moves(self, game, label, colour):
        """Checks one engine's moves of a game; returns its largest time past the hard limit."""
        self.assertFalse([e for e in game["errors"] if e["engine"] == label], game["errors"])
        # Each hard limit is announced while the history holds the moves before the engine's move.
        hard = {hit["ply"]: seconds(hit["line"]) for hit in game["ponder"][label] if HARD_LINE in hit["line"]}
        moves = [m for m in game["moves"] if m["colour"] == colour]
        self.assertGreater(len(moves), 0)
        worst = 0.0
        for move in moves:
            limit = hard.get(move["ply"] - 1)
            self.assertIsNotNone(limit, "no hard limit announced for ply %d" % move["ply"])
            overstep = move["ms"] / 1000.0 - limit
            worst = max(worst, overstep)
            if not SANITIZED:
                self.assertLessEqual(overstep, OVERSTEP_MARGIN_SEC,
                                     "ply %d took %d ms, hard limit %.3f s" % (move["ply"], move["ms"], limit))
                self.assertGreater(move["clockMs"], 0)
        return worst


if __name__ == "__main__":
    engine.main()
