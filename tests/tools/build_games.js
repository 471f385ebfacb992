// Write tests/data/games.pgn and tests/data/games.txt: games of reproducible
// random legal play (chess.js), written in the many shapes PGN files take
// (comments, nested variations, ";" comments, glyphs, long lines, move numbers
// glued to moves, castling with zeros, "e.p." remarks, escaped tag values, set-up
// positions, movetext right after the tags, a last game without an empty line
// after it), and for each game the number of half-moves and the position it
// ends in as chess.js computes it.
// It also writes tests/data/san_games.pgn and san_games.txt: plainly written
// games from the start position, full of disambiguated moves, checks and
// mates, with every move as chess.js writes it.
// Usage (repository root): NODE_PATH=/path/to/node_modules node tests/tools/build_games.js
const fs = require("fs");
const path = require("path");
const { Chess } = require(process.env.CHESSJS || "chess.js");

const DATA = path.join(__dirname, "..", "data");
const GAMES = 40;
const SEED = 20260105;

// mulberry32: a small seeded generator so the file can be made again.
function rng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
const rand = rng(SEED);
const pick = (a) => a[Math.floor(rand() * a.length)];
const chance = (p) => rand() < p;

// Special moves are preferred so promotions, castling and en passant all occur.
function chooseMove(game) {
  const moves = game.moves({ verbose: true });
  const special = moves.filter((m) => m.promotion || m.flags.includes("k") || m.flags.includes("q") || m.flags.includes("e"));
  if (special.length && chance(0.6)) return pick(special);
  const pawns = moves.filter((m) => m.piece === "p");
  if (pawns.length && chance(0.35)) return pick(pawns);
  return pick(moves);
}

// The set-up games start from the positions perft.epd held when the games were
// made; positions added to it later leave the games as they are.
const GAME_STARTS = 203;
const starts = fs.readFileSync(path.join(DATA, "perft.epd"), "utf8").split("\n").filter((l) => l.trim())
  .map((l) => l.split(";")[0].trim()).slice(0, GAME_STARTS);

