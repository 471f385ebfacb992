"""Random placements around an en-passant capture that blocks or uncovers a check.

    python3 tests/tools/ep_check_positions.py      (prints the positions with their kind)

White is to move with a black pawn that has just made a double step beside a
white pawn; kings and a few pieces stand on random squares. A placement is
kept when the capture en passant
  - blocks: white is in check from one slider and the en-passant square lies
    between it and the king (the capture may still be illegal through a pin);
  - uncovers own: the capture would leave the white king attacked through a
    square the captured pawn leaves;
  - uncovers other: the capture is legal and checks the black king by a piece
    other than the capturing pawn.
Every other placement of each kind is colour-mirrored, so both colours capture.
The seed makes the list reproducible; perft_positions.py takes it from here.
"""
import random

from fenutil import FILES, attackers, king_square, problems, sq

SEED = 20261226
PER_KIND = 8
KINDS = ("blocks", "uncovers own", "uncovers other")
# Pieces drawn for the random part of a placement; sliders are the ones that make checks through lines.
EXTRA = "QRBNPqrbbnnprrq"
MAX_TRIES = 2_000_000


def line_between(a, b):
    """Squares strictly between a and b on a rank, file or diagonal; None when they share no line."""
    af, ar = FILES.index(a[0]), int(a[1]) - 1
    bf, br = FILES.index(b[0]), int(b[1]) - 1
    df, dr = bf - af, br - ar
    if not (df == 0 or dr == 0 or abs(df) == abs(dr)) or (df, dr) == (0, 0):
        return None
    step_f = (df > 0) - (df < 0)
    step_r = (dr > 0) - (dr < 0)
    out = []
    f, r = af + step_f, ar + step_r
    while (f, r) != (bf, br):
        out.append(sq(f, r))
        f, r = f + step_f, r + step_r
    return out


def after_ep(board, capturer, ep, pushed):
    b = dict(board)
    del b[capturer]
    del b[pushed]
    b[ep] = "P"
    return b


def kind_of(board, capturers, ep, pushed):
    """The kind of the placement (white to move), or None."""
    king, other_king = king_square(board, True), king_square(board, False)
    checkers = attackers(board, king, False)
    if checkers:
        if len(checkers) == 1 and board[checkers[0]] in "brq" and ep in (line_between(checkers[0], king) or []):
            return "blocks"
        return None
    for c in capturers:
        b = after_ep(board, c, ep, pushed)
        if attackers(b, king, False):
            # The pawn alone leaving its square does not expose the king: the taken pawn's square does.
            alone = dict(board)
            del alone[c]
            if not attackers(alone, king, False):
                return "uncovers own"
        elif [s for s in attackers(b, other_king, True) if s != ep]:
            return "uncovers other"
    return None


def placement(rnd):
    """A random board with white to move and a black pawn that has just made a double step."""
    f = rnd.randrange(8)
    ep, pushed, origin = sq(f, 5), sq(f, 4), sq(f, 6)
    board = {pushed: "p"}
    sides = [d for d in (-1, 1) if 0 <= f + d < 8]
    capturers = [sq(f + d, 4) for d in rnd.sample(sides, rnd.choice([1, len(sides)]))]
    for c in capturers:
        board[c] = "P"
    free = [sq(x, y) for x in range(8) for y in range(8) if sq(x, y) not in board and sq(x, y) not in (ep, origin)]
    rnd.shuffle(free)
    board[free.pop()] = "K"
    board[free.pop()] = "k"
    for _ in range(rnd.randint(1, 4)):
        s = free.pop()
        piece = rnd.choice(EXTRA)
        if piece in "pP" and s[1] in "18":
            continue
        board[s] = piece
    return board, capturers, ep, pushed


def to_fen(board):
    rows = []
    for r in range(7, -1, -1):
        row, empty = "", 0
        for f in range(8):
            p = board.get(sq(f, r))
            if p:
                row += (str(empty) if empty else "") + p
                empty = 0
            else:
                empty += 1
        rows.append(row + (str(empty) if empty else ""))
    return "/".join(rows)


def positions():
    """(kind, FEN) pairs, PER_KIND of each kind, white to move; the caller mirrors some."""
    rnd = random.Random(SEED)
    found = {k: [] for k in KINDS}
    for _ in range(MAX_TRIES):
        if all(len(v) >= PER_KIND for v in found.values()):
            break
        board, capturers, ep, pushed = placement(rnd)
        kind = kind_of(board, capturers, ep, pushed)
        if kind is None or len(found[kind]) >= PER_KIND:
            continue
        fen = "%s w - %s 0 1" % (to_fen(board), ep)
        if problems(fen):
            continue
        found[kind].append(fen)
    return [(k, f) for k in KINDS for f in found[k]]


if __name__ == "__main__":
    for kind, fen in positions():
        print("%-15s %s" % (kind, fen))
