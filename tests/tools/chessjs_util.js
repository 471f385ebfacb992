// Helper for the Python generators: reads JSON lines {"fen":..., "uci":...}
// on stdin and prints JSON lines with what chess.js says about the move:
//   {legal, san, captured, piece, check, oppCaptures, inCheck, material}
// oppCaptures = number of captures the opponent has after the move.
// If the query has "pv" (list of uci moves, starting with uci), material[k]
// is the material balance (P1 N3 B3 R5 Q9, for the side to move in fen)
// after k plies of it; material[0] is the balance before.
const { Chess } = require(process.env.CHESSJS || "chess.js");
const readline = require("readline");

const rl = readline.createInterface({ input: process.stdin });
rl.on("line", (line) => {
  if (!line.trim()) return;
  const q = JSON.parse(line);
  const res = { fen: q.fen, uci: q.uci, legal: false };
  try {
    const g = new Chess(q.fen);
    res.inCheck = g.inCheck();
    if (q.pv) {
      const h = new Chess(q.fen);
      const me = h.turn();
      const bal = () => {
        const v = { p: 1, n: 3, b: 3, r: 5, q: 9, k: 0 };
        let t = 0;
        for (const row of h.board()) for (const sq of row) if (sq) t += (sq.color === me ? 1 : -1) * v[sq.type];
        return t;
      };
      res.material = [bal()];
      for (const u of q.pv) {
        const m = h.moves({ verbose: true }).find((x) => x.from + x.to + (x.promotion || "") === u);
        if (!m) break;
        h.move(m);
        res.material.push(bal());
      }
    }
    const mv = g.moves({ verbose: true }).find((m) => m.from + m.to + (m.promotion || "") === q.uci);
    if (mv) {
      res.legal = true;
      res.san = mv.san;
      res.piece = mv.piece;
      res.captured = mv.captured || null;
      g.move(mv);
      res.check = g.inCheck();
      res.mate = g.isCheckmate();
      res.oppCaptures = g.moves({ verbose: true }).filter((m) => m.captured).length;
    }
  } catch (e) {
    res.error = String(e.message || e);
  }
  process.stdout.write(JSON.stringify(res) + "\n");
});
