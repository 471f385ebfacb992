"""Engine variables: the "set" command from the command line and the console."""

import os
import re
import shutil
import tempfile
import unittest

import engine
from engine import Engine, drop_status_lines, run

# The variables in their order, with the form each one is shown in.
FLAG = r'"(TRUE|FALSE)"'
UNSIGNED = r"\d+"
SIGNED = r"-?\d+"
TEXT = r'"[^"]*"'
DOUBLE = r"-?\d+\.\d{6}"
ROWS = [
    ("AnnounceOpening", FLAG), ("BatchMode", FLAG), ("BlackPlayer", TEXT), ("BlackRating", UNSIGNED),
    ("BlackDescription", TEXT), ("BlackIsComputer", FLAG), ("BookFileName", TEXT),
    ("BookProbeFailures", UNSIGNED), ("ComputerTimeRemainingSec", UNSIGNED), ("EGTBPath", TEXT),
    ("GameDescription", TEXT), ("GameLocation", TEXT), ("GameIsRated", FLAG), ("GameResultComment", TEXT),
    ("LastEval", SIGNED), ("LogfileName", TEXT), ("MoveToPonder", TEXT), ("MovesPerTimePeriod", UNSIGNED),
    ("OpponentTimeRemainingSec", UNSIGNED), ("PendingInputEvents", UNSIGNED), ("PonderingNow", FLAG),
    ("PostLines", FLAG), ("SearchDepthLimit", UNSIGNED), ("SearchTimeLimit", UNSIGNED),
    ("SearchStartedTime", DOUBLE), ("SearchSoftTimeLimit", DOUBLE), ("SearchHardTimeLimit", DOUBLE),
    ("SearchNodesBetweenTimeCheck", UNSIGNED), ("StatusLine", FLAG), ("ThinkOnOpponentsTime", FLAG),
    ("ThinkingNow", FLAG), ("TournamentMode", FLAG), ("VerbosePosting", FLAG), ("WhitePlayer", TEXT),
    ("WhiteRating", UNSIGNED), ("WhiteDescription", TEXT), ("WhiteIsComputer", FLAG), ("Xboard", FLAG),
]
SHOWN = re.compile(r"(\S+) {1,27}=> (.*)")


def shown(name, value):
    return "%-28s => %s" % (name, value)


def variables(out):
    """The shown rows of an output, in order, as (name, value) pairs."""
    rows = []
    for line in out.splitlines():
        m = SHOWN.fullmatch(line)
        if m and len(line) >= 32 and line[28:32] == " => ":
            rows.append((m.group(1), m.group(2)))
    return rows


def batch(command, *args):
    rc, out, err = run(["--batch", *args, "--command", command])
    return drop_status_lines(out)


class Listing(unittest.TestCase):
    def test_every_row_in_table_order_in_its_form(self):
        out = batch("set")
        rows = variables(out)
        self.assertEqual([n for n, _ in rows], [n for n, _ in ROWS])
        for (name, value), (_, form) in zip(rows, ROWS):
            self.assertRegex(value, "^" + form + "$", name)
        # Every shown line is exactly the name in 28 columns, an arrow and the value.
        for name, value in rows:
            self.assertIn(shown(name, value) + "\n", out)

    def test_defaults_and_command_line(self):
        values = dict(variables(batch("set", "--egtbpath", "/no/such/tables")))
        self.assertEqual(values["BatchMode"], '"TRUE"')
        self.assertEqual(values["EGTBPath"], '"/no/such/tables"')
        self.assertEqual(values["LogfileName"], '"quorvel.log"')
        self.assertEqual(values["BookFileName"], '"book.bin"')
        self.assertEqual(values["SearchDepthLimit"], "63")
        self.assertEqual(values["ComputerTimeRemainingSec"], "600")
        self.assertEqual(values["OpponentTimeRemainingSec"], "600")
        self.assertEqual(values["PostLines"], '"TRUE"')
        self.assertEqual(values["MoveToPonder"], '""')
        self.assertEqual(values["PendingInputEvents"], "0")
        self.assertEqual(values["ThinkingNow"], '"FALSE"')

    def test_prefix_shows_matching_rows(self):
        names = [n for n, _ in variables(batch("set b"))]
        self.assertEqual(names, ["BatchMode", "BlackPlayer", "BlackRating", "BlackDescription",
                                 "BlackIsComputer", "BookFileName", "BookProbeFailures"])
        names = [n for n, _ in variables(batch("set WHITE"))]
        self.assertEqual(names, ["WhitePlayer", "WhiteRating", "WhiteDescription", "WhiteIsComputer"])


