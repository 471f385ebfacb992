// Reproducible positions from random legal play (chess.js), starting from
// a set of varied openings.  Usage: node random_positions.js [count] [seed]
// Prints one FEN per line.  The en-passant field is set after every double
// pawn push (normalised later by the Python side).
const { Chess } = require(process.env.CHESSJS || "chess.js");

const { mulberry32 } = require("./seeded");

const OPENINGS = [
  "e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7",
  "e4 c5 Nf3 d6 d4 cxd4 Nxd4 Nf6 Nc3 a6",
  "d4 d5 c4 e6 Nc3 Nf6 Bg5 Be7",
  "d4 Nf6 c4 g6 Nc3 Bg7 e4 d6 Nf3 O-O",
  "e4 e6 d4 d5 Nc3 Bb4 e5 c5",
  "e4 c6 d4 d5 e5 Bf5",
  "c4 e5 Nc3 Nf6 g3 d5 cxd5 Nxd5",
  "Nf3 d5 g3 Nf6 Bg2 e6 O-O Be7 d3",
  "e4 d5 exd5 Qxd5 Nc3 Qa5",
  "d4 f5 g3 Nf6 Bg2 g6",
  "e4 e5 f4 exf4 Nf3 g5 h4 g4",
  "b3 e5 Bb2 Nc6 e3 d5",
  "e4 g6 d4 Bg7 Nc3 d6 f4 a6",
  "d4 Nf6 c4 e6 Nc3 Bb4 Qc2 O-O a3 Bxc3+ Qxc3",
  "e4 e5 Nf3 Nc6 Bc4 Bc5 c3 Nf6 d4 exd4 cxd4 Bb4+",
  "f4 d5 Nf3 g6 e3 Bg7",
  "e4 Nf6 e5 Nd5 d4 d6 Nf3",
  "d4 d5 Bf4 Nf6 e3 c5 c3 Nc6",
  "",
];

function fenWithEp(game) {
  const parts = game.fen().split(" ");
  const hist = game.history({ verbose: true });
  if (hist.length) {
    const m = hist[hist.length - 1];
    if (m.flags.includes("b")) {
      const rank = m.color === "w" ? "3" : "6";
      parts[3] = m.from[0] + rank;
    }
  }
  return parts.join(" ");
}

function main() {
  const count = parseInt(process.argv[2] || "80", 10);
  const rnd = mulberry32(parseInt(process.argv[3] || "20240611", 10));
  const out = [];
  let g = 0;
  while (out.length < count) {
    const game = new Chess();
    for (const san of OPENINGS[g % OPENINGS.length].split(" ").filter(Boolean)) game.move(san);
    g++;
    // target ply: spread between the middlegame and late endgame
    const target = 6 + Math.floor(rnd() * rnd() * 140);
    const captureBias = 0.2 + 0.6 * rnd();
    let ok = true;
    for (let i = 0; i < target; i++) {
      if (game.isGameOver()) { ok = false; break; }
      const moves = game.moves({ verbose: true });
      const caps = moves.filter((m) => m.captured || m.promotion);
      const pool = caps.length && rnd() < captureBias ? caps : moves;
      game.move(pool[Math.floor(rnd() * pool.length)]);
    }
    if (!ok || game.isGameOver()) continue;
    const fen = fenWithEp(game);
    const half = parseInt(fen.split(" ")[4], 10);
    if (half >= 90) continue;
    out.push(fen);
  }
  console.log(out.join("\n"));
}

main();
