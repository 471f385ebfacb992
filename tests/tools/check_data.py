#!/usr/bin/env python3
"""Consistency check of the oracle data files (needs node + chess.js and stockfish).

    NODE_PATH=/tmp/oracle/node_modules python3 tests/tools/check_data.py
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from fenutil import problems as fen_problems  # noqa: E402
from gen_problems import chessjs  # noqa: E402
from sf import Stockfish  # noqa: E402

DATA = os.path.join(HERE, "..", "data")
errors = []


def err(msg):
    errors.append(msg)
    print("ERROR", msg)


def main():
    perft = []
    for n, line in enumerate(open(os.path.join(DATA, "perft.epd")), 1):
        line = line.strip()
        if not line:
            continue
        fen, *ops = [x.strip() for x in line.split(";")]
        counts = {}
        for op in ops:
            m = re.fullmatch(r"D(\d) (\d+)", op)
            if not m:
                err("perft.epd:%d bad op %r" % (n, op))
                continue
            counts[int(m.group(1))] = int(m.group(2))
        if sorted(counts) not in ([1, 2, 3, 4], [1, 2, 3, 4, 5]):
            err("perft.epd:%d depths %s" % (n, sorted(counts)))
        if counts.get(5, 0) >= 20_000_000:
            err("perft.epd:%d D5 too large" % n)
        for p in fen_problems(fen):
            err("perft.epd:%d %s: %s" % (n, fen, p))
        perft.append((fen, counts))
    total5 = sum(c.get(5, 0) for _, c in perft)
    if total5 > 600_000_000:
        err("D5 total %d" % total5)

    blocks = []
    cur = None
    for line in open(os.path.join(DATA, "san.txt")):
        line = line.rstrip("\n")
        if line.startswith("fen "):
            cur = (line[4:], [])
            blocks.append(cur)
        elif line:
            cur[1].append(line.split(" "))
    if [b[0] for b in blocks[:len(perft)]] != [p[0] for p in perft]:
        err("san.txt does not begin with the positions of perft.epd")
    # After them come the disambiguation positions, checked the same way.
    extra = [(fen, None) for fen, _ in blocks[len(perft):]]
    sf = Stockfish()
    for (fen, counts), (bfen, moves) in zip(perft + extra, blocks):
        ucis = [m[0] for m in moves]
        if counts is None:
            for p in fen_problems(fen):
                err("san.txt %s: %s" % (fen, p))
        elif len(moves) != counts[1]:
            err("D1 %d but %d san moves: %s" % (counts[1], len(moves), fen))
        if ucis != sorted(ucis):
            err("not sorted: " + fen)
        if sorted(ucis) != sf.legal_moves(fen):
            err("stockfish legal moves differ: " + fen)
        if any(len(m) != 2 for m in moves):
            err("bad move line in block " + fen)
    print("perft.epd: %d positions, %d with D5; totals %s" % (
        len(perft), sum(1 for _, c in perft if 5 in c),
        {d: sum(c.get(d, 0) for _, c in perft) for d in range(1, 6)}))

    probs = []
    for n, line in enumerate(open(os.path.join(DATA, "problems.epd")), 1):
        line = line.strip()
        if not line:
            continue
        m = re.fullmatch(r'(\S+ [wb] \S+ \S+) bm ([^;]+); id "([^"]+)"; c0 "([^"]+)";', line)
        if not m:
            err("problems.epd:%d bad format" % n)
            continue
        board, bm, pid, c0 = m.groups()
        fen = board + " 0 1"
        for p in fen_problems(fen):
            err("problems.epd:%d %s" % (n, p))
        if any(mv.endswith(("+", "#")) for mv in bm.split()):
            err("problems.epd:%d suffix on bm" % n)
        if not re.match(r"(mate2|mate3|tactic|hang)\.\d+$", pid):
            err("problems.epd:%d id %s" % (n, pid))
        probs.append((fen, bm, pid))
    ids = [p[2] for p in probs]
    if len(set(ids)) != len(ids):
        err("duplicate ids")
    # bm legal according to chess.js: compare with the SAN of every legal move
    queries = []
    for fen, bm, pid in probs:
        for u in sf.legal_moves(fen):
            queries.append({"fen": fen, "uci": u})
    res = chessjs(queries)
    sans = {}
    for q, r in zip(queries, res):
        if not r["legal"]:
            err("chess.js rejects stockfish move %s in %s" % (q["uci"], q["fen"]))
        else:
            sans.setdefault(q["fen"], set()).add(r["san"].rstrip("+#"))
    # Mates may list every move that mates as fast; tactics have one move.
    for fen, bm, pid in probs:
        for mv in bm.split():
            if mv not in sans.get(fen, ()):
                err("%s: bm %s not legal" % (pid, mv))
        if len(bm.split()) != len(set(bm.split())) or (len(bm.split()) > 1 and not pid.startswith("mate")):
            err("%s: bm %s" % (pid, bm))
    kinds = {}
    for _, _, pid in probs:
        k = pid.split(".")[0]
        kinds[k] = kinds.get(k, 0) + 1
    print("problems.epd: %d problems %s" % (len(probs), kinds))
    sf.close()
    print("OK" if not errors else "%d errors" % len(errors))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
