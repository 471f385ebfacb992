"""Hand-picked perft positions, grouped by what they exercise.

Each entry is (category, FEN).  mirror() adds the colour-flipped twin of a
position (board flipped vertically, colours swapped, other side to move).
"""
from fenutil import parse_board, FILES
import ep_check_positions


def mirror(fen):
    placement, stm, castle, ep, half, full = fen.split()
    rows = placement.split("/")[::-1]
    placement = "/".join(r.swapcase() for r in rows)
    stm = "b" if stm == "w" else "w"
    if castle != "-":
        sw = castle.swapcase()
        castle = "".join(ch for ch in "KQkq" if ch in sw)
    if ep != "-":
        ep = ep[0] + ("3" if ep[1] == "6" else "6")
    return " ".join([placement, stm, castle, ep, half, full])


START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"

WELL_KNOWN = [
    START,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    # classic small perft suite positions (each also mirrored below)
    "3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1",
    "8/8/4k3/8/2p5/8/B2P2K1/8 w - - 0 1",
    "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1",
    "5k2/8/8/8/8/8/8/4K2R w K - 0 1",
    "3k4/8/8/8/8/8/8/R3K3 w Q - 0 1",
    "r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1",
    "r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1",
    "2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1",
    "8/8/1P2K3/8/2n5/1q6/8/5k2 b - - 0 1",
    "4k3/1P6/8/8/8/8/K7/8 w - - 0 1",
    "8/P1k5/K7/8/8/8/8/8 w - - 0 1",
    "K1k5/8/P7/8/8/8/8/8 w - - 0 1",
    "8/k1P5/8/1K6/8/8/8/8 w - - 0 1",
    "8/8/2k5/5q2/5n2/8/5K2/8 b - - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N w - - 0 1",
]

# every combination of castling rights, on a few different boards
CASTLE_BOARDS = [
    ("r3k2r/8/8/8/8/8/8/R3K2R", "w"),
    ("r3k2r/1pp2ppp/p1n1bn2/4p3/2B1P3/2NP1N2/PPP2PPP/R3K2R", "w"),
    ("r3k2r/pbppqpb1/1pn3p1/7p/1N2pPn1/1PP4N/PB1P2PP/R3K2R", "b"),
    ("r3k2r/p1p2ppp/2pb1n2/4p3/4P1b1/2NP1N1P/PPP2PP1/R3K2R", "b"),
]
CASTLE_SETS = ["KQkq", "KQk", "KQq", "Kkq", "Qkq", "KQ", "Kk", "Kq", "Qk", "Qq", "kq",
               "K", "Q", "k", "q", "-"]


def castling_positions():
    out = []
    for i, rights in enumerate(CASTLE_SETS):
        board, stm = CASTLE_BOARDS[i % len(CASTLE_BOARDS)]
        if i >= 8:  # second half: other side to move
            stm = "b" if stm == "w" else "w"
        out.append("%s %s %s - 0 %d" % (board, stm, rights, 10 + i))
    return out


EN_PASSANT = [
    # plain, legal
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 3",
    "4k3/8/8/8/2pPp3/8/8/4K3 b - d3 0 1",
    "4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1",
    # illegal: rank pin (king and rook on the pawns' rank)
    "8/8/8/KPp4r/8/8/8/7k w - c6 0 1",
    "8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1",
    "8/8/8/8/R2pP2k/8/8/4K3 b - e3 0 1",
    "8/2p5/8/KP5r/8/8/4k3/8 b - - 0 1",
    # illegal: capturing pawn pinned on a diagonal
    "8/6b1/8/3pP3/8/2K5/8/7k w - d6 0 1",
    "8/8/5B2/8/3pP3/8/1k6/4K3 b - e3 0 1",
    # illegal: capturing pawn pinned on its file
    "4r2k/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
    # en passant that answers a check given by the double-pushed pawn
    "8/8/8/4k3/2pP4/8/8/4K3 b - d3 0 1",
    "4k3/8/8/3Pp3/5K2/8/8/8 w - e6 0 1",
    "8/8/8/1k6/2pP4/8/8/3K1Q2 b - d3 0 1",
    # the double push discovered a check from another piece: en passant does not help
    "8/8/8/6k1/3Pp3/8/8/2B1K3 b - d3 0 1",
]

# en passant onto the line of a rook's check: the king's escapes must include it
EP_BLOCKS_ROOK_CHECK = "8/4q3/K6r/5Pp1/8/8/8/2k5 w - g6 0 1"


def en_passant_check_positions():
    """The hand-made case, then random placements where en passant blocks or uncovers a check
    (every other one of each kind colour-mirrored)."""
    out = [EP_BLOCKS_ROOK_CHECK]
    seen = {}
    for kind, fen in ep_check_positions.positions():
        seen[kind] = seen.get(kind, 0) + 1
        out.append(mirror(fen) if seen[kind] % 2 == 0 else fen)
    return out


