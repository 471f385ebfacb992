// Write tests/data/clock_games.pgn and clock_games.txt: one game of 44
// half-moves (the opening of the first game of san_games.txt) with a clock
// comment after every move and an evaluation after every third, as online
// exports write them, laid out by pgn-extract at its default 80 columns, so
// that comments run over line breaks and lines start with "[%clk". The file
// holds the game twice. clock_games.txt has chess.js's replay of each copy:
//     <half-moves>|<final FEN>|<Result>|<the moves, blank-separated>
// Usage (repository root, pgn-extract installed):
//     NODE_PATH=/path/to/node_modules node tests/tools/build_clock_games.js
const fs = require("fs");
const path = require("path");
const { execFileSync } = require("child_process");
const { Chess } = require(process.env.CHESSJS || "chess.js");

const DATA = path.join(__dirname, "..", "data");
const PLIES = 44;
const COPIES = 2;
const RESULT = "1/2-1/2";

function clock(seconds) {
  const two = (n) => String(n).padStart(2, "0");
  return `${Math.floor(seconds / 3600)}:${two(Math.floor((seconds % 3600) / 60))}:${two(seconds % 60)}`;
}

function sourceGame() {
  const sans = fs.readFileSync(path.join(DATA, "san_games.txt"), "utf8").split("\n")[0].split("|")[3].split(" ");
  const left = [300, 300];
  const tokens = sans.slice(0, PLIES).map((san, i) => {
    const side = i % 2;
    left[side] -= 3 + ((i * 7) % 11);
    const number = side === 0 ? `${i / 2 + 1}. ` : `${(i - 1) / 2 + 1}... `;
    const evaluation = i % 3 === 0 ? ` [%eval ${((((i * 37) % 90) - 45) / 100).toFixed(2)}]` : "";
    return `${number}${san} {${evaluation} [%clk ${clock(left[side])}] }`;
  });
  const tags = [
    ["Event", "Blitz game"], ["Site", "Online"], ["Date", "2026.12.30"], ["Round", "-"],
    ["White", "Player A"], ["Black", "Player B"], ["Result", RESULT], ["TimeControl", "300+0"],
  ];
  return tags.map(([k, v]) => `[${k} "${v}"]`).join("\n") + "\n\n" + tokens.join(" ") + ` ${RESULT}\n\n`;
}

function pgnExtract() {
  for (const dir of (process.env.PATH || "").split(":").concat(["/usr/games"])) {
    const candidate = path.join(dir, "pgn-extract");
    if (dir && fs.existsSync(candidate)) return candidate;
  }
  throw new Error("pgn-extract not found");
}

const source = path.join(require("os").tmpdir(), `clock_games_${process.pid}.pgn`);
fs.writeFileSync(source, sourceGame());
const laidOut = execFileSync(pgnExtract(), ["--quiet", source], { encoding: "utf8" });
fs.unlinkSync(source);
if (!/\n\[%clk/.test(laidOut)) throw new Error("no line starts inside a comment");

const chess = new Chess();
chess.loadPgn(laidOut);
const sans = chess.history();
if (sans.length !== PLIES) throw new Error(`chess.js replays ${sans.length} half-moves`);
const line = `${sans.length}|${chess.fen()}|${RESULT}|${sans.join(" ")}\n`;
fs.writeFileSync(path.join(DATA, "clock_games.pgn"), laidOut.repeat(COPIES));
fs.writeFileSync(path.join(DATA, "clock_games.txt"), line.repeat(COPIES));
