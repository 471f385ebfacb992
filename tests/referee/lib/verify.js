// Independent checks of a referee report: every game is replayed with a
// fresh chess.js board, and engine PGN records are replayed to the end.
"use strict";

const { Chess } = require("chess.js");

const RESULTS = new Set(["1-0", "0-1", "1/2-1/2"]);

function board(fen) {
  return fen.split(/\s+/).slice(0, 4).join(" ");
}

// Problems with one game record: moves that do not replay, a final
// position or a board-decided result that does not match.
function verifyGame(record) {
  const problems = [];
  const say = (text) => problems.push(`game ${record.game}: ${text}`);
  if (record.skipped) return problems;
  const chess = new Chess(record.start.fen);
  for (const m of record.moves) {
    let move = null;
    try {
      move = chess.move({ from: m.uci.slice(0, 2), to: m.uci.slice(2, 4), promotion: m.uci[4] });
    } catch (err) {
      say(`ply ${m.ply}: ${m.uci} does not replay`);
      return problems;
    }
    if (move.san !== m.san) say(`ply ${m.ply}: SAN ${m.san} recorded, ${move.san} on replay`);
    if (move.color !== m.colour) say(`ply ${m.ply}: colour ${m.colour} recorded for a ${move.color} move`);
  }
  if (board(chess.fen()) !== board(record.finalFen)) say(`final FEN ${record.finalFen} but replay gives ${chess.fen()}`);
  if (!RESULTS.has(record.result)) say(`result "${record.result}"`);
  if (!record.reason) say("no reason");
  const expected = {
    checkmate: () => chess.isCheckmate(),
    stalemate: () => chess.isStalemate(),
    repetition: () => chess.isThreefoldRepetition(),
    "fifty moves": () => chess.isDrawByFiftyMoves(),
    "insufficient material": () => chess.isInsufficientMaterial(),
  }[record.termination];
  if (expected && !expected()) say(`termination "${record.termination}" does not hold on the final position`);
  if (chess.isGameOver() && !expected) say(`the final position is over but the game ended by "${record.termination}"`);
  return problems;
}

// The position an engine's PGN record ends in, or an error text.
function pgnFinalFen(pgn) {
  const chess = new Chess();
  try {
    chess.loadPgn(pgn);
  } catch (err) {
    return { error: `PGN does not load: ${err.message}` };
  }
  return { fen: chess.fen() };
}

// Problems with an engine's PGN record of a game: missing, unreadable, or
// ending anywhere but the referee's final position.
function verifyPgn(record, label) {
  if (record.skipped) return [];
  const pgn = record.pgn[label];
  if (!pgn) return [`game ${record.game}: no PGN from engine ${label}`];
  const end = pgnFinalFen(pgn);
  if (end.error) return [`game ${record.game}: engine ${label}: ${end.error}`];
  if (board(end.fen) !== board(record.finalFen)) {
    return [`game ${record.game}: engine ${label}'s PGN ends at ${end.fen}, the game at ${record.finalFen}`];
  }
  return [];
}

module.exports = { verifyGame, verifyPgn, pgnFinalFen };
