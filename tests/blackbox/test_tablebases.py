"""Endgame tablebases made by tbgen: found at start-up and by "set EGTBPath",
used in a search, and nothing said about them without tables."""

import os
import shutil
import subprocess
import tempfile
import unittest

import engine
from engine import Engine, run

TBGEN = os.environ.get("QUORVEL_TBGEN", "")
THREE_MEN = ("kqk", "krk", "kbk", "knk", "kpk")
FOUND_3 = "Found 3-men endgame tablebases.\n\n"
# White mates in 16 moves (31 plies): "+MATE15" in the engine's score text.
ROOK_MATE_16 = "8/8/8/8/3k4/8/1R6/K7 w - -"


class Tablebases(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        assert os.access(TBGEN, os.X_OK), "QUORVEL_TBGEN must name the tbgen program"
        cls.tables = tempfile.mkdtemp(prefix="quorvel-tb-")
        done = subprocess.run([TBGEN, cls.tables], stdout=subprocess.PIPE, universal_newlines=True,
                              timeout=120, check=True)
        cls.tbgen_output = done.stdout

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tables, ignore_errors=True)

    def test_tbgen_writes_both_sides_of_every_three_men_ending(self):
        files = ["%s.nb%s" % (e, s) for e in THREE_MEN for s in "wb"]
        self.assertEqual(sorted(os.listdir(self.tables)), sorted(files))
        for name in files:
            self.assertIn("tbgen: wrote %s (" % os.path.join(self.tables, name), self.tbgen_output)

    def test_start_up_reports_the_tables(self):
        rc, out, _ = run(["--egtbpath", self.tables, "--command", "quit"])
        self.assertEqual(rc, 0)
        self.assertTrue(out.startswith("Setting up, please wait...\n" + FOUND_3 + "Quorvel "), out[:200])

    def test_nothing_is_said_without_tables(self):
        empty = tempfile.mkdtemp(prefix="quorvel-tb-")
        try:
            for args in ([], ["--egtbpath", ""], ["--egtbpath", "/no/such/dir"], ["--egtbpath", empty]):
                rc, out, _ = run(args + ["--command", "quit"])
                self.assertEqual(rc, 0)
                self.assertNotIn("tablebase", out.lower(), args)
        finally:
            shutil.rmtree(empty, ignore_errors=True)

    def test_set_egtbpath_registers_the_tables_and_a_search_mates_in_their_distance(self):
        eng = Engine()
        try:
            eng.send("set EGTBPath " + self.tables)
            eng.expect_line("Found 3-men endgame tablebases.")
            eng.send("setboard " + ROOK_MATE_16)
            eng.send("go")
            eng.expect_line("FORCED MATE --> stop searching now")
            eng.expect(r"move \S+")
            eng.expect(r"tellothers d\d+, \+MATE15, .*")
            self.assertEqual(eng.quit(), 0)
        finally:
            eng.cleanup()


if __name__ == "__main__":
    engine.main()
