// Replays PGN records with chess.js, an independent move library. Reads a
// JSON array of PGN texts from standard input and writes a JSON array with,
// for each record, {fen, sans} at its end or {error} when it does not load.
"use strict";
const path = require("path");
const { Chess } = require(path.join(__dirname, "..", "referee", "node_modules", "chess.js"));

function replay(pgn) {
  const chess = new Chess();
  try {
    chess.loadPgn(pgn);
  } catch (e) {
    return { error: e.message };
  }
  return { fen: chess.fen(), sans: chess.history() };
}

let input = "";
process.stdin.on("data", (chunk) => (input += chunk));
process.stdin.on("end", () => {
  process.stdout.write(JSON.stringify(JSON.parse(input).map(replay)) + "\n");
});
