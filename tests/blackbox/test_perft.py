"""The perft command from the command line, on the official start position."""

import re
import unittest

import engine
from engine import Engine, run


class Perft(unittest.TestCase):
    def test_perft_5_from_the_start_position(self):
        rc, out, _ = run(["--batch", "--command", "perft 5"], timeout=300)
        lines = out.splitlines()
        start = lines.index("1. 20 nodes, 1 generate.")
        self.assertEqual(lines[start:start + 5], [
            "1. 20 nodes, 1 generate.",
            "2. 400 nodes, 22 generates.",
            "3. 8902 nodes, 443 generates.",
            "4. 197281 nodes, 9766 generates.",
            "5. 4865609 nodes, 216370 generates.",
        ])
        self.assertRegex(lines[start + 5], r"^5288582 total nodes, 216370 total generates in +\d+\.\d\d seconds\.$")
        self.assertRegex(lines[start + 6], r"^That's approx \d+ moves/sec$")
        # Batch mode ends once its input is used up.
        self.assertEqual(lines[start + 7], "Exhausted input in batch mode, exiting...")
        self.assertEqual(rc, 255)

    def test_depths_out_of_range_and_missing(self):
        eng = Engine()
        try:
            for depth in ("64", "-1", "4096", "99999999999999999999"):
                eng.send("perft " + depth)
                eng.expect_line("Error: invalid depth.")
            eng.send("perft")
            eng.expect_line("Usage: perft <required_depth>")
            eng.send("perft 0")
            eng.expect(r"0 total nodes, 0 total generates in +0\.\d\d seconds\.")
            eng.expect_line("That's approx 0 moves/sec")
            self.assertEqual(eng.quit(), 0)
        except AssertionError as e:
            raise AssertionError("%s\nexit code %r, standard error:\n%s" % (e, eng.proc.poll(), eng.stderr()))
        finally:
            eng.cleanup()

if __name__ == "__main__":
    engine.main()
