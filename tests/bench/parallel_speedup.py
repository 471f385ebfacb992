#!/usr/bin/env python3
"""Speed-up of the parallel search: each position searched to a fixed depth
by quorvel_mp with 1, 2, 4 and 8 searcher threads (a fresh engine each time,
so every search starts with empty tables), with the wall time from "go" to
the move, the node count and the nodes per second of the engine's report.

Run: tests/bench/parallel_speedup.py build/quorvel_mp [depth] [threads ...]
"""

import os
import re
import subprocess
import sys
import tempfile
import time

POSITIONS = [
    ("start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"),
    ("kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"),
    ("middlegame", "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8"),
    ("endgame", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"),
]
REPORT = re.compile(r"Searched for +\S+ seconds, saw (\d+) nodes .*")
SPLITS = re.compile(r"Split (\d+) times total .*")


def search(engine, fen, depth, threads):
    """(seconds from "go" to the move, nodes, splits) of one search."""
    with tempfile.TemporaryDirectory(prefix="quorvel-speedup-") as cwd:
        p = subprocess.Popen([engine, "--cpus", str(threads)], cwd=cwd, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1)
        p.stdin.write("force\nsetboard %s\nsd %d\nping 1\n" % (fen, depth))
        p.stdin.flush()
        for line in p.stdout:
            if line.startswith("pong 1"):
                break
        p.stdin.write("go\n")
        p.stdin.flush()
        start = time.monotonic()
        seconds, nodes, splits = None, None, 0
        for line in p.stdout:
            line = line.rstrip("\n")
            if seconds is None and line.startswith("move "):
                seconds = time.monotonic() - start
            m = REPORT.fullmatch(line)
            if m:
                nodes = int(m.group(1))
            m = SPLITS.fullmatch(line)
            if m:
                splits = int(m.group(1))
            if line.startswith("Hashing percentages"):
                break
        p.stdin.write("quit\n")
        p.stdin.flush()
        p.wait(timeout=60)
        return seconds, nodes, splits


def main():
    engine = os.path.abspath(sys.argv[1])
    depth = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    counts = [int(a) for a in sys.argv[3:]] or [1, 2, 4, 8]
    print("%-11s %3s %11s %8s %10s %8s %9s %7s" % ("position", "thr", "nodes", "seconds", "nps", "nps x",
                                                   "time x", "splits"))
    for name, fen in POSITIONS:
        base = None
        for n in counts:
            seconds, nodes, splits = search(engine, fen, depth, n)
            nps = nodes / seconds
            if base is None:
                base = (seconds, nps)
            print("%-11s %3d %11d %8.2f %10.0f %8.2f %9.2f %7d" % (name, n, nodes, seconds, nps, nps / base[1],
                                                                 base[0] / seconds, splits))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
