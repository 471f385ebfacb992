// Write tests/data/san.txt: for every position of tests/data/perft.epd, then
// for the disambiguation positions below, the legal moves as chess.js gives
// them ("<uci> <san>", sorted by uci).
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

// Two or three pieces of one kind that reach one square: the SAN needs the
// file, the rank (also "B4b6", which reads like a coordinate move), or both.
const HAND_MADE = [
  "k2B4/1r5r/p6p/P7/3BP2P/3B4/8/2KRN1N1 w - - 7 62", // B4b6 B8b6 B4f6 B8f6
  "7k/2N5/8/8/8/2N1N3/8/4K3 w - - 0 1", // Nc3d5 Ned5 N7d5
  "7k/8/2n1n3/8/8/8/2n5/7K b - - 0 1", // the same for black
  "1n2k3/8/1n6/8/8/8/8/4K3 b - - 0 1", // N8d7 N6d7
  "4k3/8/1B6/8/8/8/1B3B2/4K3 w - - 0 1", // Bb2d4 B6d4 Bfd4
  "4k3/8/8/2B5/8/8/8/2B1K3 w - - 0 1", // B1e3 B5e3
  "2b1k3/8/8/8/2b5/8/8/4K3 b - - 0 1", // B8e6 B4e6
  "7k/8/8/R7/8/4R3/8/R5K1 w - - 0 1", // R1a3 R5a3 Rea3
  "r6k/8/8/8/r7/8/7K/r7 b - - 0 1", // ranks on the a-file, for black
  "3r2k1/8/8/8/8/7K/8/3r4 b - - 0 1", // R8d4 R1d4 ... with check marks
  "8/7k/8/8/8/Q1Q5/8/Q1Q3K1 w - - 0 1", // four queens: Qa1b2 and the like
  "q1q3k1/8/q1q5/8/8/8/7K/8 b - - 0 1", // the same for black
  "6k1/1P1P4/8/8/8/Q7/8/Q3K3 w - - 0 1", // promotions next to queens on one file
  "4k3/8/8/8/8/5N2/8/rN2K3 w - - 0 1", // a pinned knight needs no disambiguation
  "4r1k1/8/8/8/R6R/2N3N1/8/4K3 w - - 0 1", // interpositions from two rooks and two knights
  "6k1/5ppp/8/8/8/8/8/R3R1K1 w - - 0 1", // Rae1 Ref1, and Re8#
  "r1r1k3/1P6/8/8/8/8/8/4K3 w - - 0 1", // promotions with capture, checks and mates
];

// Positions from seeded random play where some legal move needs disambiguation.
const RANDOM_GAMES = 400;
const RANDOM_POSITIONS = 24;
const RANDOM_SEED = 20261226;
const DISAMBIGUATED = /^[NBRQ][a-h1-8]x?[a-h][1-8]|^[NBRQ][a-h][1-8]x?[a-h][1-8]/;
const BY_RANK = /^[NBRQ][1-8]x?[a-h][1-8]/;

const { mulberry32 } = require("./seeded");

// Random play that prefers promotions (more pieces of a kind) and disambiguated
// moves; a game gives at most two positions, half of them with a move disambiguated by rank.
function randomPlayPositions() {
  const rnd = mulberry32(RANDOM_SEED);
  const pick = (a) => a[Math.floor(rnd() * a.length)];
  const out = [];
  let byRank = 0;
  for (let g = 0; g < RANDOM_GAMES && out.length < RANDOM_POSITIONS; g++) {
    const game = new Chess();
    let taken = 0;
    for (let ply = 0; ply < 300 && !game.isGameOver() && taken < 2; ply++) {
      const moves = game.moves({ verbose: true });
      const sans = moves.map((m) => m.san);
      const half = parseInt(game.fen().split(" ")[4], 10);
      const rankNeeded = sans.some((m) => BY_RANK.test(m));
      if (ply > 20 && half < 90 && sans.some((m) => DISAMBIGUATED.test(m)) && (rankNeeded || byRank >= RANDOM_POSITIONS / 2)) {
        out.push(game.fen());
        byRank += rankNeeded ? 1 : 0;
        taken++;
        if (out.length >= RANDOM_POSITIONS) break;
      }
      const special = moves.filter((m) => m.promotion || DISAMBIGUATED.test(m.san));
      game.move(special.length && rnd() < 0.5 ? pick(special) : pick(moves));
    }
  }
  if (out.length < RANDOM_POSITIONS) throw new Error("only " + out.length + " random positions");
  return out;
}

// One block of san.txt: the position and its legal moves.
function sanBlock(out, fen) {
  const game = new Chess(fen, { skipValidation: false });
  const parts = fen.split(" ");
  const other = new Chess([parts[0], parts[1] === "w" ? "b" : "w", "-", "-", "0", "1"].join(" "), { skipValidation: true });
  if (other.inCheck()) throw new Error("the side not to move is in check: " + fen);
  const moves = game.moves({ verbose: true }).map((m) => [m.from + m.to + (m.promotion || ""), m.san]);
  moves.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
  out.push("fen " + fen);
  for (const [u, s] of moves) out.push(u + " " + s);
  out.push("");
  return game;
}

const lines = fs.readFileSync(path.join(DATA, "perft.epd"), "utf8").split("\n").filter((l) => l.trim());
const out = [];
let mismatches = 0, checked = 0;
for (const line of lines) {
  const [fen, ...ops] = line.split(";").map((s) => s.trim());
  const game = sanBlock(out, fen);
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
const extra = [...HAND_MADE, ...randomPlayPositions()];
for (const fen of extra) sanBlock(out, fen);
fs.writeFileSync(path.join(DATA, "san.txt"), out.join("\n") + "\n");
console.log("positions " + lines.length + " + " + extra.length + ", perft checks " + checked + ", mismatches " + mismatches);
if (mismatches) process.exit(1);
