"""The official game from the console: moves in both notations, refused
moves, take-backs, the side-to-move commands, results and the PGN record."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import engine
from engine import HAVE_CHESS_JS, NO_CHESS_JS, Engine, drop_input_notices, drop_status_lines, run
from test_protocol import replay_pgn

# A game in force mode with coordinate and SAN moves, en passant, an
# under-promotion, a reply to check, castling short and long; each move with
# the FEN chess.js 1.4.0 gives after it.
GAME = [
    ("e2e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"),
    ("Nf6", "rnbqkb1r/pppppppp/5n2/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 1 2"),
    ("e5", "rnbqkb1r/pppppppp/5n2/4P3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2"),
    ("d7d5", "rnbqkb1r/ppp1pppp/5n2/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3"),
    ("e5d6", "rnbqkb1r/ppp1pppp/3P1n2/8/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3"),
    ("e6", "rnbqkb1r/ppp2ppp/3Ppn2/8/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 4"),
    ("dxc7", "rnbqkb1r/ppP2ppp/4pn2/8/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 4"),
    ("Bf8e7", "rnbqk2r/ppP1bppp/4pn2/8/8/8/PPPP1PPP/RNBQKBNR w KQkq - 1 5"),
    ("c7b8n", "rNbqk2r/pp2bppp/4pn2/8/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 5"),
    ("O-O", "rNbq1rk1/pp2bppp/4pn2/8/8/8/PPPP1PPP/RNBQKBNR w KQ - 1 6"),
    ("d4", "rNbq1rk1/pp2bppp/4pn2/8/3P4/8/PPP2PPP/RNBQKBNR b KQ - 0 6"),
    ("Qa5+", "rNb2rk1/pp2bppp/4pn2/q7/3P4/8/PPP2PPP/RNBQKBNR w KQ - 1 7"),
    ("Nc3", "rNb2rk1/pp2bppp/4pn2/q7/3P4/2N5/PPP2PPP/R1BQKBNR b KQ - 2 7"),
    ("Rd8", "rNbr2k1/pp2bppp/4pn2/q7/3P4/2N5/PPP2PPP/R1BQKBNR w KQ - 3 8"),
    ("Bf4", "rNbr2k1/pp2bppp/4pn2/q7/3P1B2/2N5/PPP2PPP/R2QKBNR b KQ - 4 8"),
    ("Nd5", "rNbr2k1/pp2bppp/4p3/q2n4/3P1B2/2N5/PPP2PPP/R2QKBNR w KQ - 5 9"),
    ("Qd2", "rNbr2k1/pp2bppp/4p3/q2n4/3P1B2/2N5/PPPQ1PPP/R3KBNR b KQ - 6 9"),
    ("h6", "rNbr2k1/pp2bpp1/4p2p/q2n4/3P1B2/2N5/PPPQ1PPP/R3KBNR w KQ - 0 10"),
    ("O-O-O", "rNbr2k1/pp2bpp1/4p2p/q2n4/3P1B2/2N5/PPPQ1PPP/2KR1BNR b - - 1 10"),
    ("Nxc3", "rNbr2k1/pp2bpp1/4p2p/q7/3P1B2/2n5/PPPQ1PPP/2KR1BNR w - - 0 11"),
]
SANS = ["e4", "Nf6", "e5", "d5", "exd6", "e6", "dxc7", "Be7", "cxb8=N", "O-O", "d4", "Qa5+", "Nc3", "Rd8", "Bf4",
        "Nd5", "Qd2", "h6", "O-O-O", "Nxc3"]
START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"

FEN_LINE = re.compile(r"Current board FEN is: (.*)")
UNKNOWN = 'Unknown/illegal move/command: "%s"'
# A game set up with checks by both sides, typed with and without their marks,
# in both notations; then the engine, to move, has one mate.
CHECKS_FEN = "6k1/5ppp/8/8/8/8/q4PPP/RR3K2 w - - 0 1"
CHECKS_TYPED = ["f1g1", "Qxf2", "Kh1", "f2e2", "Rb8+", "e2e8"]
CHECKS_SANS = ["Kg1", "Qxf2+", "Kh1", "Qe2", "Rb8+", "Qe8", "Rxe8#"]


def same_fen(ours, theirs):
    """Board, side, castling and en passant agree. The half-move clocks differ by design (castling
    resets ours), and our move number is always 0."""
    return ours.split()[:4] == theirs.split()[:4]


def session(lines):
    """Runs the engine on the lines (standard input then ends) and returns its output, status lines dropped."""
    rc, out, _ = run([], stdin_text="\n".join(lines) + "\n")
    assert rc == 0, out
    return drop_status_lines(drop_input_notices(out))


def fens(out):
    return [m.group(1) for m in map(FEN_LINE.fullmatch, out.splitlines()) if m]


def pgn_records(out):
    """The PGN records in the output: from an Event tag to the empty line after the movetext."""
    records, current, movetext = [], None, False
    for line in out.splitlines():
        if line.startswith("[Event "):
            current, movetext = [], False
        if current is None:
            continue
        current.append(line)
        if line == "" and movetext:
            records.append("\n".join(current) + "\n")
            current = None
        elif line and not line.startswith("["):
            movetext = True
    return records


def movetext_sans(record):
    body = record.split("\n\n", 1)[1]
    body = re.sub(r"\{[^}]*\}", " ", body)
    return [t for t in body.split() if not re.fullmatch(r"\d+\.|1-0|0-1|1/2-1/2|\*", t)]


class ForceModeGame(unittest.TestCase):
    def test_each_move_gives_the_right_position(self):
        lines = ["force"]
        for move, _ in GAME:
            lines += [move, "setboard"]
        out = session(lines)
        got = fens(out)
        self.assertEqual(len(got), len(GAME), out)
        for (move, want), ours in zip(GAME, got):
            self.assertTrue(same_fen(ours, want), "%s: %s, expected %s" % (move, ours, want))
        self.assertNotIn("Unknown/illegal", out)

    def test_refused_moves_change_nothing(self):
        refused = ["e2e5", "e7e5", "Ne4", "Nd2", "O-O", "e1g1", "exd5", "e8=Q", "a7a8q", "Qh5x"]
        lines = ["force", "setboard 4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1"]
        for move in refused:
            lines += [move, "setboard"]
        lines += ["Nbd2", "setboard"]
        out = session(lines)
        for move in refused:
            self.assertIn(UNKNOWN % move, out)
        got = fens(out)
        self.assertEqual(got[:-1], ["4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 0"] * len(refused))
        self.assertEqual(got[-1], "4k3/8/8/8/8/5N2/3N4/4K3 b - - 1 0")

    def test_undo_remove_and_the_move_list(self):
        lines = ["force"] + [m for m, _ in GAME[:5]] + ["dump moves", "undo", "setboard", "remove", "setboard",
                                                      "remove", "remove", "undo", "setboard", "Nf3", "remove",
                                                      "setboard"]
        out = session(lines)
        self.assertIn("\twhite\tblack\n\t-----\t-----\n 1.\te4\tNf6\n 2.\te5\td5\n 3.\texd6\t\n", out)
        got = fens(out)
        self.assertTrue(same_fen(got[0], GAME[3][1]), got)
        self.assertTrue(same_fen(got[1], GAME[1][1]), got)
        self.assertTrue(same_fen(got[2], START), got)
        self.assertTrue(same_fen(got[3], START), got)
        # With nothing left remove fails at once; with one move left it takes it back, then fails.
        self.assertEqual(out.count("Error (unable to takeback move)\n"), 2)
        self.assertIn("Error (can't undo): undo\n", out)

    def test_white_and_black_set_the_side_to_move(self):
        out = session(["force", "e2e4", "d7d5", "e4e5", "f7f5", "setboard", "black", "setboard", "white",
                       "setboard", "force", "e5f6", "Nf3", "setboard"])
        got = fens(out)
        self.assertEqual(got[0], "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 0")
        # The en-passant chance goes with the side to move.
        self.assertEqual(got[1], "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 0")
        self.assertEqual(got[2], "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 0")
        self.assertIn(UNKNOWN % "e5f6", out)
        self.assertEqual(got[3], "rnbqkbnr/ppp1p1pp/8/3pPp2/8/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 0")

    def test_setboard_refuses_a_bad_position(self):
        out = session(["setboard 4k3/8/8/8/8/8/8/K3K3 w - - 0 1", "setboard", "setboard 8/8/8/8/8/8/8/8 w - - 0 1",
                       "setboard k7/8/8/8/8/8/8/K7 b - - 0 1", "setboard"])
        self.assertIn("Error (malformed FEN): 4k3/8/8/8/8/8/8/K3K3 w - - 0 1\n", out)
        self.assertIn("Error (malformed FEN): 8/8/8/8/8/8/8/8 w - - 0 1\n", out)
        self.assertEqual(fens(out), ["rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0",
                                     "k7/8/8/8/8/8/8/K7 b - - 0 0"])


class FiftyMoves(unittest.TestCase):
    FIFTY = "1/2-1/2 {fifty moves without progress}"

    def test_a_half_move_clock_of_a_hundred_or_more_is_kept_and_the_draw_declared(self):
        e = Engine(status_lines=False)
        try:
            # Kept through setboard and a take-back that rebuilds the root from the stored FEN.
            e.send("force")
            e.send("setboard 4k3/8/8/8/8/8/8/R3K3 w - - 110 75")
            e.send("Ra2")
            e.send("setboard")
            e.expect_line("Current board FEN is: 4k3/8/8/8/8/8/R7/4K3 b - - 111 0")
            e.send("undo")
            e.send("setboard")
            e.expect_line("Current board FEN is: 4k3/8/8/8/8/8/8/R3K3 w - - 110 0")
            # The game is already drawn: declared at once, without a move.
            e.send("sd 3")
            e.send("go")
            e.expect_line(self.FIFTY)
            self.assertFalse([l for l in e.skipped if l.startswith("move ")], e.skipped)
            # From 99, after the engine's move.
            e.send("setboard 4k3/8/8/8/8/8/8/R3K3 w - - 99 75")
            e.send("go")
            e.expect(r"move R\S+")
            e.expect_line(self.FIFTY)
            self.assertEqual(e.quit(), 0)
        finally:
            e.cleanup()


class TakenBackGameEnds(unittest.TestCase):
    """A take-back of the move that ended the game leaves it without a result, whoever ended it."""

    def test_the_record_ends_in_a_star_until_the_game_ends_again(self):
        cases = [
            # The engine mates; the move and the two last moves are taken back.
            (["f3", "e5", "g4", "go"], re.escape("0-1 {black checkmates}"), "undo", " 1. f3 e5  2. g4 *"),
            (["f3", "e5", "g4", "go"], re.escape("0-1 {black checkmates}"), "remove", " 1. f3 e5 *"),
            # The engine's move draws by the fifty-move rule.
            (["setboard 4k3/8/8/8/8/8/8/R3K3 w - - 99 75", "go"], re.escape(FiftyMoves.FIFTY), "undo", "*"),
            # The result command ends the game in play, and writes its record.
            (["e4", "e5", "playother", "result 1-0 {Black resigns}"], r".* \{Black resigns\} 1-0", "undo",
             " 1. e4 *"),
        ]
        for typed, end, takeback, movetext in cases:
            with self.subTest(typed=typed, takeback=takeback):
                e = Engine(status_lines=False)
                try:
                    e.send("force")
                    e.send("sd 3")
                    for line in typed:
                        e.send(line)
                    e.expect(end, timeout=10)
                    e.send(takeback)
                    e.send("dump pgn")
                    e.expect_line('[Result "*"]', timeout=10)
                    e.expect_line("", timeout=10)
                    e.expect_line(movetext, timeout=10)
                    e.send("ping 1")
                    e.expect_line("pong 1", timeout=10)
                    self.assertFalse([l for l in e.skipped if "{" in l], e.skipped)
                    # Played on, the game ends again with its own result.
                    if takeback == "undo" and typed[0] == "f3":
                        e.send("go")
                        e.expect(end, timeout=10)
                        e.send("dump pgn")
                        e.expect_line('[Result "0-1"]', timeout=10)
                        e.expect_line(" 1. f3 e5  2. g4 Qh4# {no description available} 0-1", timeout=10)
                    self.assertEqual(e.quit(), 0)
                finally:
                    e.cleanup()


class Records(unittest.TestCase):
    # The moves are typed in force mode, so that the engine answers none of
    # them; then it takes a side again, so that "result" ends a game in play.
    GAME_LINES = ["new", "force", "name Ann \"Q\" O\\Neil", "rating 2200 1850"] + [m for m, _ in GAME] + ["playother"]

    def test_result_writes_the_record_and_ends_the_game(self):
        out = session(self.GAME_LINES + ["result 0-1 {White resigns}", "b2c3", "dump pgn"])
        records = pgn_records(out)
        self.assertEqual(len(records), 2, out)
        record = records[0]
        self.assertIn('[White "Ann \\"Q\\" O\\\\Neil"]\n', record)
        self.assertIn('[Black "quorvel"]\n', record)
        self.assertIn('[Result "0-1"]\n', record)
        self.assertIn('[WhiteElo "1850"]\n[BlackElo "2200"]\n', record)
        self.assertNotIn("FEN", record)
        self.assertEqual(movetext_sans(record), SANS)
        self.assertIn(" {White resigns} 0-1\n\n", record)
        # In force mode afterwards: the move typed after the result is the user's, and the game goes on.
        self.assertEqual(movetext_sans(records[1]), SANS + ["bxc3"])

    @engine.needs("pgn-extract")
    def test_a_standard_tool_reads_the_record(self):
        out = session(self.GAME_LINES + ["result 0-1 {White resigns}", "setboard 4k3/8/8/8/8/8/4P3/4K3 b - - 0 1",
                                         "Kd7", "e4", "result 1/2-1/2", "dump pgn"])
        records = pgn_records(out)
        self.assertEqual(len(records), 2, out)
        directory = tempfile.mkdtemp(prefix="quorvel-pgn-")
        try:
            path = os.path.join(directory, "games.pgn")
            with open(path, "w") as f:
                f.write("\n".join(records))
            p = subprocess.run([engine.tool("pgn-extract"), "--fencomments", "-Wsan", path], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=60)
            text = p.stdout.decode()
            self.assertEqual(p.returncode, 0, p.stderr.decode())
            errors = p.stderr.decode()
            self.assertIn("2 games matched out of 2.", errors)
            self.assertNotRegex(errors, "(?i)fail|illegal|error|unknown|missing")
            # The tool replays both games to the end and keeps the escaped name.
            self.assertIn('[White "Ann \\"Q\\" O\\\\Neil"]', text)
            final = [m.group(1) for m in re.finditer(r"\{ ((?:[^ /}]+/){7}[^ }]+ [wb] [^}]*) \}", " ".join(text.split()))]
            self.assertEqual(len(final), len(SANS) + 2, text)
            self.assertEqual(final[len(SANS) - 1].split()[:4], GAME[-1][1].split()[:4])
            self.assertEqual(final[-1].split()[:2], ["8/3k4/8/8/4P3/8/8/4K3", "b"])
        finally:
            shutil.rmtree(directory, ignore_errors=True)


class CheckMarks(unittest.TestCase):
    """Every move of the engine's record carries its check or mate mark, whoever
    made it and however it was typed; two independent readers agree."""

    def record(self):
        out = session(["force", "setboard " + CHECKS_FEN] + CHECKS_TYPED + ["dump moves", "sd 2", "go"])
        self.assertNotIn("Unknown/illegal", out)
        self.assertIn("\twhite\tblack\n\t-----\t-----\n 1.\tKg1\tQxf2+\n 2.\tKh1\tQe2\n 3.\tRb8+\tQe8\n", out)
        records = pgn_records(out)
        self.assertEqual(len(records), 1, out)
        self.assertEqual(movetext_sans(records[0]), CHECKS_SANS)
        return records[0]

    @unittest.skipUnless(HAVE_CHESS_JS, NO_CHESS_JS)
    def test_chess_js_replays_the_record_with_the_same_marks(self):
        record = self.record()
        replayed = replay_pgn([record])[0]
        self.assertNotIn("error", replayed, record)
        self.assertEqual(replayed["sans"], CHECKS_SANS)

    @engine.needs("pgn-extract")
    def test_pgn_extract_writes_the_record_back_with_the_same_marks(self):
        record = self.record()
        directory = tempfile.mkdtemp(prefix="quorvel-pgn-")
        try:
            path = os.path.join(directory, "game.pgn")
            with open(path, "w") as f:
                f.write(record)
            p = subprocess.run([engine.tool("pgn-extract"), "-Wsan", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               timeout=60)
            self.assertEqual(p.returncode, 0, p.stderr.decode())
            self.assertIn("1 game matched out of 1.", p.stderr.decode())
            # The tool writes its own marks: they are ours.
            self.assertEqual(movetext_sans(p.stdout.decode()), CHECKS_SANS)
        finally:
            shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    engine.main()
