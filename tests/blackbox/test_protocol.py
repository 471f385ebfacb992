"""The protocol and debugging commands from outside: "dump sizes", "test
generate|draw|see" (the move list checked against chess.js's), the side-to-move
commands keeping the game in step, a finished game recorded before a queued
line acts on it, the game-driving handlers, and bad input in the middle of a
game answered with its error line while the game goes on."""

import json
import os
import re
import shutil
import subprocess
import unittest

import engine
from engine import (HERE, NODE, START, WHITE_MATES, Engine, drop_input_notices,
                    drop_status_lines, run)

UNKNOWN = 'Unknown/illegal move/command: "%s"'
FEN_LINE = re.compile(r"Current board FEN is: (.*)")
MOVE_LINE = re.compile(r"move (\S+)")
STATUS = re.compile(r"_(white|black)\(move (\d+)\)_")
GENERATED = re.compile(r"(?:^|\t)\s*(\d+)\. (\S+) \((-?\d+)\)(?=\t)", re.M)

SIZE_NAMES = ["PAWN_HASH_ENTRY", "HASH_ENTRY", "MOVE", "ATTACK_BITV", "SQUARE", "POSITION", "MOVE_STACK", "PLY_INFO",
              "COUNTERS", "SEARCHER_THREAD_CONTEXT", "GAME_OPTIONS", "MOVE_TIMER", "PIECE_DATA", "VECTOR_DELTA",
              "GAME_PLAYER", "GAME_HEADER", "GAME_MOVE", "GAME_DATA", "SEE_LIST", "BOOK_ENTRY"]
# Sizes that files and the protocol rely on.
FIXED_SIZES = {"MOVE": 4, "HASH_ENTRY": 16, "BOOK_ENTRY": 36, "SQUARE": 8, "ATTACK_BITV": 4}


def session(lines, args=()):
    """Runs the engine on the lines (standard input then ends); its output without status lines."""
    rc, out, _ = run(list(args), stdin_text="\n".join(lines) + "\n", timeout=120)
    assert rc == 0, out
    return drop_status_lines(drop_input_notices(out))


def between_pongs(out, count):
    """The output cut at the lines "pong 0" ... "pong count-1": the part before each."""
    parts, rest = [], out
    for i in range(count):
        marker = "pong %d\n" % i
        head, sep, rest = rest.partition(marker)
        assert sep, "no %r in the output" % marker
        parts.append(head)
    return parts


def san_oracle():
    """tests/data/san.txt: each position with chess.js's legal moves in SAN."""
    cases, fen, moves = [], None, []
    with open(engine.data_path("san.txt")) as f:
        for line in f.read().splitlines():
            if line.startswith("fen "):
                fen, moves = line[4:], []
            elif line:
                moves.append(line.split()[1])
            elif fen is not None:
                cases.append((fen, moves))
                fen = None
    if fen is not None:
        cases.append((fen, moves))
    return cases


def bare(san):
    return san.rstrip("+#")