function escapeTag(v) {
  return v.replace(/\\/g, "\\\\").replace(/"/g, '\\"');
}

// A short variation from the position before a move: legal alternatives, maybe nested.
function variation(fen, depth) {
  const g = new Chess(fen);
  const parts = [];
  const plies = 1 + Math.floor(rand() * 3);
  for (let i = 0; i < plies && !g.isGameOver(); i++) {
    const m = pick(g.moves({ verbose: true }));
    const num = g.moveNumber();
    if (g.turn() === "w") parts.push(num + ".");
    else if (i === 0) parts.push(num + "...");
    parts.push(m.san);
    if (depth < 2 && chance(0.3)) parts.push(variation(g.fen(), depth + 1));
    if (chance(0.2)) parts.push("{in a side line (" + i + ")}");
    g.move(m);
  }
  return "(" + parts.join(" ") + ")";
}

const names = ["Smith, J.", 'A "quoted" player', "Back\\slash", "Dazozoru, G.", "Plain Name", "Ünïcode Ω"];
const out = [];
const expected = [];
for (let n = 0; n < GAMES; n++) {
  const fromStart = n % 4 !== 3;
  const startFen = fromStart ? null : pick(starts);
  const game = startFen ? new Chess(startFen) : new Chess();
  // Every seventh game is written on one line far past the reader's buffer.
  const oneLine = n % 7 === 5;
  const plies = oneLine ? 400 : 8 + Math.floor(rand() * 190);
  const tokens = [];
  const stripChecks = chance(0.3);
  const zeroCastle = chance(0.3);
  const glueNumbers = chance(0.3);
  for (let i = 0; i < plies && !game.isGameOver(); i++) {
    const before = game.fen();
    const m = chooseMove(game);
    game.move(m);
    const white = m.color === "w";
    const num = new Chess(before).moveNumber();
    let san = m.san;
    if (stripChecks) san = san.replace(/[+#]$/, "");
    if (zeroCastle) san = san.replace(/O/g, "0");
    const prevWasBreak = tokens.length && /[})\n]$/.test(tokens[tokens.length - 1]);
    if (white) tokens.push(glueNumbers ? num + "." + san : num + ". " + san);
    else if (i === 0 || prevWasBreak) tokens.push(num + "... " + san);
    else tokens.push(san);
    if (m.flags.includes("e") && chance(0.5)) tokens.push("e.p.");
    if (chance(0.08)) tokens[tokens.length - 1] += pick(["!", "?", "!?", "?!", "!!"]);
    if (chance(0.08)) tokens.push("$" + (1 + Math.floor(rand() * 200)));
    if (chance(0.07)) tokens.push("{" + pick(["a comment", oneLine ? "on one line" : "spans\ntwo lines", "has ( and ; and $5 inside", "1-0 is not a result here"]) + "}");
    if (chance(0.07)) tokens.push(variation(before, 0));
    if (!oneLine && chance(0.04)) tokens.push("; rest of the line (is a comment\n");
  }
  let result = "*";
  if (game.isCheckmate()) result = game.turn() === "w" ? "0-1" : "1-0";
  else if (game.isDraw()) result = "1/2-1/2";
  else result = pick(["*", "1-0", "0-1", "1/2-1/2"]);
  const white = pick(names), black = pick(names);
  const tags = [
    ["Event", "Random game " + (n + 1)], ["Site", "Here"], ["Date", "2026.01.05"], ["Round", String(n + 1)],
    ["White", white], ["Black", black], ["Result", result],
  ];
  if (startFen) tags.push(["SetUp", "1"], ["FEN", startFen]);
  const header = tags.map(([k, v]) => "[" + k + ' "' + escapeTag(v) + '"]').join("\n");
  // Lines of about 80 characters, or everything on one line.
  let movetext = "";
  let line = "";
  for (const t of [...tokens, result]) {
    const piece = t.endsWith("\n") ? t : t + " ";
    if (!oneLine && line.length + piece.length > 79) {
      movetext += line.trimEnd() + "\n";
      line = "";
    }
    line += piece;
    if (piece.endsWith("\n")) {
      movetext += line;
      line = "";
    }
  }
  movetext += line.trimEnd();
  const noBlankAfterTags = n % 9 === 4;
  out.push(header + (noBlankAfterTags ? "\n" : "\n\n") + movetext);
  expected.push([game.history().length, game.fen(), white, black, result].join("|"));
}
// The last game ends with its movetext: no line feed, no empty line.
fs.writeFileSync(path.join(DATA, "games.pgn"), out.join("\n\n\n"));
fs.writeFileSync(path.join(DATA, "games.txt"), expected.join("\n") + "\n");
console.log("games " + GAMES);

// Games for the SAN reader and the check marks: mates when they are there,
// promotions (more pieces of a kind) and moves that name their file or rank.
const SAN_GAMES = 16;
const SAN_SEED = 20261226;
const SAN_GAME_PLIES = 400;
const BY_FILE = /^[NBRQ][a-h]x?[a-h][1-8]/;
const BY_RANK = /^[NBRQ][1-8]x?[a-h][1-8]/;
const BY_SQUARE = /^[NBRQ][a-h][1-8]x?[a-h][1-8]/;
const sanRand = rng(SAN_SEED);
const sanPick = (a) => a[Math.floor(sanRand() * a.length)];

// Late mates, promotions (some to bishops) and pawn pushes that lead to them,
// moves that name their rank or square before those that name their file, and
// few captures of pieces, so that pieces of one kind pile up.
const MATE_FROM_PLY = 120;
function chooseSanMove(game, ply) {
  const moves = game.moves({ verbose: true });
  const late = ply >= MATE_FROM_PLY;
  const mates = moves.filter((m) => m.san.endsWith("#"));
  if (mates.length && late && sanRand() < 0.9) return sanPick(mates);
  const playable = moves.filter((m) => late || !m.san.endsWith("#"));
  const fine = playable.filter((m) => BY_RANK.test(m.san) || BY_SQUARE.test(m.san));
  if (fine.length && sanRand() < 0.8) return sanPick(fine);
  const byFile = playable.filter((m) => BY_FILE.test(m.san));
  if (byFile.length && sanRand() < 0.5) return sanPick(byFile);
  const promotions = playable.filter((m) => m.promotion);
  if (promotions.length && sanRand() < 0.9) {
    const bishops = promotions.filter((m) => m.promotion === "b");
    return sanPick(bishops.length && sanRand() < 0.4 ? bishops : promotions);
  }
  const checks = playable.filter((m) => m.san.endsWith("+"));
  if (checks.length && sanRand() < 0.3) return sanPick(checks);
  const pushes = playable.filter((m) => m.piece === "p" && !m.captured);
  if (pushes.length && sanRand() < 0.5) return sanPick(pushes);
  const quiet = playable.filter((m) => !m.captured || m.captured === "p");
  return sanPick(quiet.length && sanRand() < 0.8 ? quiet : playable);
}

const sanOut = [];
const sanExpected = [];
const tally = { file: 0, rank: 0, square: 0, bishopRank: 0, check: 0, mate: 0 };
for (let n = 0; n < SAN_GAMES; n++) {
  const game = new Chess();
  for (let ply = 0; ply < SAN_GAME_PLIES && !game.isGameOver(); ply++) game.move(chooseSanMove(game, ply));
  const sans = game.history();
  for (const san of sans) {
    if (BY_FILE.test(san)) tally.file++;
    if (BY_RANK.test(san)) tally.rank++;
    if (BY_SQUARE.test(san)) tally.square++;
    if (/^B[1-8]/.test(san)) tally.bishopRank++;
    if (san.endsWith("+")) tally.check++;
    if (san.endsWith("#")) tally.mate++;
  }
  let result;
  if (game.isCheckmate()) result = game.turn() === "w" ? "0-1" : "1-0";
  else if (game.isDraw()) result = "1/2-1/2";
  else result = sanPick(["1-0", "0-1", "1/2-1/2"]);
  const tags = [["Event", "SAN game " + (n + 1)], ["Site", "Here"], ["Date", "2026.12.26"], ["Round", String(n + 1)],
    ["White", "White " + (n + 1)], ["Black", "Black " + (n + 1)], ["Result", result]];
  const tokens = sans.map((san, i) => (i % 2 === 0 ? (i / 2 + 1) + ". " + san : san));
  let movetext = "", line = "";
  for (const t of [...tokens, result]) {
    if (line.length + t.length + 1 > 79) {
      movetext += line.trimEnd() + "\n";
      line = "";
    }
    line += t + " ";
  }
  movetext += line.trimEnd();
  sanOut.push(tags.map(([k, v]) => "[" + k + ' "' + escapeTag(v) + '"]').join("\n") + "\n\n" + movetext + "\n");
  sanExpected.push([sans.length, game.fen(), result, sans.join(" ")].join("|"));
}
if (tally.rank < 20 || tally.file < 20 || tally.bishopRank < 1 || tally.check < 50 || tally.mate < 4) {
  throw new Error("too few of a kind: " + JSON.stringify(tally));
}
fs.writeFileSync(path.join(DATA, "san_games.pgn"), sanOut.join("\n"));
fs.writeFileSync(path.join(DATA, "san_games.txt"), sanExpected.join("\n") + "\n");
console.log("san games " + SAN_GAMES + " " + JSON.stringify(tally));
