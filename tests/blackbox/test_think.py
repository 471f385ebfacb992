"""Thinking on the engine's move from outside: the move sent, the game ends
it declares, the stop lines, the move timer's limits, thinking lines in both
forms (their variations checked by chess.js), pondering, and input while the
engine thinks."""

import json
import os
import re
import shutil
import subprocess
import unittest

import engine
from engine import HAVE_CHESS_JS, HERE, NODE, START, WHITE_MATES, Engine

MIDDLEGAME = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8"
KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"

# A back-rank mate in one for black.
BLACK_MATES = "r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1"

# The thinking lines: "depth score centiseconds nodes line" under xboard, and
# "depth[+-] score time nodes line" at the console.
XBOARD_LINE = re.compile(r"([ \d]\d) +(-?\d+) +(\d+) (\d+) +(.*)")
CONSOLE_LINE = re.compile(r"([ \d]\d)([ +-]) +(\S+)  +(\d+:\d\d(?::\d\d)?\.\d{3}) +(\d+) +(.*)")
MOVE_LINE = re.compile(r"move (\S+)")


def pgn_record(lines):
    """The last PGN record among the lines: its tags and its movetext."""
    start = max(i for i, l in enumerate(lines) if l.startswith("[Event "))
    return [l for l in lines[start:] if l]


def variation_moves(text):
    """The SAN moves of a thinking line's variation, markers and the fail-high sign left out."""
    return [w for w in text.split() if w not in ("<TT>", "<REC>", "<=>", "++")]