def replay_pgn(records):
    """chess.js's replay of PGN records: {fen, sans} or {error} for each."""
    p = subprocess.run([NODE, os.path.join(HERE, "pgn_replay.js")], input=json.dumps(records).encode(),
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    assert p.returncode == 0, p.stderr.decode()
    return json.loads(p.stdout.decode())


def pgn_records(out):
    """The PGN records in the output, each from its Event tag to the end of its movetext."""
    records, current = [], None
    for line in out.splitlines():
        if line.startswith("[Event "):
            current = [line]
            continue
        if current is None:
            continue
        current.append(line)
        if line and not line.startswith("[") and re.search(r"(1-0|0-1|1/2-1/2|\*)$", line):
            records.append("\n".join(current) + "\n")
            current = None
    return records


class Sizes(unittest.TestCase):
    def sizes(self, args=()):
        out = session(["dump sizes"], args)
        lines = out[out.index("sizeof(PAWN_HASH_ENTRY)"):].splitlines()
        table = {}
        for name, line in zip(SIZE_NAMES, lines):
            # The name, dots to the value's column, then the size.
            m = re.fullmatch(r"sizeof\((\w+)\)( ?)((?:\. )*\.?) ?(\d+) bytes", line)
            self.assertIsNotNone(m, line)
            self.assertEqual(m.group(1), name)
            self.assertEqual(line.index(m.group(4)), 41, line)
            table[name] = int(m.group(4))
        self.assertEqual(lines[20], "-" * 49)
        return table, lines[21]

    def test_default_table(self):
        table, hash_line = self.sizes()
        for name, size in FIXED_SIZES.items():
            self.assertEqual(table[name], size, name)
        self.assertGreater(table["SEARCHER_THREAD_CONTEXT"], table["MOVE_STACK"])
        self.assertEqual(hash_line, "Current main hash table size . . . . . . 1048576 bytes (~1 Mb)")

    def test_hash_of_256_megabytes(self):
        _, hash_line = self.sizes(["--hash", "256m"])
        self.assertEqual(hash_line, "Current main hash table size . . . . . . 268435456 bytes (~256 Mb)")

    def test_no_hash_table(self):
        _, hash_line = self.sizes(["--hash", "none"])
        self.assertEqual(hash_line, "Current main hash table size . . . . . . 0 bytes (~0 Mb)")


class Generate(unittest.TestCase):
    def test_every_legal_move_with_its_san_text(self):
        cases = san_oracle()
        self.assertGreater(len(cases), 200)
        lines = ["nopost"]
        for i, (fen, _) in enumerate(cases):
            lines += ["setboard " + fen, "test generate", "ping %d" % i]
        parts = between_pongs(session(lines), len(cases))
        for (fen, want), part in zip(cases, parts):
            listed = GENERATED.findall(part)
            self.assertEqual([int(n) for n, _, _ in listed], list(range(1, len(listed) + 1)), fen)
            self.assertEqual(sorted(bare(s) for _, s, _ in listed), sorted(bare(s) for s in want), fen)
            self.assertIn("\n%u legal move(s).\n" % len(want), part, fen)

    def test_layout_three_moves_a_line(self):
        out = session(["nopost", "setboard 4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", "test generate", "ping 0",
                       "setboard 4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "test generate", "ping 1",
                       "setboard 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "test generate", "ping 2"])
        escapes, many, none = between_pongs(out, 3)
        # In check only the escapes are listed: taking the rook (a winning capture,
        # bit 30 of its score) and two king moves.
        m = re.search(r" 1\. (\S+) \((\d+)\)\t 2\. \S+ \(-?\d+\)\t 3\. \S+ \(-?\d+\)\t\n\n3 legal move\(s\)\.\n",
                      escapes)
        self.assertIsNotNone(m, escapes)
        self.assertEqual(m.group(1), "Kxe2")
        self.assertTrue(int(m.group(2)) & 0x40000000, m.group(2))
        rows = [l for l in many.splitlines() if GENERATED.search(l)]
        self.assertEqual([len(GENERATED.findall(r)) for r in rows], [3, 3, 3, 3, 3, 1])
        self.assertIn("O-O-O", [san for _, san, _ in GENERATED.findall(many)])
        self.assertTrue(all(r.endswith("\t") for r in rows), rows)
        self.assertIn("\n16 legal move(s).\n", many)
        # Stalemate: nothing to list.
        self.assertTrue(none.endswith("\n0 legal move(s).\n"), none)
        self.assertEqual(GENERATED.findall(none), [])

    def test_arguments(self):
        out = session(["test", "test bogus", "TEST DRAW", "dump", "dump bogus", "Dump PGN", "ping 0"])
        self.assertIn("Error (missing argument)\nError (missing argument)\n", out.replace("drawcount = 0\n", ""))
        self.assertIn("drawcount = 0\n", out)
        self.assertIn('[Event "Computer Chess Game"]', out)


class DrawCountAndExchanges(unittest.TestCase):
    def test_draw_count_follows_the_repetitions(self):
        # The count takes in the position now and those after earlier moves back to
        # the last pawn move or capture, never the start position itself.
        lines = ["force", "test draw"]
        for _ in range(2):
            lines += ["Nf3", "Nf6", "Ng1", "Ng8", "test draw"]
        lines += ["Nf3", "test draw", "e6", "test draw", "Ng1", "test draw"]
        out = session(lines)
        self.assertEqual(re.findall(r"drawcount = (\d+)", out), ["0", "1", "2", "3", "1", "1"])

    def test_see_values_and_errors(self):
        # (position, move text, answer): values with pawn 100, knight 300, queen 975.
        table = [
            ("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "exd5", 100),
            ("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 100),
            ("4k3/8/2p5/3p4/4P3/8/8/3QK3 w - - 0 1", "exd5", 100),
            ("4k3/8/2p5/3p4/4P3/8/8/3QK3 w - - 0 1", "Qxd5", 100 - 975 + 100),
            ("4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "exd5", 300 - 100),
            ("4k3/8/2p5/3p4/4P3/8/8/3QK3 w - - 0 1", "Qd4", 0),
            ("4k3/8/8/8/8/8/8/4K3 w - - 0 1", "Ke2", 0),
            ("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "Nxd5", None),
            ("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "O-O", None),
            ("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "z9", None),
        ]
        lines = ["nopost"]
        for fen, move, _ in table:
            lines += ["setboard " + fen, "test see " + move]
        lines += ["test see"]
        out = session(lines)
        answers = [l for l in out.splitlines() if l.startswith("SEE says") or l.startswith("Error (")]
        expected = []
        for _, move, value in table:
            if value is None:
                expected.append("Error (invalid move): '%s'" % move)
            else:
                expected.append("SEE says that the value of move '%s' is %d" % (move, value))
        self.assertEqual(answers, expected)
        self.assertIn("Usage: test see <required-move>\n", out)


class Answers(unittest.TestCase):
    """Clock reports and results beyond those of the start-up tests."""

    def test_clock_reports_of_each_timer(self):
        out = session(["level 0 5 0", "time", "otim 12345", "otim", "time 5", "time", "st 5", "st",
                       "level 40 5 0", "st", "level 40 5 3", "otim", "ping 0"])
        start = out.index("etime = ")
        self.assertEqual(out[start:out.index("pong 0")],
                         "etime = 5 (clock 300 and inc 0)\nbullet game\n"
                         "My clock stands at 300 sec remaining.\n"
                         "The move timer is normal, finish entire game in allotted time.\n"
                         # Centiseconds, divided down.
                         "My opponent's clock stands at 123 sec remaining.\n"
                         "The move timer is normal, finish entire game in allotted time.\n"
                         "My clock stands at 0 sec remaining.\n"
                         "The move timer is normal, finish entire game in allotted time.\n"
                         "My clock stands at 0 sec remaining.\n"
                         "The move timer is fixed, 5 sec / move.\n"
                         # A level sets the clock type again and the engine's clock, not the opponent's.
                         "etime = 5 (clock 300 and inc 0)\nbullet game\n"
                         "My clock stands at 300 sec remaining.\n"
                         "The move timer is normal, 40 moves / time period.\n"
                         "etime = 7 (clock 300 and inc 3)\nblitz game\n"
                         "My opponent's clock stands at 123 sec remaining.\n"
                         "The move timer is increment, additional 3 sec / move.\n")

    def test_refused_clock_values_leave_the_clock_as_it_was(self):
        bad = ["time -100", "time abc", "time 12x", "time 1.5", "time 99999999999", "otim -5", "otim ten",
               "st -1", "st abc", "st 0.5", "st 4294967296"]
        out = session(["time 12300", "otim 4500", "st 7", "ping 0"] + bad + ["time", "otim", "ping 1"])
        _, part = between_pongs(out, 2)
        self.assertEqual(part, "".join("Error (invalid time): %s\n" % line.split()[1] for line in bad) +
                         "My clock stands at 123 sec remaining.\n"
                         "The move timer is fixed, 7 sec / move.\n"
                         "My opponent's clock stands at 45 sec remaining.\n"
                         "The move timer is fixed, 7 sec / move.\n")

    def test_level_reads_minutes_seconds_and_fractions_of_a_second(self):
        # (line, etime line and game speed, the engine's clock, its timer): the
        # increment kept is whole seconds, rounded down; the etime counts its fraction.
        whole, period = "normal, finish entire game in allotted time", "normal, 40 moves / time period"
        table = [
            ("level 0 0:10 0.1", "etime = 0 (clock 10 and inc 0)\nbullet game", 10, whole),
            ("level 0 2 0.5", "etime = 2 (clock 120 and inc 0)\nbullet game", 120, whole),
            ("level 40 0:30 0", "etime = 0 (clock 30 and inc 0)\nbullet game", 30, period),
            ("level 0 5 2.9", "etime = 6 (clock 300 and inc 2)\nbullet game", 300, "increment, additional 2 sec / move"),
            ("level 0 6 1.5", "etime = 7 (clock 360 and inc 1)\nblitz game", 360, "increment, additional 1 sec / move"),
            ("level 0 1:30 12", "etime = 9 (clock 90 and inc 12)\nblitz game", 90, "increment, additional 12 sec / move"),
            ("level 0 14:59 .5", "etime = 15 (clock 899 and inc 0)\nstandard game", 899, whole),
            ("level 0 0:05 2.", "etime = 1 (clock 5 and inc 2)\nbullet game", 5, "increment, additional 2 sec / move"),
            ("level 40 120 0", "etime = 120 (clock 7200 and inc 0)\nstandard game", 7200, period),
        ]
        lines = ["ping 0"]
        for i, (line, _, _, _) in enumerate(table):
            lines += [line, "time", "ping %d" % (i + 1)]
        parts = between_pongs(session(lines), len(table) + 1)
        for (line, etime, clock, timer), part in zip(table, parts[1:]):
            self.assertEqual(part, "%s\nMy clock stands at %d sec remaining.\nThe move timer is %s.\n"
                             % (etime, clock, timer), line)

    def test_a_level_that_does_not_parse_changes_nothing(self):
        bad = ["level 40 5", "level x 5 0", "level 40 5:60 0", "level 40 5:7:0 0", "level 40 5:123 0",
               "level 40 -5 0", "level -1 5 0", "level 40 5 -1", "level 40 5 1.2.3", "level 40 5 .", "level 40 :30 0",
               "level 40 5: 0", "level 40 5 abc", "level 40 99999999999 0", "level 40 5 0x1", "level 4e1 5 0"]
        out = session(["level 40 5 3", "ping 0"] + bad + ["time", "ping 1"])
        _, part = between_pongs(out, 2)
        self.assertEqual(part, "Error (syntax): level\n" * len(bad) +
                         "My clock stands at 300 sec remaining.\n"
                         "The move timer is increment, additional 3 sec / move.\n")

    def test_the_budget_follows_the_real_base_time(self):
        # The whole game in ten seconds: a sixtieth of it for the first move.
        out = session(["level 0 0:10 0.1", "post", "go"])
        self.assertIn("SetMoveTimer: Soft time limit 00:00.166 seconds.\n", out)

    def test_result_texts(self):
        # (result line, the record's result, its comment): the engine plays a side, so each result ends the game.
        table = [("result 1/2-1/2", "1/2-1/2", None), ("result *", "*", None),
                 ("result = {agreed}", "1/2-1/2", "agreed"),
                 ("result 0-1x {White resigns}", "0-1", "White resigns"), ("RESULT 1-0", "1-0", None),
                 ("result draw", "*", None)]
        lines = []
        for line, _, _ in table:
            lines += ["new", "force", "d2d4", "playother", line]
        out = session(lines + ["ping 0"])
        records = pgn_records(out)
        self.assertEqual(len(records), len(table), out)
        for (line, result, comment), record in zip(table, records):
            self.assertIn('[Result "%s"]' % result, record, line)
            self.assertTrue(record.rstrip().endswith(("{%s} " % comment if comment else "") + result), record)
        out = session(["result", "force", "result 1-0", "ping 0"])
        self.assertIn("Argc was 1\nUsage: result <result> [optional comment]\n", out)
        # In force mode a result is recorded but prints nothing.
        self.assertEqual(pgn_records(out), [])

    def test_new_leaves_analyze_mode(self):
        # After "new" the engine plays black, and "exit" has no analysis to leave.
        out = session(["analyze", "new", "exit", "sd 1", "e2e4", "ping 0"])
        self.assertRegex(out, r"\nmove \S+\n")
        out = session(["analyze", "exit", "sd 1", "e2e4", "ping 0"])
        self.assertNotRegex(out, r"\nmove \S+\n")


class SideToMove(unittest.TestCase):
    """ "white" and "black" keep the game's side to move, its move numbers, take-backs and the timer in step."""

    def test_black_then_a_move(self):
        rc, out, _ = run([], stdin_text="\n".join(["new", "force", "black", "force", "ping 0", "e7e5", "ping 1",
                                                   "dump moves", "level 40 5 0", "go", "ping 2"]) + "\n", timeout=120)
        out = drop_input_notices(out)
        before, after, rest = between_pongs(out, 3)
        # The console prompt names the side really to move and its move number.
        self.assertEqual(STATUS.findall(before)[-1], ("black", "1"))
        self.assertEqual(STATUS.findall(after)[-1], ("white", "1"))
        # Black's move is black's first; white's first move then has the whole period ahead (40 moves in 300 s).
        self.assertIn("\twhite\tblack\n\t-----\t-----\ne5\n", rest)
        self.assertIn("SetMoveTimer: Soft time limit 00:07.125 seconds.\n", rest)

    def test_the_side_not_to_move_is_never_left_in_check(self):
        refused = "Error (side not to move would be in check): %s"
        # (set-up lines, command, refused): refused commands change neither the position nor the mode.
        table = [
            (["new", "force", "e2e4", "f7f6", "d1h5"], "white", True),
            (["setboard 4k3/8/8/8/8/8/8/r3K3 w - - 0 1"], "black", True),
            (["setboard 4k3/8/8/8/8/8/8/r3K3 w - - 0 1"], "white", False),
            (["setboard 4k3/8/8/8/8/8/8/4R1K1 b - - 0 1"], "white", True),
            (["setboard 4k3/8/8/8/8/8/8/4R1K1 b - - 0 1"], "black", False),
            (["new", "force"], "black", False),
        ]
        lines = []
        for i, (setup, command, _) in enumerate(table):
            lines += setup + ["setboard", command, "setboard", "ping %d" % i]
        parts = between_pongs(session(lines), len(table))
        for (setup, command, is_refused), part in zip(table, parts):
            before, after = FEN_LINE.findall(part)
            if is_refused:
                self.assertIn("\n" + refused % command + "\n", part, setup)
                self.assertEqual(after, before, setup)
            else:
                self.assertNotIn("Error", part, setup)
                self.assertEqual(after.split()[1], command[0], setup)

    def test_after_a_refused_side_change_the_engine_plays_the_side_to_move(self):
        # The first games of a new user: after 1. e4 f6 2. Qh5+ only g6 is legal; after the
        # rook's check the king must step aside. Neither may end in a panic or a search without end.
        for lines, moves in ((["xboard", "new", "force", "e2e4", "f7f6", "d1h5", "white", "go"], ["g6"]),
                             (["setboard 4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "black", "go"], ["Kd2", "Ke2", "Kf2"])):
            rc, out, _ = run([], stdin_text="\n".join(lines) + "\n", timeout=60)
            self.assertEqual(rc, 0, lines)
            out = drop_input_notices(out)
            played = [m.group(1) for m in map(MOVE_LINE.fullmatch, out.splitlines()) if m]
            self.assertEqual(len(played), 1, out[-2000:])
            self.assertIn(played[0], moves, lines)
            self.assertNotIn("PANIC", out)

    def test_take_backs_after_a_side_change(self):
        out = session(["force", "e2e4", "white", "force", "Nf3", "setboard", "undo", "setboard", "undo", "setboard",
                       "undo"])
        fens = FEN_LINE.findall(out)
        self.assertEqual(fens, [
            "rnbqkbnr/pppppppp/8/8/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 0",
            # Back to white to move after e4, as "white" left it: no en-passant square.
            "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 0",
            START.replace(" 1", " 0"),
        ])
        self.assertIn("Error (can't undo): undo\n", out)

    def test_prompt_after_take_backs(self):
        rc, out, _ = run([], stdin_text="force\ne2e4\nwhite\nforce\nNf3\nping 0\nundo\nping 1\nundo\nping 2\n")
        out = drop_input_notices(out)
        parts = between_pongs(out, 3)
        self.assertEqual(STATUS.findall(parts[0])[-1], ("black", "1"))
        self.assertEqual(STATUS.findall(parts[1])[-1], ("white", "2"))
        self.assertEqual(STATUS.findall(parts[2])[-1], ("white", "1"))


class QueuedLines(unittest.TestCase):
    """A game that ends while lines wait in the queue is recorded first, once."""

    def test_queued_result_neither_loses_nor_doubles_the_record(self):
        out = session(["setboard " + WHITE_MATES, "sd 1", "go", "result 1-0 {mated}", "dump pgn"])
        self.assertIn("move Ra8+\n", out)
        self.assertIn("\n1-0 {white checkmates}\ncomputer mates\n[Event ", out)
        self.assertLess(out.index("move Ra8+\n"), out.index("1-0 {white checkmates}"))
        records = pgn_records(out)
        self.assertEqual(len(records), 2, out)
        for record in records:
            self.assertIn('[Result "1-0"]', record)
            self.assertIn("1. Ra8#", record)
        # The queued result came after the end: it is recorded, and prints nothing more.
        self.assertIn("{mated} 1-0", records[1])

    def test_queued_new_keeps_the_finished_game(self):
        out = session(["setboard " + WHITE_MATES, "sd 1", "go", "new", "force", "dump pgn"])
        records = pgn_records(out)
        self.assertEqual(len(records), 2, out)
        self.assertIn("1. Ra8#", records[0])
        self.assertLess(out.index("computer mates"), out.index("tellics -alias whisp*"))
        self.assertNotIn("Ra8", records[1])
        self.assertNotIn("[FEN", records[1])

    def test_a_game_the_opponent_ended_is_declared_not_searched(self):
        # After the opponent's third repetition the engine announces the draw and plays nothing.
        # (The start position is not compared: the repeated one is that after the first Rh2.)
        out = session(["setboard 1r5k/8/8/2b5/8/8/8/K6r w - - 0 1", "force", "a1a2", "h1h2", "a2a1", "h2h1", "a1a2",
                       "h1h2", "a2a1", "h2h1", "a1a2", "playother", "h1h2", "ping 0"])
        self.assertNotIn("Unknown/illegal", out)
        self.assertIn("1/2-1/2 {third repetition of position}\ntellics draw\n[Event ", out)
        self.assertFalse(any(MOVE_LINE.fullmatch(l) for l in out.splitlines()), out)
        self.assertIn('[Result "1/2-1/2"]', pgn_records(out)[0])

    def test_a_mate_by_the_opponent_is_declared(self):
        out = session(["setboard " + WHITE_MATES, "playother", "Ra8", "ping 0"])
        self.assertIn("1-0 {white checkmates}\n[Event ", out)
        self.assertNotIn("computer mates", out)
        self.assertIn('[Result "1-0"]', pgn_records(out)[0])


def unknown(text):
    return UNKNOWN % text


# Bad input and the lines that answer it; none of it changes the game. A line
# longer than the input buffer (255 characters) is refused whole.
LONG = "x" * 600
TOO_LONG = "Error (line too long: %d characters, at most 255)"
BAD_INPUT = [
    # Commands.
    ("xyzzy", [unknown("xyzzy")]),
    ("level 40", ["Error (syntax): level"]),
    ("level", ["Error (syntax): level"]),
    ("level 40 5:60 0", ["Error (syntax): level"]),
    ("time -100", ["Error (invalid time): -100"]),
    ("otim abc", ["Error (invalid time): abc"]),
    ("st -1", ["Error (invalid time): -1"]),
    ("sd 0", ["Error (illegal depth): 0"]),
    ("sd abc", ["Error (illegal depth): 0"]),
    ("sd 99", ["Error (my max depth is 63): 99"]),
    ("sd -3", ["Error (my max depth is 63): 4294967293"]),
    ("rating 2200", ["Error (bad usage): rating"]),
    ("result", ["Argc was 1", "Usage: result <result> [optional comment]"]),
    ("test", ["Error (missing argument)"]),
    ("dump", ["Error (missing argument)"]),
    ("test see", ["Usage: test see <required-move>"]),
    ("test see zz9", ["Error (invalid move): 'zz9'"]),
    ("test see Qh9", ["Error (invalid move): 'Qh9'"]),
    ("hint", ["Error (not implemented): hint"]),
    ("edit", ["Error (obsolete command): edit",
              'Please upgrade your interface: it should send "setboard" to set up positions.']),
    ("usermove e2e4", [unknown("usermove e2e4")]),
    ("pause", [unknown("pause")]),
    ("\x01\x02\x7f", [unknown("\x01\x02\x7f")]),
    ("\x1b[A", [unknown("\x1b[A")]),
    # Moves that are no moves, or not moves of this position.
    ("i2i4", [unknown("i2i4")]),
    ("e2", [unknown("e2")]),
    ("e2e4e5", [unknown("e2e4e5")]),
    ("Nf9", [unknown("Nf9")]),
    ("a1a1", [unknown("a1a1")]),
    ("O-O-O-O", [unknown("O-O-O-O")]),
    ("e8=K", [unknown("e8=K")]),
    ("h1h8q", [unknown("h1h8q")]),
    # Positions refused whole.
    ("setboard garbage", ["Error (malformed FEN): garbage"]),
    ("setboard 8/8/8/8/8/8/8/8 w - - 0 1", ["Error (malformed FEN): 8/8/8/8/8/8/8/8 w - - 0 1"]),
    ("setboard 4k3/8/8/8/8/8/8/K3K3 w - - 0 1", ["Error (malformed FEN): 4k3/8/8/8/8/8/8/K3K3 w - - 0 1"]),
    ("setboard 4k3/4R3/8/8/8/8/8/4K3 w - - 0 1", ["Error (malformed FEN): 4k3/4R3/8/8/8/8/8/4K3 w - - 0 1"]),
    ("setboard rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
     ["Error (malformed FEN): rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"]),
    ("setboard 4k3/8/8/8/8/8/8/4K2P w - - 0 1", ["Error (malformed FEN): 4k3/8/8/8/8/8/8/4K2P w - - 0 1"]),
    ("setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq",
     ["Error (malformed FEN): rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq"]),
    ("setboard 1/2/3", ["Error (malformed FEN): 1/2/3"]),
    ("setboard 6bk/1P4pp/8/8/8/8/QQQQQQQQ/RRBBKNNQ w - - 0 1",
     ["Error (malformed FEN): 6bk/1P4pp/8/8/8/8/QQQQQQQQ/RRBBKNNQ w - - 0 1"]),
    # Overlong lines.
    (LONG, [TOO_LONG % 600]),
    ("setboard " + "p" * 300, [TOO_LONG % 309]),
    ("ping " + "9" * 260, [TOO_LONG % 265]),
    ("quit " + "q" * 260, [TOO_LONG % 265]),
]
BAD_PER_MOVE = 5


@engine.needs("chess.js")
class BadInputInAGame(unittest.TestCase):
    """An interface's game with bad lines between the moves: each is answered
    with its error line, and the game and its record go on unharmed."""

    def test_every_bad_line_is_answered_and_the_game_goes_on(self):
        eng = Engine(status_lines=False)
        played = []
        try:
            eng.send("xboard")
            eng.send("protover 2")
            eng.expect(r"feature .* done=1")
            for line in ["new", "easy", "nopost", "level 40 5 0", "sd 3", "ping 0"]:
                eng.send(line)
            eng.expect_line("pong 0")
            table = list(BAD_INPUT)
            turn = 0
            while table or turn < 4:
                for text, answer in table[:BAD_PER_MOVE]:
                    eng.send_raw(text.encode("latin-1") + b"\n")
                    for want in answer:
                        eng.expect_line(want)
                        # Nothing else comes but the position reader's notes on what it refused.
                        self.assertEqual([l for l in eng.skipped if l and not re.match(r"_?FenToPosition: ", l)], [],
                                         text)
                del table[:BAD_PER_MOVE]
                # Our move: one of the legal moves the engine lists, by turns.
                eng.send("test generate")
                listed = []
                while True:
                    line = eng.next_line()
                    if line is None or "legal move(s)." in line:
                        break
                    listed += GENERATED.findall(line)
                self.assertGreater(len(listed), 0)
                ours = listed[(7 * turn) % len(listed)][1]
                eng.send("time 30000")
                eng.send("otim 30000")
                eng.send(ours)
                reply = eng.expect(r"move (\S+)", timeout=120).group(1)
                self.assertEqual([l for l in eng.skipped if "rror" in l or "nknown" in l], [], ours)
                # The report after the move, up to a ping's answer.
                eng.send("ping %d" % (turn + 1))
                eng.expect_line("pong %d" % (turn + 1))
                played += [ours, reply]
                turn += 1
            eng.send("setboard")
            fen = eng.expect(FEN_LINE.pattern).group(1)
            eng.send("dump pgn")
            eng.expect(r"\[Event .*")
            record = ['[Event "Computer Chess Game"]']
            eng.send("ping end")
            while True:
                line = eng.next_line()
                if line == "pong end":
                    break
                record.append(line)
        finally:
            eng.quit()
            eng.cleanup()
        pgn = "\n".join(record) + "\n"
        self.assertIn('[Result "*"]', pgn)
        replayed = replay_pgn([pgn])[0]
        self.assertNotIn("error", replayed, pgn)
        self.assertEqual(replayed["sans"], played, pgn)
        self.assertEqual(replayed["fen"].split()[:4], fen.split()[:4], pgn)

if __name__ == "__main__":
    engine.main()
