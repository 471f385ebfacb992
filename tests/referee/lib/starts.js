// Start positions for a match: built-in opening lines or a file of FENs, and
// the commands that put one of them on an engine's board.
"use strict";

const fs = require("fs");
const { Chess, DEFAULT_POSITION, validateFen } = require("chess.js");
const { coordinateText } = require("./moves");

// Short main lines of varied openings, played from the initial position. An
// engine without "setboard" gets them as moves, the others as a FEN.
const BUILTIN_OPENINGS = [
  "e4 e5 Nf3 Nc6 Bb5 a6",
  "e4 e5 Nf3 Nc6 Bc4 Bc5 c3 Nf6",
  "e4 c5 Nf3 d6 d4 cxd4 Nxd4 Nf6 Nc3 a6",
  "e4 c5 Nc3 Nc6 g3 g6 Bg2 Bg7",
  "e4 e6 d4 d5 Nc3 Bb4 e5 c5",
  "e4 c6 d4 d5 e5 Bf5",
  "e4 d5 exd5 Qxd5 Nc3 Qa5",
  "e4 Nf6 e5 Nd5 d4 d6",
  "e4 d6 d4 Nf6 Nc3 g6",
  "e4 e5 f4 exf4 Nf3 g5",
  "e4 e5 Nf3 Nf6 Nxe5 d6 Nf3 Nxe4",
  "d4 d5 c4 e6 Nc3 Nf6 Bg5 Be7",
  "d4 d5 c4 dxc4 Nf3 Nf6 e3 e6",
  "d4 d5 c4 c6 Nf3 Nf6 Nc3 dxc4",
  "d4 Nf6 c4 g6 Nc3 Bg7 e4 d6",
  "d4 Nf6 c4 e6 Nc3 Bb4",
  "d4 Nf6 c4 e6 g3 d5 Bg2 Be7",
  "d4 Nf6 c4 c5 d5 b5",
  "d4 f5 g3 Nf6 Bg2 g6",
  "c4 e5 Nc3 Nf6 g3 d5 cxd5 Nxd5",
  "Nf3 d5 g3 Nf6 Bg2 c6",
  "b3 e5 Bb2 Nc6 e3 d5",
];

// One start: the FEN where play begins, and the coordinate moves that lead
// there from the initial position when they are known (null otherwise).
function makeStart(id, baseFen, moveTexts, source) {
  const chess = new Chess(baseFen);
  const moves = [];
  for (const text of moveTexts) {
    const move = chess.move(text, { strict: false });
    moves.push(coordinateText(move));
  }
  const fromInitial = sameFen(baseFen, DEFAULT_POSITION);
  return {
    id,
    source,
    fen: chess.fen(),
    moves: fromInitial ? moves : null,
    isInitial: sameFen(chess.fen(), DEFAULT_POSITION),
  };
}

function sameFen(a, b) {
  return a.split(/\s+/).slice(0, 4).join(" ") === b.split(/\s+/).slice(0, 4).join(" ");
}

function builtinStarts() {
  return BUILTIN_OPENINGS.map((line, i) => makeStart(`opening-${i + 1}`, DEFAULT_POSITION, line.split(" "), line));
}

// A FEN file holds one start a line: a FEN (EPD operations after the four
// fields are ignored), "startpos", either optionally followed by
// "moves m1 m2 ..." in coordinate or SAN text. "#" starts a comment.
function readStartFile(path) {
  const starts = [];
  const lines = fs.readFileSync(path, "utf8").split(/\r?\n/);
  lines.forEach((raw, index) => {
    const line = raw.replace(/#.*$/, "").trim();
    if (!line) return;
    const where = `${path}:${index + 1}`;
    const [posPart, movePart] = line.split(/\s+moves\s+/);
    const fen = posPart === "startpos" ? DEFAULT_POSITION : normaliseFen(posPart, where);
    const moveTexts = movePart ? movePart.trim().split(/\s+/) : [];
    try {
      starts.push(makeStart(`${path.split("/").pop()}:${index + 1}`, fen, moveTexts, line));
    } catch (err) {
      throw new Error(`${where}: bad move list (${err.message})`);
    }
  });
  if (starts.length === 0) throw new Error(`${path}: no start positions`);
  return starts;
}

// Full six-field FEN from a FEN or EPD text, validated by chess.js.
function normaliseFen(text, where) {
  const fields = text.split(/\s+/);
  if (fields.length < 4) throw new Error(`${where}: FEN needs at least four fields`);
  const counters = fields.slice(4, 6).filter((f) => /^\d+$/.test(f));
  const fen = [...fields.slice(0, 4), counters[0] || "0", counters.length === 2 ? counters[1] : "1"].join(" ");
  const check = validateFen(fen);
  if (!check.ok) throw new Error(`${where}: ${check.error}`);
  const chess = new Chess(fen);
  // chess.js lets the side not to move stand in check; engines refuse that.
  const waiting = chess.turn() === "w" ? "b" : "w";
  const [king] = chess.findPiece({ type: "k", color: waiting });
  if (chess.isAttacked(king, chess.turn())) throw new Error(`${where}: the side not to move is in check`);
  return chess.fen();
}

const HOME_RIGHTS = [
  ["K", "e1", "h1", "w"],
  ["Q", "e1", "a1", "w"],
  ["k", "e8", "h8", "b"],
  ["q", "e8", "a8", "b"],
];

// Edit mode cannot say which castling rights are lost nor set an en-passant
// square: engines assume castling wherever king and rook stand at home. So
// a FEN goes through edit mode only when that assumption is exactly right.
function editable(fen) {
  const chess = new Chess(fen);
  const [, , rights, ep] = chess.fen().split(" ");
  if (ep !== "-") return false;
  const implied = HOME_RIGHTS.filter(([, king, rook, colour]) => {
    const k = chess.get(king);
    const r = chess.get(rook);
    return k && k.type === "k" && k.color === colour && r && r.type === "r" && r.color === colour;
  })
    .map(([letter]) => letter)
    .join("");
  return (implied || "-") === rights;
}

// Edit-mode commands for a FEN: white pieces, "c", black pieces. Black to
// move is set up by a first move a2a3 in force mode, as interfaces do.
function editCommands(fen, moveCommand) {
  const chess = new Chess(fen);
  const placed = { w: [], b: [] };
  for (const row of chess.board()) {
    for (const sq of row) {
      if (sq) placed[sq.color].push(sq.type.toUpperCase() + sq.square);
    }
  }
  const prefix = chess.turn() === "b" ? [moveCommand("a2a3")] : [];
  return [...prefix, "edit", "#", ...placed.w, "c", ...placed.b, "."];
}

// How an engine with the given features gets a start on its board, after
// "new" and "force": the commands, or the reason it cannot be done.
function setupPlan(start, engine, options) {
  if (start.isInitial) return { method: "new", commands: [] };
  const canMoves = start.moves !== null;
  if (engine.features.setboard && !(options.preferMoves && canMoves)) {
    return { method: "setboard", commands: [`setboard ${start.fen}`] };
  }
  if (canMoves) {
    const chess = new Chess();
    const commands = start.moves.map((uci) => {
      const move = chess.move(uci, { strict: false });
      return engine.moveCommand(move);
    });
    return { method: "moves", commands };
  }
  if (options.allowEdit && editable(start.fen)) {
    return { method: "edit", commands: editCommands(start.fen, (uci) => engine.moveCommand(new Chess().move(uci))) };
  }
  return { skip: "engine has no setboard and the position cannot be reached by moves or edit mode" };
}

module.exports = { builtinStarts, readStartFile, setupPlan, editable, editCommands, BUILTIN_OPENINGS };
