"""The PGN tools: "psqt" and "bestmove" run by the real programs, with the
three-second search of "bestmove" as it is; the table against the one
chess.js computed, the suite lines against chess.js's positions and legal
moves, the error lines, the log, the help list and the state left behind."""

import os
import re
import tempfile
import unittest

import engine
from engine import Engine, data_path, run

# The two positions of tests/data/bestmove.pgn that are searched (board, side,
# castling, en passant), with their legal moves as chess.js lists them.
SPANISH = [
    ("r2qr1k1/1b2bp2/p2p1np1/1pnPp1Bp/P1p1P3/2P2NNP/1PBQ1PP1/R3R1K1 w - -", "Ra3",
     "Bxf6 Bh6 Bh4 Bf4 Be3 a5 axb5 Nd4 Nxe5 Nh4 Nh2 Nf5 Nxh5 Nh1 Nf1 Ne2 h4 b3 b4 Bb3 Bd3 Bd1 Bb1 Qd3 Qd4 Qe3 "
     "Qf4 Qe2 Qd1 Qc1 Ra2 Ra3 Rab1 Rac1 Rad1 Re2 Re3 Rf1 Red1 Rec1 Reb1 Kh2 Kh1 Kf1"),
    ("r2qr1k1/1b2bp2/p2p1np1/1pnPp1Bp/P1p1P3/R1P2NNP/1PBQ1PP1/4R1K1 b - -", "Nfd7",
     "Rb8 Rc8 Ra7 Qd7 Qc7 Qb6 Qa5 Qc8 Qb8 Rf8 Kh8 Kh7 Kg7 Kf8 Bc8 Bc6 Bxd5 Bf8 a5 Nfd7 Nh7 Ng4 Nfxe4 Nxd5 b4 "
     "bxa4 Ncd7 Ne6 Ncxe4 Nd3 Nb3 Nxa4 h4"),
]
SPANISH_MOVES = ("e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7 Re1 b5 Bb3 d6 c3 O-O h3 Nb8 d4 Nbd7 Nbd2 Bb7 Bc2 Re8 "
                 "Nf1 Bf8 Ng3 g6 a4 c5 d5 c4 Bg5 h6 Be3 Nc5 Qd2 h5 Bg5 Be7 Ra3 Nfd7").split()

TABLE = re.compile(r"ULONG g_PSQT\[12\]\[128\] = \{\n.*?\};\n", re.S)
TIMER = re.compile(r"(SOFT|HARD) TIMER \((\d+\.\d) sec\) --> stop searching now")


def moves_listed(text):
    """The SAN moves of a "dump moves" listing, in order."""
    moves = []
    for line in text.splitlines():
        m = re.fullmatch(r"\s*\d+\.\t(\S+)\t(\S*)", line)
        if m:
            moves.extend(x for x in m.groups() if x)
    return moves


class Psqt(unittest.TestCase):
    def test_table_matches_chessjs_and_progress_stays_out_of_the_log(self):
        with tempfile.TemporaryDirectory(prefix="quorvel-") as cwd:
            _, out, _ = run(["--batch", "--command", "psqt " + data_path("games.pgn")], cwd=cwd)
            with open(os.path.join(cwd, "quorvel.log"), encoding="utf-8", errors="replace") as f:
                log = f.read()
        with open(data_path("games_psqt.txt")) as f:
            expected = f.read()
        table = TABLE.search(out)
        self.assertIsNotNone(table, out[-2000:])
        self.assertEqual(table.group(0), expected)
        self.assertIn("(100.00% done)\r", out)
        self.assertNotIn("% done", log)
        self.assertIn(expected, log)

    def test_damaged_files_never_end_the_program(self):
        with tempfile.TemporaryDirectory(prefix="quorvel-") as cwd:
            junk = os.path.join(cwd, "junk.pgn")
            with open(junk, "wb") as f:
                f.write(b"[Event \"x\"]\n\n1. e4 {" + bytes(range(256)) * 40 + b"\n\n[\x00\xff\n\n" +
                        b"1. " + b"Nf3 " * 5000 + b"\n\n[Event]\n1. e4 e5 2. Qh")
            e = Engine(cwd=cwd)
            try:
                e.send("force")
                e.send("psqt " + junk)
                e.expect(r".*ULONG g_PSQT\[12\]\[128\] = \{")
                e.expect_line("};")
                e.send("bestmove " + junk)
                e.send("ping 7")
                e.expect_line("pong 7")
                self.assertFalse([l for l in e.skipped if l.startswith("setboard ")], e.skipped)
                self.assertEqual(e.quit(), 0)
            finally:
                e.cleanup()


