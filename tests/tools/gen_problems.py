#!/usr/bin/env python3
"""Find and verify search test problems; writes tests/data/problems.epd.

    NODE_PATH=/tmp/oracle/node_modules python3 tests/tools/gen_problems.py

Step 1 (candidates): stockfish plays games against itself from varied openings
at low depth, with a random legal move mixed in now and then (blunders make
tactics and mates).  Every position is screened at depth SCREEN_DEPTH with
MultiPV 2.
Step 2 (verification): every candidate is analysed again at VERIFY_DEPTH with
MultiPV 2 and kept only if
  mate in N  : best line scores "mate N" and the second line does not mate in <= N,
  tactic     : not a mate, best >= +2.00, second <= +1.50 and best - second >= 2.00,
               and the principal variation wins at least 2 points of material
               (P1 N3 B3 R5 Q9, counted after the last full move pair within 8 plies),
  hang.      : tactic whose best move captures an undefended piece (N/B/R/Q)
               after which the opponent has no capture at all.
Step 3: chess.js turns the best move into SAN (suffix +/# dropped) and tells
which tactics are free captures.
Step 4: at most one problem per game and category is taken, up to QUOTA, each
confirmed once more at FINAL_DEPTH (same category, same best move).
Candidates are cached in /tmp/problem_candidates.json to allow re-running.
"""
import json
import os
import random
import subprocess
import sys
from multiprocessing import Pool

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from fenutil import problems as fen_problems, normalise_ep  # noqa: E402
from sf import Stockfish  # noqa: E402

DATA = os.path.join(HERE, "..", "data")
CACHE = os.environ.get("CACHE", "/tmp/problem_candidates.json")
SCREEN_DEPTH = 9
VERIFY_DEPTH = 22
FINAL_DEPTH = 26
QUOTA = {"mate2": 40, "mate3": 30, "tactic": 40, "hang": 30}
GAMES = int(os.environ.get("GAMES", "300"))
SEED = 1234

OPENINGS = [
    "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6",
    "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3",
    "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6",
    "d2d4 g8f6 c2c4 g7g6 b1c3 f8g7 e2e4",
    "e2e4 e7e6 d2d4 d7d5",
    "e2e4 c7c6 d2d4 d7d5",
    "c2c4 e7e5 b1c3 g8f6",
    "g1f3 d7d5 g2g3",
    "e2e4 d7d5 e4d5 d8d5",
    "d2d4 f7f5",
    "e2e4 e7e5 f2f4",
    "b2b3 e7e5",
    "e2e4 g7g6",
    "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5",
    "f2f4 d7d5",
    "e2e4 g8f6",
    "",
]


def pawns(score):
    kind, v = score
    return v / 100.0 if kind == "cp" else (100.0 if v > 0 else -100.0)


def play_game(idx):
    rnd = random.Random(SEED * 100003 + idx)
    sf = Stockfish(hash_mb=16)
    start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
    fen = sf.fen_after(start, OPENINGS[idx % len(OPENINGS)].split())
    blunder = rnd.uniform(0.05, 0.25)
    found = []
    for ply in range(220):
        moves = sf.legal_moves(fen)
        if not moves:
            break
        if int(fen.split()[4]) >= 80:
            break
        info = sf.analyse(fen, SCREEN_DEPTH, 2 if len(moves) > 1 else 1)
        if len(info) >= 2:
            a, b = info[0]["score"], info[1]["score"]
            kind = None
            if a[0] == "mate" and a[1] in (2, 3) and not (b[0] == "mate" and 0 < b[1] <= a[1]):
                kind = "mate%d" % a[1]
            elif a[0] == "mate" and a[1] in (4, 5):
                kind = "mate-maybe"
            elif a[0] == "cp" and a[1] >= 150 and pawns(a) - pawns(b) >= 1.5:
                kind = "tactic"
            if kind:
                found.append({"fen": fen, "game": idx, "ply": ply, "kind": kind})
        if rnd.random() < blunder:
            mv = rnd.choice(moves)
        else:
            mv = info[0]["pv"][0]
        fen = sf.fen_after(fen, [mv])
    sf.close()
    return found


def verify(cand, depth=VERIFY_DEPTH):
    sf = Stockfish(hash_mb=128)
    fen = cand["fen"]
    info = sf.analyse(fen, depth, 2)
    sf.close()
    res = dict(cand)
    res["ok"] = None
    if len(info) < 2:
        return res
    a, b = info[0], info[1]
    res["best"] = a["pv"][0]
    res["pv"] = a["pv"]
    res["second"] = b["pv"][0]
    res["s1"], res["s2"], res["depth"] = a["score"], b["score"], min(a["depth"], b["depth"])
    sa, sb = a["score"], b["score"]
    if sa[0] == "mate" and sa[1] in (2, 3):
        n = sa[1]
        if not (sb[0] == "mate" and 0 < sb[1] <= n):
            res["ok"] = "mate%d" % n
    elif sa[0] == "cp" and sa[1] >= 200 and pawns(sb) <= 1.5 and pawns(sa) - pawns(sb) >= 2.0:
        res["ok"] = "tactic"
    return res


def material_gain(material):
    """Material won along the principal variation: balance after the last
    complete move pair within the first 8 plies, minus the balance now."""
    k = min(len(material) - 1, 8)
    if k >= 2:
        k -= k % 2
    return material[k] - material[0]


def final_check(g):
    """Re-run at FINAL_DEPTH; keep only if category and best move are unchanged."""
    v = verify(dict(g), FINAL_DEPTH)
    base = "tactic" if g["ok"] == "hang" else g["ok"]
    if v["ok"] != base or v["best"] != g["best"]:
        return None
    v["ok"], v["san"] = g["ok"], g["san"]
    return v