class Changes(unittest.TestCase):
    def test_search_prefix_sets_two_limits_and_refuses_four(self):
        out = batch("set Search 5;set Search")
        self.assertEqual(out.count("Error (variable is read only): Search\n"), 4)
        values = dict(variables(out))
        self.assertEqual(values["SearchDepthLimit"], "5")
        self.assertEqual(values["SearchTimeLimit"], "5")
        self.assertEqual(values["SearchNodesBetweenTimeCheck"], "0")

    def test_flag_values(self):
        out = batch("set postlines f;set PostLines;set postlines yes;set PostLines;set PostLinesX t")
        self.assertEqual(out.count(shown("PostLines", '"FALSE"') + "\n"), 2)
        self.assertIn("Error (invalid value, must be TRUE or FALSE): yes\n", out)
        self.assertIn("Error (invalid variable): PostLinesX\n", out)

    def test_refusals_change_nothing(self):
        out = batch("set BlackRating 1500;set BlackRating abc;set BlackRating 4294967296;"
                    "set BatchMode f;set Nothing 1;set BlackRating;set BatchMode")
        self.assertIn("Error (invalid value, must be a number): abc\n", out)
        self.assertIn("Error (value out of range): 4294967296\n", out)
        self.assertIn("Error (variable is read only): BatchMode\n", out)
        self.assertIn("Error (invalid variable): Nothing\n", out)
        values = dict(variables(out))
        self.assertEqual(values["BlackRating"], "1500")
        self.assertEqual(values["BatchMode"], '"TRUE"')

    def test_header_fields_reach_the_pgn(self):
        out = batch("set WhitePlayer Alice;set BlackPlayer Bob;set GameLocation Oslo;"
                    "set WhiteRating 2001;set BlackRating 1999;dump pgn")
        self.assertIn('[White "Alice"]\n', out)
        self.assertIn('[Black "Bob"]\n', out)
        self.assertIn('[Site "Oslo"]\n', out)
        self.assertIn('[WhiteElo "2001"]\n', out)
        self.assertIn('[BlackElo "1999"]\n', out)


class Console(unittest.TestCase):
    def setUp(self):
        self.e = Engine(status_lines=False)
        self.addCleanup(self.e.cleanup)

    def ask(self, name, value):
        self.e.send("set " + name)
        self.e.expect_line(shown(name, value))

    def test_commands_and_variables_are_one_setting(self):
        for line in ("time 600", "otim 300", "sd 7", "nopost", "easy", "xboard"):
            self.e.send(line)
        self.ask("ComputerTimeRemainingSec", "6")
        self.ask("OpponentTimeRemainingSec", "3")
        self.ask("SearchDepthLimit", "7")
        self.ask("PostLines", '"FALSE"')
        self.ask("ThinkOnOpponentsTime", '"FALSE"')
        self.ask("Xboard", '"TRUE"')
        self.assertEqual(self.e.quit(), 0)

    def test_long_values_are_cut_or_refused_and_the_engine_goes_on(self):
        self.e.send("set BookFileName " + "b" * 200)
        self.ask("BookFileName", '"' + "b" * 127 + '"')
        # A line longer than the input buffer is refused whole; the longest that fits is set.
        self.e.send("set GameDescription " + "g" * 280)
        self.e.expect_line("Error (line too long: 300 characters, at most 255)")
        self.ask("GameDescription", '""')
        self.e.send("set GameDescription " + "g" * (255 - len("set GameDescription ")))
        self.ask("GameDescription", '"' + "g" * (255 - len("set GameDescription ")) + '"')
        self.e.send("set " + "N" * 250)
        self.e.expect_line("Error (invalid variable): " + "N" * 250)
        self.e.send('set WhitePlayer "A Name"')
        self.ask("WhitePlayer", '""A Name""')
        self.e.send("ping 9")
        self.e.expect_line("pong 9")
        self.assertEqual(self.e.quit(), 0)

    def test_renaming_the_log_does_not_reopen_it(self):
        self.e.send("set LogfileName renamed.log")
        self.ask("LogfileName", '"renamed.log"')
        self.e.send("ping 3")
        self.e.expect_line("pong 3")
        self.assertEqual(self.e.quit(), 0)
        self.assertFalse(os.path.exists(os.path.join(self.e.cwd, "renamed.log")))
        with open(os.path.join(self.e.cwd, "quorvel.log"), encoding="utf-8", errors="replace") as f:
            log = f.read()
        self.assertIn(shown("LogfileName", '"renamed.log"') + "\n", log)
        self.assertIn("pong 3\n", log)

    def test_tablebase_path_of_an_empty_directory(self):
        d = tempfile.mkdtemp(prefix="quorvel-tb-")
        self.addCleanup(shutil.rmtree, d, True)
        self.e.send("set EGTBPath " + d)
        self.ask("EGTBPath", '"' + d + '"')
        self.e.send("ping 4")
        self.e.expect_line("pong 4")
        self.assertEqual(self.e.quit(), 0)


if __name__ == "__main__":
    engine.main()