class BestMove(unittest.TestCase):
    def test_suite_lines_state_and_the_next_game(self):
        e = Engine()
        try:
            e.send("force")
            e.send("bestmove " + data_path("bestmove.pgn"))
            # The progress line ends in a carriage return: what follows it shares its line.
            e.expect(r".*" + re.escape('Error in PGN(?)  Can\'t play move "Ke3"'))
            lines, timers = [], []
            while len(lines) < 6:
                line = e.next_line(timeout=60)
                self.assertIsNotNone(line, e.seen[-10:])
                m = TIMER.search(line)
                if m:
                    timers.append(float(m.group(2)))
                for word in ("setboard ", "gmmove ", "solution "):
                    if word in line:
                        lines.append(line[line.index(word):])
            # Each position is searched until its three seconds are up.
            self.assertEqual(len(timers), 2, e.seen[-12:])
            self.assertTrue(all(t >= 3.0 for t in timers), timers)
            for k, (fen, played, legal) in enumerate(SPANISH):
                setboard, gmmove, solution = lines[3 * k:3 * k + 3]
                self.assertEqual(" ".join(setboard.split()[1:5]), fen)
                self.assertEqual(gmmove, "gmmove " + played)
                self.assertTrue(solution.startswith("solution "), solution)
                self.assertIn(solution.split()[1].rstrip("+#"), legal.split())

            # The depth limit stays for time alone, the official game is the last game.
            e.send("sd")
            e.expect_line("Current maximum depth limit is 4095 ply.")
            e.send("dump moves")
            e.expect(r"\s*21\.\tRa3\tNfd7")
            self.assertEqual(moves_listed("\n".join(e.skipped + ["21.\tRa3\tNfd7"])), SPANISH_MOVES)
            e.send("dump pgn")
            e.expect_line('[White "First, Player"]')
            e.expect_line('[Black "Second"]')

            # "new" restores the usual depth limit and the start position.
            e.send("new")
            e.send("sd")
            e.expect_line("Current maximum depth limit is 63 ply.")
            e.send("dump moves")
            e.send("ping 1")
            e.expect_line("pong 1")
            self.assertEqual(moves_listed("\n".join(e.skipped)), [])
            self.assertEqual(e.quit(), 0)
        finally:
            e.cleanup()


class Refusals(unittest.TestCase):
    def test_error_lines_and_the_engine_goes_on(self):
        missing = os.path.join(tempfile.gettempdir(), "no-such-dir-quorvel", "x.pgn")
        cases = [
            ("bestmove", "Error (missing filename)"),
            ("psqt", "Error (missing filename)"),
            ("bestmove " + missing, 'LearnPsqtFromPgn: file "%s" doesn\'t exist.' % missing),
            ("psqt " + missing, 'LearnPsqtFromPgn: file "%s" doesn\'t exist.' % missing),
            ("psqt " + data_path("games.pgn") + "/x", "Stat failed."),
            ("bestmove " + tempfile.gettempdir(), 'LearnPsqtFromPgn: error reading file "%s".' % tempfile.gettempdir()),
        ]
        e = Engine()
        try:
            e.send("force")
            for n, (command, answer) in enumerate(cases):
                e.send(command)
                e.send("ping %d" % n)
                e.expect_line(answer)
                e.expect_line("pong %d" % n)
            e.send("sd")
            e.expect_line("Current maximum depth limit is 63 ply.")
            self.assertEqual(e.quit(), 0)
        finally:
            e.cleanup()

    def test_hidden_from_help(self):
        _, out, _ = run(["--batch", "--command", "help"])
        self.assertIn("perft", out)
        self.assertIsNone(re.search(r"^(bestmove|psqt)\b", out, re.M), out)


if __name__ == "__main__":
    engine.main()