PROMOTION = [
    "r3k3/1P6/8/8/8/8/8/4K3 w q - 0 1",
    "4k3/8/8/8/8/8/6p1/4K2R b K - 0 1",
    "8/5P1k/8/8/8/8/8/K7 w - - 0 1",
    "1r2k3/P1P5/8/8/8/8/p1p5/1R2K3 w - - 0 1",
    "1r2k3/P1P5/8/8/8/8/p1p5/1R2K3 b - - 0 1",
    "3r1q2/4P1k1/8/8/8/8/1p6/R3K3 w Q - 0 1",
]

CHECK = [
    "rnbqk1nr/pppp1ppp/8/4p3/1b1PP3/8/PPP2PPP/RNBQKBNR w KQkq - 1 3",
    "rnbqkbnr/ppp2ppp/3p4/1B2p3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3",
    "r1bqkbnr/pppp1ppp/8/4p3/4P3/3n4/PPPP1PPP/RNBQKBNR w KQkq - 6 5",
    "4r1k1/pp3ppp/8/8/8/3n4/PP3PPP/R3KB1R w KQ - 0 20",
    "r3k2r/ppp2ppp/8/1B6/8/8/PPP2PPP/4R1K1 b kq - 1 18",
    "8/8/8/3k4/8/8/Q7/3K4 b - - 0 40",
    "6k1/7p/5pp1/8/2B5/8/5PPP/6K1 b - - 0 30",
]

MATE_IN_ONE = [
    "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1",
    "r5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1",
    "6rk/6pp/8/6N1/8/8/8/6K1 w - - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2",
]

STALEMATE_IN_ONE = [
    "k7/8/8/2Q5/8/8/8/7K w - - 0 1",
    "K7/8/8/2q5/8/8/8/7k b - - 0 1",
    "8/8/8/8/8/5k2/7p/7K b - - 0 1",
    "7k/8/5K2/6P1/8/8/8/8 w - - 0 1",
]

BARE_KINGS = [
    "8/8/8/4k3/8/8/8/4K3 w - - 0 1",
    "k7/8/8/8/8/8/8/7K b - - 0 1",
    "8/8/8/3k4/8/3K4/8/8 w - - 0 1",
    "8/8/4k3/8/4P3/4K3/8/8 w - - 0 1",
    "8/8/8/8/8/2k5/8/R3K3 b - - 0 1",
    "8/8/8/5k2/8/8/1Q6/6K1 w - - 0 1",
    "7k/8/8/8/8/8/8/1NB1K3 w - - 0 1",
]

MANY_QUEENS = [
    "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1",
    "qqqq1k2/8/8/8/8/8/8/QQQQ1K2 w - - 0 1",
    "1q2k2q/8/8/8/8/8/8/Q2QK2Q w - - 0 1",
    "3k4/8/8/1q3q2/8/1Q3Q2/8/3K4 b - - 0 1",
    "3k4/8/8/8/8/8/8/QQQ1QQQK b - - 0 1",
]

MIRRORED_FROM = WELL_KNOWN[8:22] + EN_PASSANT[:2] + EN_PASSANT[4:7] + EN_PASSANT[8:] + PROMOTION[:3] + CHECK[:5] + MATE_IN_ONE[2:4] \
    + STALEMATE_IN_ONE[2:] + MANY_QUEENS[:1]


def all_positions():
    cats = [("well-known", WELL_KNOWN), ("castling", castling_positions()),
            ("en-passant", EN_PASSANT), ("promotion", PROMOTION), ("check", CHECK),
            ("mate-in-one", MATE_IN_ONE), ("stalemate-in-one", STALEMATE_IN_ONE),
            ("bare-kings", BARE_KINGS), ("many-queens", MANY_QUEENS),
            ("mirrored", [mirror(f) for f in MIRRORED_FROM])]
    out = []
    for cat, fens in cats:
        for f in fens:
            out.append((cat, f))
    return out


def later_positions():
    """Positions that follow the random ones in the file, so that the earlier lines keep their places."""
    return [("en-passant-check", f) for f in en_passant_check_positions()]


if __name__ == "__main__":
    from fenutil import problems, checkers
    seen = set()
    for cat, f in all_positions() + later_positions():
        p = problems(f)
        key = " ".join(f.split()[:4])
        dup = key in seen
        seen.add(key)
        print("%-16s %-70s %s %s %s" % (cat, f, "chk=" + ",".join(checkers(f)) if checkers(f) else "",
                                       "DUP" if dup else "", "ERR " + "; ".join(p) if p else ""))
