#!/usr/bin/env python3
"""Lists, for every mate problem of tests/data/problems.epd, each legal move
that mates as fast as the problem's best move (stockfish, every root move on
its own at a fixed depth), and with --write lists them all in the "bm"
field, in SAN from chess.js.  Run from the repository root:

    NODE_PATH=/tmp/oracle/node_modules python3 tests/tools/mate_alternatives.py [--write]
"""

import os
import re
import sys
from multiprocessing import Pool

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from gen_problems import chessjs  # noqa: E402
from sf import Stockfish  # noqa: E402

EPD = os.path.normpath(os.path.join(HERE, "..", "data", "problems.epd"))
DEPTH = 18
LINE = re.compile(r'^(\S+ [wb] \S+ \S+) bm ([^;]+); id "((mate\d)\.\d+)";')


def mating_moves(job):
    """The moves (uci) after which the opponent is mated in at most n - 1."""
    fen, n = job
    sf = Stockfish()
    found = []
    for uci in sf.legal_moves(fen):
        sf.send("position fen %s moves %s" % (fen, uci))
        sf.send("go depth %d" % DEPTH)
        lines = sf.read_until("bestmove")
        scores = [re.search(r"score (mate|cp) (-?\d+)", l) for l in lines if " score " in l]
        last = scores[-1] if scores else None
        # "bestmove (none)" without a score: the move mated at once.
        if last is None and lines[-1].startswith("bestmove (none)"):
            found.append(uci)
        elif last and last.group(1) == "mate" and -n < int(last.group(2)) <= 0:
            found.append(uci)
    sf.send("quit")
    return found


def main():
    lines = open(EPD).read().splitlines()
    jobs, where = [], []
    for i, line in enumerate(lines):
        m = LINE.match(line)
        if m:
            jobs.append((m.group(1) + " 0 1", int(m.group(4)[4:])))
            where.append((i, m))
    with Pool(min(12, os.cpu_count() or 1)) as pool:
        results = pool.map(mating_moves, jobs)
    queries = [{"fen": job[0], "uci": u} for job, moves in zip(jobs, results) for u in moves]
    sans = {(q["fen"], q["uci"]): r["san"].rstrip("+#") for q, r in zip(queries, chessjs(queries))}
    changed = 0
    for (i, m), job, moves in zip(where, jobs, results):
        bm = m.group(2).split()
        alts = [sans[(job[0], u)] for u in moves]
        if not set(bm) <= set(alts):
            print("%s: best move %s not found mating (found %s)" % (m.group(3), bm, alts))
            continue
        extra = [a for a in alts if a not in bm]
        if extra:
            print("%s: %s also mates in %d" % (m.group(3), " ".join(extra), job[1]))
            lines[i] = lines[i].replace("bm %s;" % m.group(2), "bm %s;" % " ".join(bm + extra), 1)
            changed += 1
    print("%d of %d mate problems have more than one solution" % (changed, len(jobs)))
    if "--write" in sys.argv[1:]:
        open(EPD, "w").write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
