#!/usr/bin/env python3
"""Stockfish's mate distances for random KQK and KRK positions: the oracle data
of the tablebase tests.  Writes tests/data/egtb_stockfish.txt.

    python3 tests/tools/egtb_stockfish.py [OUT]

POSITIONS_PER_ENDING positions of each ending are drawn with a fixed seed: the
lone piece white's or black's, either side to move, kings apart, the side not to
move not in check, and the side to move with at least one legal move.  Each is
searched by Debian's stockfish (one thread, HASH_MB of hash, cleared before each
position) for MOVETIME_MS milliseconds, PROCESSES positions at a time.  Where the
side to move is found mated, the search is made again for DEFENCE_MOVETIME_MS:
stockfish prunes the loser's defences, and a short search can see the mate
sooner than it comes.  A line holds the FEN and stockfish's final score,
"mate N" (N > 0: the side to move mates in N moves, N < 0: it is mated after -N
moves of its own) or "cp X" when it reports no mate.  Stockfish finds long rook
mates slowly, so some of its mates are longer than the shortest.
"""
import os
import random
import sys
from multiprocessing import Pool

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fenutil import attackers, sq  # noqa: E402
from sf import Stockfish  # noqa: E402

SEED = 20240614
MOVETIME_MS = 10000
DEFENCE_MOVETIME_MS = 60000
HASH_MB = 256
PROCESSES = 4
POSITIONS_PER_ENDING = 150
ENDINGS = ("Q", "R")
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "egtb_stockfish.txt")


def random_position(rng, piece):
    """A legal FEN with the two kings and one piece (upper case: white's)."""
    while True:
        squares = rng.sample([sq(f, r) for f in range(8) for r in range(8)], 3)
        strong_white = rng.random() < 0.5
        board = {squares[0]: "K", squares[1]: "k",
                 squares[2]: piece.upper() if strong_white else piece.lower()}
        white_to_move = rng.random() < 0.5
        # The king of the side not to move may not stand in check.
        waiting = "k" if white_to_move else "K"
        target = next(s for s, p in board.items() if p == waiting)
        if attackers(board, target, white_to_move):
            continue
        rows = []
        for r in range(7, -1, -1):
            row, empty = "", 0
            for f in range(8):
                p = board.get(sq(f, r))
                if p is None:
                    empty += 1
                    continue
                if empty:
                    row += str(empty)
                    empty = 0
                row += p
            rows.append(row + (str(empty) if empty else ""))
        return "%s %s - - 0 1" % ("/".join(rows), "w" if white_to_move else "b")


def final_score(fen, movetime=MOVETIME_MS):
    """Stockfish's last complete score of the position after its search."""
    sf = Stockfish(hash_mb=HASH_MB)
    sf.newgame()
    sf.send("position fen " + fen)
    sf.send("go movetime %d" % movetime)
    score = None
    for line in sf.read_until("bestmove"):
        tok = line.split()
        if line.startswith("info ") and "score" in tok and " pv " in line:
            i = tok.index("score")
            if tok[i + 3] not in ("lowerbound", "upperbound"):
                score = "%s %s" % (tok[i + 1], tok[i + 2])
    version = sf.version
    sf.close()
    return fen, score, version


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else OUT
    rng = random.Random(SEED)
    sf = Stockfish()
    fens = []
    for piece in ENDINGS:
        drawn = []
        while len(drawn) < POSITIONS_PER_ENDING:
            fen = random_position(rng, piece)
            if fen not in drawn and sf.legal_moves(fen):
                drawn.append(fen)
        fens += drawn
    sf.close()
    with Pool(PROCESSES) as pool:
        results = pool.map(final_score, fens)
        mated = [fen for fen, score, _ in results if score.startswith("mate -")]
        again = dict((fen, score) for fen, score, _ in pool.starmap(final_score, [(f, DEFENCE_MOVETIME_MS) for f in mated]))
    results = [(fen, again.get(fen, score), version) for fen, score, version in results]
    with open(out, "w") as f:
        f.write("# Stockfish (%s), %d ms a position (%d ms where it is mated), on random KQK and KRK\n"
                "# positions: FEN ; score. Written by tests/tools/egtb_stockfish.py; see tests/data/tablebases.md.\n"
                % (results[0][2], MOVETIME_MS, DEFENCE_MOVETIME_MS))
        for fen, score, _ in results:
            f.write("%s ; %s\n" % (fen, score))


if __name__ == "__main__":
    main()