def chessjs(queries):
    p = subprocess.run(["node", os.path.join(HERE, "chessjs_util.js")], input="".join(
        json.dumps(q) + "\n" for q in queries), capture_output=True, text=True, check=True)
    return [json.loads(l) for l in p.stdout.splitlines() if l.strip()]


def describe(s):
    kind, v = s
    if kind == "mate":
        return "mate %d" % v if v > 0 else "mated in %d" % -v
    return "%+.2f" % (v / 100.0)


def main():
    if os.path.exists(CACHE):
        cands = json.load(open(CACHE))
    else:
        with Pool(min(14, os.cpu_count() or 1)) as pool:
            cands = [c for game in pool.map(play_game, range(GAMES)) for c in game]
        json.dump(cands, open(CACHE, "w"))
    print("candidates:", len(cands), file=sys.stderr)
    # dedupe, legality filter
    seen, todo = set(), []
    for c in cands:
        c["fen"] = normalise_ep(c["fen"])
        key = " ".join(c["fen"].split()[:4])
        if key in seen or fen_problems(c["fen"]):
            continue
        seen.add(key)
        todo.append(c)
    # keep verification affordable: per game at most a few candidates of each kind
    per = {}
    sel = []
    for c in todo:
        k = (c["game"], c["kind"])
        per[k] = per.get(k, 0) + 1
        if per[k] <= 3:
            sel.append(c)
    print("to verify:", len(sel), file=sys.stderr)
    vcache = CACHE + ".verified"
    done = {}
    if os.path.exists(vcache):
        done = {v["fen"]: v for v in json.load(open(vcache))}
    rest = [c for c in sel if c["fen"] not in done]
    with Pool(min(14, os.cpu_count() or 1)) as pool:
        for v in pool.imap_unordered(verify, rest, chunksize=4):
            done[v["fen"]] = v
    json.dump(list(done.values()), open(vcache, "w"))
    good = [done[c["fen"]] for c in sel if done[c["fen"]]["ok"]]
    js = chessjs([{"fen": g["fen"], "uci": g["best"], "pv": g["pv"]} for g in good])
    for g, j in zip(good, js):
        assert j["legal"], (g, j)
        g["san"] = j["san"].rstrip("+#")
        if g["ok"] == "tactic":
            if j["captured"] in ("n", "b", "r", "q") and j["oppCaptures"] == 0:
                g["ok"] = "hang"
            elif material_gain(j["material"]) < 2:
                g["ok"] = None  # only move, but it does not win material
    good = [g for g in good if g["ok"]]
    # choose: one problem per game and category; prefer mates whose second-best
    # move does not mate at all (or only much slower) and positions with more
    # material, tactics whose runner-up is close to equality
    def pieces(g):
        return sum(ch.isalpha() for ch in g["fen"].split()[0])

    def key(g):
        s2 = g["s2"]
        if g["ok"].startswith("mate"):
            n = int(g["ok"][4])
            q = 0 if (s2[0] == "cp" or s2[1] < 0) else (1 if s2[1] >= n + 2 else 2)
            return (q, -min(pieces(g), 14), g["game"])
        return (pawns(s2) > 1.0, pawns(g["s1"]) > 12, g["game"])

    chosen = []
    fcache = CACHE + ".final"
    final = json.load(open(fcache)) if os.path.exists(fcache) else {}
    for cat, quota in QUOTA.items():
        pool_, used = [], set()
        for g in sorted((g for g in good if g["ok"] == cat), key=key):
            if g["game"] in used:
                continue
            used.add(g["game"])
            pool_.append(g)
        # confirm once more at FINAL_DEPTH, in order of preference
        kept = []
        with Pool(min(14, os.cpu_count() or 1)) as pool:
            i = 0
            while len(kept) < quota and i < len(pool_):
                batch = pool_[i:i + 14]
                i += 14
                todo_f = [g for g in batch if g["fen"] not in final]
                for g, f in zip(todo_f, pool.map(final_check, todo_f)):
                    final[g["fen"]] = f
                for g in batch:
                    f = final[g["fen"]]
                    if f and len(kept) < quota:
                        kept.append(f)
        json.dump(final, open(fcache, "w"))
        print(cat, "kept", len(kept), "of", len(pool_), file=sys.stderr)
        chosen += kept
    order = {"mate2": 0, "mate3": 1, "tactic": 2, "hang": 3}
    chosen.sort(key=lambda g: (order[g["ok"]], g["game"], g["ply"]))
    lines, counters = [], {}
    sf = Stockfish()
    ver = sf.version.lower()
    sf.close()
    for g in chosen:
        cat = g["ok"]
        counters[cat] = counters.get(cat, 0) + 1
        if cat.startswith("mate"):
            pid = "%s.%03d" % (cat, counters[cat])
            note = "%s depth %d: mate in %s, next best %s" % (ver, g["depth"], cat[4], describe(g["s2"]))
        else:
            pid = "%s.%03d" % ("hang" if cat == "hang" else "tactic", counters[cat])
            note = "%s depth %d MultiPV 2: best %s, next best %s" % (ver, g["depth"], describe(g["s1"]),
                                                                   describe(g["s2"]))
            if cat == "hang":
                note = "free capture; " + note
        epd = " ".join(g["fen"].split()[:4])
        lines.append('%s bm %s; id "%s"; c0 "%s";' % (epd, g["san"], pid, note))
    with open(os.path.join(DATA, "problems.epd"), "w") as fh:
        fh.write("\n".join(lines) + "\n")
    print("written:", counters, file=sys.stderr)


if __name__ == "__main__":
    main()
