// Helper for the Python generators: reads JSON lines {"fen":..., "uci":...}
// on stdin and prints JSON lines with what chess.js says about the move:
//   {legal, san, captured, piece, check, oppCaptures, inCheck}
// oppCaptures = number of captures the opponent has after the move.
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
