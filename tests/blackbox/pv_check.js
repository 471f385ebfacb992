// Checks principal variations with chess.js, an independent move library.
// Reads JSON from standard input: [{"fen": FEN, "line": [SAN, ...]}, ...] and
// writes one JSON array with, for each line, null when every move is legal
// from the FEN (and its text is chess.js's SAN up to check marks), or a text
// saying which move is wrong.
"use strict";
const path = require("path");
const { Chess } = require(path.join(__dirname, "..", "referee", "node_modules", "chess.js"));

function bare(san) {
  return san.replace(/[+#]/g, "");
}

function check(fen, line) {
  const chess = new Chess(fen);
  for (let i = 0; i < line.length; i++) {
    let move;
    try {
      move = chess.move(line[i]);
    } catch (e) {
      move = null;
    }
    if (!move) return `move ${i + 1} (${line[i]}) is not legal after ${line.slice(0, i).join(" ")}`;
    if (bare(move.san) !== bare(line[i])) return `move ${i + 1} is ${move.san}, written ${line[i]}`;
  }
  return null;
}

let input = "";
process.stdin.on("data", (chunk) => (input += chunk));
process.stdin.on("end", () => {
  const cases = JSON.parse(input);
  process.stdout.write(JSON.stringify(cases.map((c) => check(c.fen, c.line))) + "\n");
});
