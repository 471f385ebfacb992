// Write tests/data/games_psqt.txt: the table that "psqt tests/data/games.pgn"
// must print, computed without the engine. The games are cut and tokenized
// here (comments, variations, ";" lines, glyphs, move numbers, results and
// "e.p." dropped; castling with zeros read as castling) and replayed with
// chess.js; every replay is checked against tests/data/games.txt first.
// A move counts when the mover's own move number (1 for each side's first
// move, from the start position or the FEN tag) is 11 to 49 and it captures
// nothing; it counts for the moving piece (a promoting pawn stays a pawn) on
// its destination's 0x88 index. Values are count * (1 / max) * 1000 in
// doubles, truncated, as the engine computes them.
// Usage (repository root): NODE_PATH=/path/to/node_modules node tests/tools/build_psqt.js
const fs = require("fs");
const path = require("path");
const { Chess } = require(process.env.CHESSJS || "chess.js");

const DATA = path.join(__dirname, "..", "data");
const FIRST_NUMBER = 11;
const LAST_NUMBER = 49;

// Piece codes: black pawn 2, white pawn 3, ... white king 13.
const TYPES = "pnbrqk";
const pieceCode = (type, color) => 2 + 2 * TYPES.indexOf(type) + (color === "w" ? 1 : 0);
const coor = (sq) => (8 - Number(sq[1])) * 16 + (sq.charCodeAt(0) - 97);
const label = (code) => {
  const letter = TYPES[(code - 2) >> 1];
  return code & 1 ? "." + letter.toUpperCase() : "*" + letter;
};

// The games: from each line that starts with "[" after movetext (or at the start) to the next.
function splitGames(text) {
  const games = [];
  let cur = null;
  let inMoves = false;
  for (const line of text.split("\n")) {
    const t = line.trim();
    if (t.startsWith("[") && (cur === null || inMoves)) {
      if (cur !== null) games.push(cur);
      cur = { tags: {}, moves: "" };
      inMoves = false;
    }
    if (cur === null) continue;
    const tag = t.match(/^\[(\w+)\s+"((?:[^"\\]|\\.)*)"\]$/);
    if (tag && !inMoves) {
      cur.tags[tag[1]] = tag[2].replace(/\\(.)/g, "$1");
    } else if (t !== "" || inMoves) {
      if (t !== "") inMoves = true;
      cur.moves += line + "\n";
    }
  }
  if (cur !== null) games.push(cur);
  return games;
}

// The SAN tokens of the main line.
function mainLine(moves) {
  let s = "";
  let depth = 0;
  for (let i = 0; i < moves.length; i++) {
    const ch = moves[i];
    if (ch === "{") {
      const end = moves.indexOf("}", i);
      i = end < 0 ? moves.length : end;
    } else if (ch === ";") {
      const end = moves.indexOf("\n", i);
      i = end < 0 ? moves.length : end;
    } else if (ch === "(") {
      depth++;
    } else if (ch === ")") {
      depth--;
    } else if (depth === 0) {
      s += ch;
    }
  }
  return s
    .split(/\s+/)
    .map((w) => w.replace(/^\d+\.+/, ""))
    .filter((w) => w && !/^\$\d+$/.test(w) && !/^(1-0|0-1|1\/2-1\/2|\*)$/.test(w) && w !== "e.p.")
    .map((w) => w.replace(/[!?]+$/, "").replace(/^0-0-0/, "O-O-O").replace(/^0-0/, "O-O"));
}

const expected = fs.readFileSync(path.join(DATA, "games.txt"), "utf8").split("\n").filter((l) => l);
const games = splitGames(fs.readFileSync(path.join(DATA, "games.pgn"), "utf8"));
if (games.length !== expected.length) throw new Error(`${games.length} games, games.txt has ${expected.length}`);

const counts = Array.from({ length: 12 }, () => new Array(128).fill(0));
const kinds = { castle: 0, promotion: 0, enPassantSkipped: 0, captureSkipped: 0 };
games.forEach((g, i) => {
  const chess = g.tags.FEN ? new Chess(g.tags.FEN) : new Chess();
  const number = { w: 1, b: 1 };
  for (const san of mainLine(g.moves)) {
    const m = chess.move(san);
    const n = number[m.color]++;
    if (n < FIRST_NUMBER || n > LAST_NUMBER) continue;
    if (m.captured) {
      kinds[m.flags.includes("e") ? "enPassantSkipped" : "captureSkipped"]++;
      continue;
    }
    if (m.flags.includes("k") || m.flags.includes("q")) kinds.castle++;
    if (m.promotion) kinds.promotion++;
    counts[pieceCode(m.piece, m.color) - 2][coor(m.to)]++;
  }
  const [plies, fen] = expected[i].split("|");
  if (chess.history().length !== Number(plies) || chess.fen() !== fen) {
    throw new Error(`game ${i + 1} replays to ${chess.history().length} plies, ${chess.fen()}`);
  }
});

const max = Math.max(...counts.flat());
let out = "ULONG g_PSQT[12][128] = {\n";
for (let row = 0; row < 12; row++) {
  out += `// Piece 0x${(row + 2).toString(16)} (${label(row + 2)})\n{\n`;
  for (let c = 0; c < 128; c++) {
    if (c % 16 === 0) out += "\n";
    const v = Math.trunc(counts[row][c] * (1.0 / max) * 1000.0);
    out += String(v).padStart(4, " ") + ",";
  }
  out += "},\n";
}
out += "};\n";
fs.writeFileSync(path.join(DATA, "games_psqt.txt"), out);
console.log(`largest count ${max}; counted castles ${kinds.castle}, quiet promotions ${kinds.promotion}; ` +
  `skipped en-passant captures ${kinds.enPassantSkipped}, other captures ${kinds.captureSkipped}`);
