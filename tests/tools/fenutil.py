"""Small, dependency-free FEN helpers used by the oracle data generators.

Only what is needed to sanity-check positions: parsing, attack detection,
en-passant field normalisation and a few legality checks.
"""

FILES = "abcdefgh"


def parse_board(placement):
    """Return dict square-name -> piece letter."""
    board = {}
    ranks = placement.split("/")
    if len(ranks) != 8:
        raise ValueError("need 8 ranks")
    for i, row in enumerate(ranks):
        rank = 8 - i
        f = 0
        for ch in row:
            if ch.isdigit():
                f += int(ch)
            else:
                if ch not in "pnbrqkPNBRQK":
                    raise ValueError("bad piece %r" % ch)
                if f > 7:
                    raise ValueError("rank too long")
                board[FILES[f] + str(rank)] = ch
                f += 1
        if f != 8:
            raise ValueError("rank %d has %d files" % (rank, f))
    return board


def sq(f, r):
    return FILES[f] + str(r + 1)


def coords(s):
    return FILES.index(s[0]), int(s[1]) - 1


def attackers(board, target, by_white):
    """Squares of pieces of colour by_white attacking square target."""
    tf, tr = coords(target)
    res = []

    def own(p):
        return p.isupper() == by_white

    # pawns
    dr = -1 if by_white else 1
    for df in (-1, 1):
        f, r = tf + df, tr + dr
        if 0 <= f < 8 and 0 <= r < 8:
            p = board.get(sq(f, r))
            if p and own(p) and p.lower() == "p":
                res.append(sq(f, r))
    # knights
    for df, d2 in ((1, 2), (2, 1), (-1, 2), (-2, 1), (1, -2), (2, -1), (-1, -2), (-2, -1)):
        f, r = tf + df, tr + d2
        if 0 <= f < 8 and 0 <= r < 8:
            p = board.get(sq(f, r))
            if p and own(p) and p.lower() == "n":
                res.append(sq(f, r))
    # king
    for df in (-1, 0, 1):
        for d2 in (-1, 0, 1):
            if df == 0 and d2 == 0:
                continue
            f, r = tf + df, tr + d2
            if 0 <= f < 8 and 0 <= r < 8:
                p = board.get(sq(f, r))
                if p and own(p) and p.lower() == "k":
                    res.append(sq(f, r))
    # sliders
    for (df, d2), kinds in (((1, 0), "rq"), ((-1, 0), "rq"), ((0, 1), "rq"), ((0, -1), "rq"),
                            ((1, 1), "bq"), ((1, -1), "bq"), ((-1, 1), "bq"), ((-1, -1), "bq")):
        f, r = tf + df, tr + d2
        while 0 <= f < 8 and 0 <= r < 8:
            p = board.get(sq(f, r))
            if p:
                if own(p) and p.lower() in kinds:
                    res.append(sq(f, r))
                break
            f += df
            r += d2
    return res


def king_square(board, white):
    k = "K" if white else "k"
    for s, p in board.items():
        if p == k:
            return s
    return None


def checkers(fen):
    """Pieces giving check to the side to move."""
    parts = fen.split()
    board = parse_board(parts[0])
    white = parts[1] == "w"
    return attackers(board, king_square(board, white), not white)


def ep_capturable(board, white_to_move, ep):
    """True if a pawn of the side to move stands beside the double-pushed pawn
    and the en-passant square plus the pawn's origin square are empty."""
    if ep == "-":
        return False
    f, r = coords(ep)
    if white_to_move:
        if r != 5:
            return False
        pushed, origin, mine = sq(f, 4), sq(f, 6), "P"
        enemy = "p"
        beside_rank = 4
    else:
        if r != 2:
            return False
        pushed, origin, mine = sq(f, 3), sq(f, 1), "p"
        enemy = "P"
        beside_rank = 3
    if board.get(pushed) != enemy or ep in board or origin in board:
        return False
    for df in (-1, 1):
        if 0 <= f + df < 8 and board.get(sq(f + df, beside_rank)) == mine:
            return True
    return False


