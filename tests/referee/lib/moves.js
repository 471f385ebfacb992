// Move text as engines write it, mapped onto the legal moves chess.js knows.
// Engines send coordinate moves ("e2e4", "e7e8q", "e1g1") or SAN ("Nf3",
// "exd8=Q+", "O-O"); a text is accepted only when it names exactly one legal
// move, so an ambiguous SAN is reported rather than guessed.
"use strict";

const COORDINATE = /^([a-h][1-8])[-x]?([a-h][1-8])(?:=?([qrbnQRBN]))?$/;
const SAN = /^([NBRQK])?([a-h])?([1-8])?(x)?([a-h][1-8])(?:=?([QRBNqrbn]))?$/;
const CASTLE_SHORT = /^[O0]-[O0]$/;
const CASTLE_LONG = /^[O0]-[O0]-[O0]$/;
// Check marks, annotations and an "e.p." suffix say nothing about the move.
const DECORATION = /(?:e\.?p\.?)?[+#!?]*$/;

// The legal move the engine meant, or an error text saying why there is none.
function parseEngineMove(chess, rawText) {
  const text = String(rawText).trim();
  if (!text) return { error: "empty move" };
  // Verbose move lists are costly in chess.js: ask only for the piece or
  // square the text names.
  const legal = (filter) => chess.moves({ verbose: true, ...filter });

  const coord = COORDINATE.exec(text);
  if (coord) {
    const promotion = coord[3] ? coord[3].toLowerCase() : undefined;
    const hits = legal({ square: coord[1] }).filter((m) => m.to === coord[2]);
    if (hits.length > 0) {
      // A promotion named without its piece is ambiguous, not "queen".
      const exact = hits.filter((m) => m.promotion === promotion);
      if (exact.length === 1) return { move: exact[0], notation: "coordinate" };
      if (!promotion) return { error: `promotion piece missing in "${text}"` };
      return { error: `illegal promotion "${text}"` };
    }
    // Fall through: a text like "b1c3" is never valid SAN, but "e2e4"-like
    // long forms that failed here will also fail below.
  }

  const bare = text.replace(DECORATION, "");
  if (CASTLE_SHORT.test(bare) || CASTLE_LONG.test(bare)) {
    const flag = CASTLE_SHORT.test(bare) ? "k" : "q";
    const hit = legal({ piece: "k" }).find((m) => m.flags.includes(flag));
    if (hit) return { move: hit, notation: "san", canonical: isCanonical(text, hit) };
    return { error: `illegal castling "${text}"` };
  }

  const san = SAN.exec(bare);
  if (!san) {
    if (coord) return { error: `illegal move "${text}"` };
    return { error: `unparsable move "${text}"` };
  }
  const [, pieceLetter, fromFile, fromRank, , target, promoLetter] = san;
  const piece = pieceLetter ? pieceLetter.toLowerCase() : "p";
  const promotion = promoLetter ? promoLetter.toLowerCase() : undefined;
  const candidates = legal({ piece });
  const hits = candidates.filter(
    (m) =>
      m.to === target &&
      !m.flags.includes("k") &&
      !m.flags.includes("q") &&
      (!fromFile || m.from[0] === fromFile) &&
      (!fromRank || m.from[1] === fromRank) &&
      m.promotion === promotion
  );
  if (hits.length === 1) {
    return { move: hits[0], notation: "san", canonical: isCanonical(text, hits[0]) };
  }
  if (hits.length > 1) return { error: `ambiguous move "${text}"` };
  if (!promotion && piece === "p" && candidates.some((m) => m.to === target && m.promotion)) {
    return { error: `promotion piece missing in "${text}"` };
  }
  return { error: `illegal move "${text}"` };
}

// Accepted SAN with a wrong capture mark, check sign or castling zeros is
// still the move, but worth a warning for an engine that should write SAN.
function isCanonical(text, move) {
  return text.replace(/[!?]+$/, "") === move.san;
}

// Coordinate text of a chess.js move as the protocol sends it: "e7e8q".
function coordinateText(move) {
  return move.from + move.to + (move.promotion || "");
}

module.exports = { parseEngineMove, coordinateText };
