"""The "bench" command from outside: a quit during the first row ends it
with the partial total, and (QUORVEL_BENCH_PIN=1, optimised builds only)
two fresh runs of quorvel_sp in empty directories give the same node total,
the sum of the six searches, equal to the number every commit that changes
the search quotes as "Bench: N"."""

import concurrent.futures
import os
import re
import unittest

import engine
from engine import Engine

# The quorvel_sp bench node total in an empty directory. A commit that
# changes what the search does updates it and ends its message with
# "Bench: <this number>".
BENCH_NODES = 30112145

SEARCH_REPORT = re.compile(r"Searched for +\d+\.\d seconds, saw (\d+) nodes .*")
TOTAL_LINE = re.compile(r"Searched (\d+) nodes in +(\d+\.\d) sec\.")
SPEED_LINE = re.compile(r"BENCHMARK>> +(\d+\.\d) nodes/sec")
FULL_RUN_TIMEOUT = 580


def bench_lines(timeout=FULL_RUN_TIMEOUT):
    """Every line one complete run of "bench" prints, then "sd" and the exit code."""
    e = Engine(status_lines=False)
    try:
        e.send("bench")
        e.expect(TOTAL_LINE.pattern, timeout)
        e.expect(SPEED_LINE.pattern)
        e.send("sd")
        e.expect(r"Current maximum depth limit is \d+ ply\.")
        rc = e.quit()
        return e.seen, rc
    finally:
        e.cleanup()


class Quit(unittest.TestCase):
    def test_a_quit_during_the_first_row_ends_the_benchmark_with_that_row(self):
        e = Engine(status_lines=False)
        try:
            e.send("bench")
            e.expect(r"The root position is: 3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w - - 0 0", 60)
            e.send("quit")
            saw = int(e.expect(SEARCH_REPORT.pattern, 120).group(1))
            total = e.expect(TOTAL_LINE.pattern, 60)
            self.assertEqual(int(total.group(1)), saw)
            e.expect(SPEED_LINE.pattern)
            self.assertEqual(e.wait(60), 0)
            # One row searched: no second position was set up.
            self.assertEqual(sum(l.startswith("The root position is: ") for l in e.seen), 1)
        finally:
            e.cleanup()


@unittest.skipUnless(os.environ.get("QUORVEL_BENCH_PIN") == "1", "the full benchmark runs only as sp.bench_pin")
class Pin(unittest.TestCase):
    def test_two_fresh_runs_give_the_pinned_total_the_sum_of_six_searches(self):
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            runs = list(pool.map(lambda _: bench_lines(), range(2)))
        totals = []
        for lines, rc in runs:
            self.assertEqual(rc, 0)
            saw = [int(m.group(1)) for m in map(SEARCH_REPORT.fullmatch, lines) if m]
            self.assertEqual(len(saw), 6, lines[-20:])
            self.assertEqual(sum(l.startswith("move ") for l in lines), 6)
            total = [int(m.group(1)) for m in map(TOTAL_LINE.fullmatch, lines) if m]
            self.assertEqual(total, [sum(saw)])
            self.assertIn("Current maximum depth limit is 11 ply.", lines)
            totals.append(total[0])
        self.assertEqual(totals[0], totals[1])
        if engine.flavour() == "sp":
            self.assertEqual(totals[0], BENCH_NODES, "update BENCH_NODES and quote it as \"Bench: N\"")


if __name__ == "__main__":
    engine.main()
