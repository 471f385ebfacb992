#!/usr/bin/env python3
"""Build tests/data/perft.epd with node counts from stockfish.

    python3 tests/tools/build_perft.py            (from the repository root)

Needs /usr/games/stockfish (or $STOCKFISH) and node with chess.js reachable
(set NODE_PATH or CHESSJS, e.g. NODE_PATH=/tmp/oracle/node_modules).
"""
import os
import subprocess
import sys
from multiprocessing import Pool

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from fenutil import problems, normalise_ep, normalise_castling  # noqa: E402
from perft_positions import all_positions, later_positions  # noqa: E402
from sf import Stockfish  # noqa: E402

DATA = os.path.join(HERE, "..", "data")
RANDOM_COUNT = 75
RANDOM_SEED = "20240611"
D5_LIMIT = 20_000_000
D5_TOTAL_LIMIT = 600_000_000

_sf = None


def _engine():
    global _sf
    if _sf is None:
        _sf = Stockfish()
    return _sf


def count(fen):
    sf = _engine()
    res = {}
    for d in range(1, 5):
        res[d] = sf.perft(fen, d)[0]
    if res[3] and res[4] * res[4] / res[3] < 1.5 * D5_LIMIT:
        n5 = sf.perft(fen, 5)[0]
        if n5 < D5_LIMIT:
            res[5] = n5
    return fen, res


def random_fens():
    out = subprocess.run(["node", os.path.join(HERE, "random_positions.js"), str(RANDOM_COUNT * 2),
                          RANDOM_SEED], check=True, capture_output=True, text=True).stdout
    return [l.strip() for l in out.splitlines() if l.strip()]


def main():
    cand = list(all_positions())
    cand += [("random", f) for f in random_fens()]
    cand += later_positions()
    seen = set()
    chosen = []
    nrandom = 0
    for cat, fen in cand:
        fen = normalise_castling(normalise_ep(fen))
        errs = problems(fen)
        if errs:
            if cat != "random":
                sys.exit("bad hand-made position %s: %s" % (fen, errs))
            continue
        key = " ".join(fen.split()[:4])
        if key in seen:
            continue
        if cat == "random":
            if nrandom >= RANDOM_COUNT:
                continue
            nrandom += 1
        seen.add(key)
        chosen.append((cat, fen))
    with Pool(min(12, os.cpu_count() or 1)) as pool:
        results = dict(pool.map(count, [f for _, f in chosen]))
    # keep the depth-5 total within budget: drop the largest depth-5 counts first
    total5 = sum(r.get(5, 0) for r in results.values())
    for fen in sorted(results, key=lambda f: -results[f].get(5, 0)):
        if total5 <= D5_TOTAL_LIMIT:
            break
        total5 -= results[fen].pop(5, 0)
    lines = []
    for cat, fen in chosen:
        r = results[fen]
        lines.append(fen + "".join(" ;D%d %d" % (d, r[d]) for d in sorted(r)))
    with open(os.path.join(DATA, "perft.epd"), "w") as fh:
        fh.write("\n".join(lines) + "\n")
    cats = {}
    for cat, _ in chosen:
        cats[cat] = cats.get(cat, 0) + 1
    print("categories:", cats)
    tot = {d: sum(r.get(d, 0) for r in results.values()) for d in range(1, 6)}
    print("positions:", len(lines), "with D5:", sum(1 for r in results.values() if 5 in r))
    print("totals:", tot)


if __name__ == "__main__":
    main()
