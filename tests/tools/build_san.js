// Write tests/data/san.txt: for every position of tests/data/perft.epd the
// legal moves as chess.js gives them ("<uci> <san>", sorted by uci).
// Also cross-checks chess.js perft against the stockfish counts in the EPD
// (depths whose count is at most CHECK_LIMIT nodes).
// Usage (repository root): NODE_PATH=/path/to/node_modules node tests/tools/build_san.js
const fs = require("fs");
const path = require("path");
const { Chess } = require(process.env.CHESSJS || "chess.js");

const DATA = path.join(__dirname, "..", "data");
const CHECK_LIMIT = parseInt(process.env.CHECK_LIMIT || "200000", 10);

// chess.js's own perft (no SAN generation, much faster than moves())
function perft(game, depth) {
  return game.perft(depth);
}

const lines = fs.readFileSync(path.join(DATA, "perft.epd"), "utf8").split("\n").filter((l) => l.trim());
const out = [];
let mismatches = 0, checked = 0;
for (const line of lines) {
  const [fen, ...ops] = line.split(";").map((s) => s.trim());
  const game = new Chess(fen, { skipValidation: false });
  const moves = game.moves({ verbose: true }).map((m) => [m.from + m.to + (m.promotion || ""), m.san]);
  moves.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
  out.push("fen " + fen);
  for (const [u, s] of moves) out.push(u + " " + s);
  out.push("");
  for (const op of ops) {
    const m = /^D(\d+) (\d+)$/.exec(op);
    if (!m) throw new Error("bad op " + op + " in " + line);
    const d = parseInt(m[1], 10), n = parseInt(m[2], 10);
    if (n > CHECK_LIMIT && d > 1) continue;
    checked++;
    const got = perft(game, d);
    if (got !== n) {
      mismatches++;
      console.error("MISMATCH " + fen + " D" + d + " stockfish " + n + " chess.js " + got);
    }
  }
}
fs.writeFileSync(path.join(DATA, "san.txt"), out.join("\n") + "\n");
console.log("positions " + lines.length + ", perft checks " + checked + ", mismatches " + mismatches);
if (mismatches) process.exit(1);
