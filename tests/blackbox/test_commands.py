"""Game and debugging commands answered from the console."""

import unittest

import engine
from engine import run


class Eval(unittest.TestCase):
    def test_start_position_is_even(self):
        rc, out, _ = run(["--batch", "--command", "eval"])
        self.assertIn("Static eval: +0.00\n", out)

    def test_fen_line_sets_up_a_position(self):
        # A queen up: the evaluation must see it from either side to move.
        rc, out, _ = run(["--batch", "--command",
                          "4k3/8/8/8/8/8/8/3QK3 w - - 0 1;eval;4k3/8/8/8/8/8/8/3QK3 b - - 0 1;eval"])
        scores = [l.split(": ")[1] for l in out.splitlines() if l.startswith("Static eval: ")]
        self.assertEqual(len(scores), 2)
        self.assertTrue(scores[0].startswith("+") and float(scores[0]) > 5, scores)
        self.assertTrue(scores[1].startswith("-") and float(scores[1]) < -5, scores)


if __name__ == "__main__":
    engine.main()