def normalise_ep(fen):
    parts = fen.split()
    board = parse_board(parts[0])
    if parts[3] != "-" and not ep_capturable(board, parts[1] == "w", parts[3]):
        parts[3] = "-"
    return " ".join(parts)


def normalise_castling(fen):
    """Drop castling rights whose king/rook are not on their home squares."""
    parts = fen.split()
    board = parse_board(parts[0])
    keep = ""
    for ch in "KQkq":
        if ch not in parts[2]:
            continue
        if ch == "K" and board.get("e1") == "K" and board.get("h1") == "R":
            keep += ch
        if ch == "Q" and board.get("e1") == "K" and board.get("a1") == "R":
            keep += ch
        if ch == "k" and board.get("e8") == "k" and board.get("h8") == "r":
            keep += ch
        if ch == "q" and board.get("e8") == "k" and board.get("a8") == "r":
            keep += ch
    parts[2] = keep or "-"
    return " ".join(parts)


def problems(fen):
    """Return a list of reasons why fen is not acceptable (empty = fine)."""
    errs = []
    parts = fen.split()
    if len(parts) != 6:
        return ["need 6 fields"]
    try:
        board = parse_board(parts[0])
    except ValueError as e:
        return [str(e)]
    stm, castle, ep, half, full = parts[1], parts[2], parts[3], parts[4], parts[5]
    if stm not in ("w", "b"):
        errs.append("bad side to move")
    white = stm == "w"
    pcs = list(board.values())
    if pcs.count("K") != 1 or pcs.count("k") != 1:
        errs.append("king count")
        return errs
    for s, p in board.items():
        if p in "pP" and s[1] in "18":
            errs.append("pawn on back rank")
    for colour in (True, False):
        c = (lambda x: x.upper()) if colour else (lambda x: x)
        pawns = pcs.count(c("p"))
        extra = (max(0, pcs.count(c("q")) - 1) + max(0, pcs.count(c("r")) - 2)
                 + max(0, pcs.count(c("b")) - 2) + max(0, pcs.count(c("n")) - 2))
        if pawns > 8 or pawns + extra > 8:
            errs.append("too many promoted pieces")
        if len([p for p in pcs if p.isupper() == colour]) > 16:
            errs.append("too many pieces")
    if castle != "-":
        if any(ch not in "KQkq" for ch in castle) or len(set(castle)) != len(castle):
            errs.append("bad castling field")
        elif normalise_castling(fen).split()[2] != castle:
            errs.append("castling right without king/rook at home")
        elif "".join(ch for ch in "KQkq" if ch in castle) != castle:
            errs.append("castling field order")
    if ep != "-" and not ep_capturable(board, white, ep):
        errs.append("en-passant field not geometrically capturable")
    if not half.isdigit() or int(half) >= 90:
        errs.append("halfmove clock")
    if not full.isdigit() or int(full) < 1:
        errs.append("fullmove number")
    if ep != "-" and half != "0":
        errs.append("halfmove clock must be 0 after a double push")
    opp_k = king_square(board, not white)
    if attackers(board, opp_k, white):
        errs.append("side not to move is in check")
    chk = attackers(board, king_square(board, white), not white)
    if len(chk) > 2:
        errs.append("more than two checkers")
    if len(chk) == 2:
        kinds = sorted(board[s].lower() for s in chk)
        if kinds in (["p", "p"], ["n", "n"], ["b", "b"], ["n", "p"]):
            errs.append("impossible double check")
    if ep != "-" and chk:
        # the double-pushed pawn must be the checker or have discovered the check
        f, r = coords(ep)
        pushed = sq(f, 4 if white else 3)
        if pushed not in chk and len(chk) > 1:
            errs.append("implausible check with en-passant")
    return errs
