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
# Rook against knight: no table of its own, but captures lead to the three-men tables.
ROOK_AGAINST_KNIGHT = "8/8/2k5/8/4n3/8/1R6/5K2 w - - 0 1"
FOUR_MEN = ("kqkr", "krkp")
# Four-men tables take a minute or more to make in unoptimised and sanitizer builds.
MAKE_FOUR_MEN = os.environ.get("QUORVEL_TB_FOUR_MEN", "1") == "1"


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

    def test_tbgen_refuses_what_it_cannot_make_and_writes_nothing(self):
        for args in ([], ["kxk"], ["krk", "kqrkr"], ["kpkp"], ["k"]):
            out = tempfile.mkdtemp(prefix="quorvel-tb-")
            try:
                target = os.path.join(out, "tables")
                done = subprocess.run([TBGEN] + ([target] if args else []) + args, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, universal_newlines=True, timeout=60)
                self.assertNotEqual(done.returncode, 0, args)
                self.assertEqual(done.stdout, "", args)
                self.assertIn("tbgen" if args else "Usage:", done.stderr, args)
                self.assertFalse(os.path.exists(target), args)
            finally:
                shutil.rmtree(out, ignore_errors=True)

    @unittest.skipUnless(MAKE_FOUR_MEN, "four-men tables are made only in optimised builds")
    def test_tbgen_writes_the_named_four_men_endings_and_start_up_finds_them(self):
        four = tempfile.mkdtemp(prefix="quorvel-tb-")
        try:
            done = subprocess.run([TBGEN, four] + list(FOUR_MEN), stdout=subprocess.PIPE,
                                  universal_newlines=True, timeout=300, check=True)
            files = ["%s.nb%s" % (e, s) for e in FOUR_MEN for s in "wb"]
            self.assertEqual(sorted(os.listdir(four)), sorted(files))
            for name in files:
                self.assertIn("tbgen: wrote %s (" % os.path.join(four, name), done.stdout)
            for path in (four, self.tables + ";" + four):
                rc, out, _ = run(["--egtbpath", path, "--command", "quit"])
                self.assertEqual(rc, 0)
                self.assertTrue(out.startswith("Setting up, please wait...\nFound 4-men endgame tablebases.\n\nQuorvel "),
                                out[:200])
        finally:
            shutil.rmtree(four, ignore_errors=True)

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

    # Registrations between the probes of a running search, on several threads in the
    # multiprocessor build: each is reported, and the search goes on to its move.
    def test_set_egtbpath_while_a_search_probes(self):
        args = ["--cpus", "4"] if engine.flavour() == "mp" else []
        empty = tempfile.mkdtemp(prefix="quorvel-tb-")
        eng = Engine(args, status_lines=False)
        try:
            eng.send("set EGTBPath " + self.tables)
            eng.expect_line("Found 3-men endgame tablebases.")
            eng.send("force")
            eng.send("setboard " + ROOK_AGAINST_KNIGHT)
            # Four seconds on a clock below ten, which looks at the input every 1024 nodes.
            eng.send("st 4")
            eng.send("time 900")
            eng.send("go")
            rounds = 30
            for i in range(rounds):
                eng.send("set EGTBPath " + (self.tables, empty, "/no/such/dir")[i % 3])
            eng.send("set EGTBPath " + self.tables)
            eng.expect(r"move \S+", timeout=60)
            found = [l for l in eng.skipped if l == FOUND_3.strip()]
            self.assertEqual(len(found), rounds // 3 + 1, eng.skipped)
            self.assertNotIn("COMPLEX INPUT --> stop searching now", eng.skipped)
            self.assertEqual(eng.quit(), 0)
        finally:
            eng.cleanup()
            shutil.rmtree(empty, ignore_errors=True)

    # A pipe named like a table, and a link to one, beside sound tables: neither is opened for
    # real, so start-up, "set EGTBPath" and a search going on meanwhile wait for no writer.
    def test_pipes_named_like_tables_hold_up_nothing(self):
        folder = tempfile.mkdtemp(prefix="quorvel-tb-")
        elsewhere = tempfile.mkdtemp(prefix="quorvel-tb-")
        try:
            for name in os.listdir(self.tables):
                shutil.copy(os.path.join(self.tables, name), folder)
            pipe, linked = os.path.join(folder, "krk.nbw"), os.path.join(folder, "kbk.nbb")
            os.unlink(pipe)
            os.mkfifo(pipe)
            os.unlink(linked)
            os.mkfifo(os.path.join(elsewhere, "pipe"))
            os.symlink(os.path.join(elsewhere, "pipe"), linked)
            skipped = ["IInitializeTb: skipping %s: not a regular file." % f for f in (linked, pipe)]

            rc, out, _ = run(["--egtbpath", folder], stdin_text="ping 1\n", timeout=20)
            self.assertEqual(rc, 0)
            lines = out.splitlines()
            self.assertEqual(lines[1:4], skipped + ["Found 3-men endgame tablebases."], out[:400])
            self.assertIn("pong 1", lines)

            args = ["--cpus", "4"] if engine.flavour() == "mp" else []
            eng = Engine(args, status_lines=False)
            try:
                eng.send("force")
                eng.send("setboard " + ROOK_AGAINST_KNIGHT)
                # Two seconds on a clock below ten, which looks at the input every 1024 nodes.
                eng.send("st 2")
                eng.send("time 900")
                eng.send("go")
                for _ in range(3):
                    eng.send("set EGTBPath " + folder)
                eng.send("ping 2")
                eng.expect_line("pong 2", timeout=20)
                eng.expect(r"move \S+", timeout=20)
                self.assertEqual(eng.seen.count(skipped[1]), 3, eng.seen)
                self.assertEqual(eng.seen.count(FOUND_3.strip()), 3, eng.seen)
                self.assertEqual(eng.quit(), 0)
            finally:
                eng.cleanup()
        finally:
            shutil.rmtree(folder, ignore_errors=True)
            shutil.rmtree(elsewhere, ignore_errors=True)


if __name__ == "__main__":
    engine.main()