def check_lines(fen, lines):
    """chess.js's verdict on each variation from the position: None when legal."""
    cases = [{"fen": fen, "line": line} for line in lines]
    p = subprocess.run([NODE, os.path.join(HERE, "pv_check.js")], input=json.dumps(cases).encode(),
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    assert p.returncode == 0, p.stderr.decode()
    return json.loads(p.stdout.decode())


class Session(unittest.TestCase):
    def setUp(self):
        self.engine = Engine(status_lines=False)

    def tearDown(self):
        self.engine.cleanup()

    def send(self, *lines):
        for line in lines:
            self.engine.send(line)

    def expect(self, text, timeout=30):
        return self.engine.expect_line(text, timeout)

    def pgn(self, timeout=30):
        """The PGN record the engine prints next, up to its movetext."""
        self.engine.expect(r"\[Event .*", timeout)
        m = self.engine.expect(r"\s*[^[\s].*", timeout)
        return pgn_record(['[Event "Computer Chess Game"]'] + self.engine.skipped + [m.group(0)])

    def quit(self):
        self.assertEqual(self.engine.quit(), 0)


class GameEnds(Session):
    def test_the_engine_mates_with_white(self):
        self.send("setboard " + WHITE_MATES, "go")
        self.expect("move Ra8+")
        self.expect("1-0 {white checkmates}")
        self.expect("computer mates")
        record = self.pgn()
        self.assertIn('[Result "1-0"]', record)
        self.assertIn('[FEN "%s"]' % WHITE_MATES, record)
        self.assertEqual(record[-1].split(), ["1.", "Ra8#", "{no", "description", "available}", "1-0"])
        # After the end the engine is in force mode and plays nothing.
        self.send("dump pgn", "ping 7")
        self.expect("pong 7")
        self.assertFalse(any(MOVE_LINE.fullmatch(l) for l in self.engine.skipped), self.engine.skipped)
        self.quit()

    def test_the_engine_mates_with_black(self):
        self.send("setboard " + BLACK_MATES, "go")
        self.expect("move Ra1+")
        self.expect("0-1 {black checkmates}")
        self.expect("computer mates")
        record = self.pgn()
        self.assertIn('[Result "0-1"]', record)
        self.assertEqual(record[-1].split()[-1], "0-1")
        self.quit()

    def test_a_mate_on_the_hundredth_half_move_is_a_mate(self):
        self.send("setboard 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 99 80", "go")
        self.expect("move Ra8+")
        self.expect("1-0 {white checkmates}")
        self.assertNotIn("1/2-1/2 {fifty moves without progress}", self.engine.skipped)
        self.quit()

    def test_the_fifty_move_rule(self):
        self.send("setboard 8/8/8/4k3/8/8/8/R3K3 w - - 99 80", "sd 3", "go")
        self.expect("1/2-1/2 {fifty moves without progress}")
        self.expect("tellics draw")
        record = self.pgn()
        self.assertIn('[Result "1/2-1/2"]', record)
        self.quit()

    def test_a_third_repetition_by_the_only_move(self):
        # The king is driven between a1 and a2; its only move makes the third repetition.
        self.send("setboard 1r5k/8/8/2b5/8/8/8/K6r w - - 0 1", "force")
        self.send("a1a2", "h1h2", "a2a1", "h2h1", "a1a2", "h1h2", "a2a1", "h2h1", "go")
        self.expect("ONLY MOVE --> stop searching now")
        self.expect("move Ka2")
        self.expect("1/2-1/2 {third repetition of position}")
        self.expect("tellics draw")
        self.quit()

    def test_the_only_move_is_played_at_once(self):
        self.send("setboard k7/8/8/8/8/8/r7/K6r w - - 0 1", "go")
        self.expect("ONLY MOVE --> stop searching now")
        self.expect("move Kxa2")
        self.assertFalse(any(CONSOLE_LINE.fullmatch(l) for l in self.engine.skipped))
        self.engine.expect(r"tellothers d0, \+0\.00, .*, PV=only")
        self.quit()

    def test_the_depth_limit_stops_the_search(self):
        self.send("sd 3", "go")
        self.expect("DEPTH LIMIT --> stop searching now")
        m = self.engine.expect(r"move (\S+)")
        self.assertRegex(m.group(1), r"^[a-hNBRQKO]")
        self.engine.expect(r"tellothers d3, .*")
        self.quit()


class MoveTimer(Session):
    """The limits of the worked clock cases, each searched to one ply only."""

    def limits(self, *setup):
        self.send("sd 1", *setup, "go")
        soft = self.engine.expect(r"SetMoveTimer: Soft time limit (\S+) seconds\.").group(1)
        hard = self.engine.expect(r"SetMoveTimer: Hard time limit (\S+) seconds\.").group(1)
        self.engine.expect(r"move \S+")
        return soft, hard

    def test_the_clock_cases(self):
        self.assertEqual(self.limits("level 40 5 0"), ("00:07.125", "00:22.125"))
        self.send("new", "force")
        self.assertEqual(self.limits("level 0 10 0"), ("00:10.000", "00:32.000"))
        self.send("new", "force")
        self.assertEqual(self.limits("level 0 2 2", "time 10000"), ("00:04.000", "00:12.000"))
        self.send("new", "force")
        soft, hard = self.limits("level 0 2 2", "time 1500")
        self.assertRegex(soft, r"00:00\.(299|300)")
        self.assertEqual(hard, soft)
        self.send("new", "force")
        self.assertEqual(self.limits("st 5"), ("00:05.000", "00:05.000"))
        # An increment larger than the clock never budgets the clock away.
        self.send("new", "force")
        soft, hard = self.limits("level 0 1 30", "time 2000")
        self.assertEqual((soft, hard), ("00:17.500", "00:17.500"))
        self.quit()

    def test_near_the_time_control(self):
        # Knight moves in force mode bring the engine (white) to its move 38 and 40.
        dance = ["g1f3", "g8f6", "f3g1", "f6g8"]
        self.send("force", *[dance[i % 4] for i in range(74)])
        self.assertEqual(self.limits("level 40 5 0", "time 3000"), ("00:07.125", "00:17.125"))
        self.send("new", "force", *[dance[i % 4] for i in range(78)])
        self.assertEqual(self.limits("level 40 5 0", "time 500"), ("00:03.562", "00:03.562"))
        self.quit()

    def test_no_time_at_all_still_plays_a_legal_move(self):
        self.send("setboard " + KIWIPETE, "st 0", "go")
        self.engine.expect(r"SetMoveTimer: Hard time limit 00:00\.000 seconds\.")
        m = self.engine.expect(r"move (\S+)")
        self.assertNotIn("(null)", m.group(1))
        if HAVE_CHESS_JS:
            self.assertEqual(check_lines(KIWIPETE, [[m.group(1)]]), [None])
        self.quit()


class InputWhileThinking(Session):
    def test_move_now_plays_the_best_move_so_far(self):
        self.send("setboard " + MIDDLEGAME, "go", "?")
        self.expect("MOVE NOW COMMAND --> stop searching now")
        m = self.engine.expect(r"move (\S+)")
        if HAVE_CHESS_JS:
            self.assertEqual(check_lines(MIDDLEGAME, [[m.group(1)]]), [None])
        self.quit()

    def test_quit_while_thinking_still_sends_the_move(self):
        # "quit" takes effect as soon as it is read: it is sent once the search runs.
        self.send("setboard " + MIDDLEGAME, "go")
        self.engine.expect(r"The root position is: .*")
        self.send("quit")
        self.engine.expect(r"move \S+")
        self.assertEqual(self.engine.wait(), 0)

    def test_a_move_for_the_engines_side_is_refused(self):
        self.send("st 2", "go")
        self.engine.expect(r"SetMoveTimer: Hard time limit .*")
        self.send("d2d4")
        self.expect('Unknown/illegal move/command: "d2d4"')
        m = self.engine.expect(r"move (\S+)")
        self.send("dump pgn", "ping 1")
        self.expect("pong 1")
        movetext = [l for l in self.engine.skipped if re.match(r"\s*1\. ", l)]
        self.assertEqual(movetext[-1].split()[:2], ["1.", m.group(1)], self.engine.skipped)
        self.quit()

    def test_a_command_that_cannot_run_while_searching_waits_for_the_move(self):
        self.send("st 30", "go", "new")
        self.expect("COMPLEX INPUT --> stop searching now")
        self.engine.expect(r"move \S+")
        # "new" ran after the move: the engine plays black in a new game.
        self.send("dump pgn", "ping 2")
        self.expect("pong 2")
        self.assertFalse(any(re.match(r"\s*1\. ", l) for l in self.engine.skipped), self.engine.skipped)
        self.quit()


@engine.needs("chess.js")
class ThinkingLines(Session):
    def think(self, fen, *setup):
        self.send(*setup, "setboard " + fen, "st 2", "go")
        m = self.engine.expect(r"move (\S+)", timeout=60)
        return self.engine.skipped, m.group(1)

    def check(self, fen, variations, played):
        self.assertGreater(len(variations), 0)
        verdicts = check_lines(fen, [v for _, v in variations])
        for (text, _), verdict in zip(variations, verdicts):
            self.assertIsNone(verdict, text)
        # The move played heads the last line shown.
        self.assertEqual(variations[-1][1][0].rstrip("+#"), played.rstrip("+#"))

    def test_xboard_form(self):
        for fen in (MIDDLEGAME, KIWIPETE):
            self.send("new", "force")
            lines, played = self.think(fen, "xboard", "protover 2")
            found = [XBOARD_LINE.fullmatch(l) for l in lines]
            found = [m for m in found if m and not m.group(5).startswith("FL")]
            variations = [(m.group(0), variation_moves(m.group(5))) for m in found]
            self.check(fen, variations, played)
            depths = [int(m.group(1)) for m in found]
            self.assertEqual(depths, sorted(depths))
            nodes = [int(m.group(4)) for m in found]
            self.assertEqual(nodes, sorted(nodes))
            self.assertGreater(max(depths), 3)
        self.quit()

    def test_console_form(self):
        for fen in (MIDDLEGAME, KIWIPETE):
            self.send("new", "force")
            lines, played = self.think(fen)
            found = [CONSOLE_LINE.fullmatch(l) for l in lines]
            found = [m for m in found if m and not m.group(6).startswith("FL")]
            variations = [(m.group(0), variation_moves(m.group(6))) for m in found]
            self.check(fen, variations, played)
            for m in found:
                self.assertRegex(m.group(3), r"^([+-]\d+\.\d\d|[+-]MATE\d*)$")
        self.quit()


class Pondering(Session):
    def setUp(self):
        self.engine = Engine(status_lines=True)

    def test_the_predicted_reply_and_another_one(self):
        self.send("new", "hard", "st 1", "go")
        first = self.engine.expect(r"move (\S+)").group(1)
        predicted = self.engine.expect(r"_\[pondering (\S+)\] black\(move 1\)_").group(1)
        self.send(predicted)
        self.expect("PREDICTED MOVE PLAYED --> converting to search")
        second = self.engine.expect(r"move (\S+)").group(1)
        predicted2 = self.engine.expect(r"_\[pondering (\S+)\] black\(move 2\)_").group(1)
        # A reply the engine did not expect, by a pawn that has not moved yet.
        other = next(coor for coor, san in (("a7a6", "a6"), ("h7h6", "h6"), ("b7b6", "b6"), ("g7g6", "g6"))
                     if san != predicted2 and not predicted.startswith(san[0]))
        self.send(other)
        self.expect("NONPREDICTED MOVE PLAYED --> stop pondering now")
        # It is answered at once, without more input.
        third = self.engine.expect(r"move (\S+)", timeout=15).group(1)
        if HAVE_CHESS_JS:
            san = {"a7a6": "a6", "h7h6": "h6", "b7b6": "b6", "g7g6": "g6"}[other]
            self.assertEqual(check_lines(START, [[first, predicted, second, san, third]]), [None])
        self.quit()


if __name__ == "__main__":
    engine.main()
