#!/usr/bin/env node
// A scripted xboard engine for testing the referee itself: it plays legal
// moves picked by chess.js and, when told to, misbehaves at a given move
// (illegal or unparsable move, crash, hang, late move, false claim,
// resignation, dying on "result", staying after "quit" or leaving it with
// an error code). It can send SAN or "N. ... move" lines, print a PGN record
// at the end of each game and print ponder lines.
"use strict";

const { Chess } = require("chess.js");
const readline = require("readline");

const USAGE = `usage: stub-engine.js [--san] [--numbered] [--pgn] [--ponder-lines]
  [--no-setboard] [--proto1] [--usermove] [--ignore-quit] [--quit-code N]
  [--die-on-result] [--seed N]
  [--illegal-at N] [--garbage-at N] [--crash-at N] [--hang-at N]
  [--slow-at N] [--false-claim-at N] [--resign-at N]
N counts this engine's own moves in a game, from 1.`;

function parse(argv) {
  const o = { seed: 1 };
  const args = [...argv];
  while (args.length) {
    const flag = args.shift();
    const key = flag.replace(/^--/, "").replace(/-([a-z])/g, (_, c) => c.toUpperCase());
    if (["san", "numbered", "pgn", "ponderLines", "noSetboard", "proto1", "usermove", "ignoreQuit", "dieOnResult"].includes(key)) o[key] = true;
    else if (["seed", "illegalAt", "garbageAt", "crashAt", "hangAt", "slowAt", "falseClaimAt", "resignAt", "quitCode"].includes(key)) o[key] = Number(args.shift());
    else {
      process.stderr.write(USAGE + "\n");
      process.exit(2);
    }
  }
  return o;
}

// A late move comes this long after the flag fell: late, but no hang.
const SLOW_MOVE_EXTRA_MS = 300;

const opt = parse(process.argv.slice(2));
let rng = opt.seed >>> 0 || 1;
// Small deterministic generator so that runs repeat exactly.
function random(n) {
  rng = (Math.imul(rng, 1103515245) + 12345) >>> 0;
  return (rng >>> 8) % n;
}

let chess = new Chess();
let side = "b"; // the colour the engine plays; null in force mode
let ownMoves = 0;
let hung = false;
let myTimeCs = 0;
let initialFen = chess.fen();

function out(line) {
  process.stdout.write(line + "\n");
}

// Picks and sends a move, or misbehaves as the options say.
function think() {
  if (side !== chess.turn() || chess.isGameOver()) return;
  ownMoves += 1;
  const legal = chess.moves({ verbose: true });
  if (ownMoves === opt.crashAt) process.exit(3);
  if (ownMoves === opt.hangAt) {
    hung = true;
    return;
  }
  if (ownMoves === opt.resignAt) return out("resign");
  if (ownMoves === opt.falseClaimAt) return out("1/2-1/2 {Draw by repetition}");
  if (ownMoves === opt.illegalAt) return out("move a1a1");
  if (ownMoves === opt.garbageAt) return out("move Zq9");
  const captures = legal.filter((m) => m.captured);
  const pool = captures.length && random(2) === 0 ? captures : legal;
  const move = chess.move(pool[random(pool.length)]);
  const text = opt.san ? move.san : move.from + move.to + (move.promotion || "");
  const send = () => {
    if (opt.numbered) out(`${Math.ceil(chess.history().length / 2)}. ... ${text}`);
    else out(`move ${text}`);
    if (chess.isCheckmate()) out(move.color === "w" ? "1-0 {White mates}" : "0-1 {Black mates}");
  };
  if (ownMoves === opt.slowAt) setTimeout(send, myTimeCs * 10 + SLOW_MOVE_EXTRA_MS);
  else send();
}

function printPgn(result) {
  const game = new Chess(initialFen);
  for (const san of chess.history()) game.move(san);
  game.setHeader("Event", "stub game");
  if (initialFen !== new Chess().fen()) {
    game.setHeader("SetUp", "1");
    game.setHeader("FEN", initialFen);
  }
  game.setHeader("Result", result);
  out(game.pgn());
  out("");
}

function userMove(text) {
  let move = null;
  try {
    move = chess.move(text, { strict: false });
  } catch (err) {
    move = null;
  }
  if (!move) return out(`Illegal move: ${text}`);
  if (opt.ponderLines) out(random(2) ? "PREDICTED MOVE PLAYED" : "NONPREDICTED MOVE PLAYED");
  think();
}

function handle(line) {
  if (hung) return;
  const [cmd, ...rest] = line.trim().split(/\s+/);
  const arg = rest.join(" ");
  switch (cmd) {
    case "xboard": case "accepted": case "rejected": case "level": case "post": case "nopost":
    case "easy": case "hard": case "sd": case "name": case "computer": case "otim": case "":
      break;
    case "protover":
      if (opt.proto1) break;
      out(`feature done=0`);
      out(`feature myname="stub" ping=1 setboard=${opt.noSetboard ? 0 : 1} usermove=${opt.usermove ? 1 : 0} colors=0 sigint=0 sigterm=0 reuse=1 done=1`);
      break;
    case "new":
      chess = new Chess();
      initialFen = chess.fen();
      side = "b";
      ownMoves = 0;
      break;
    case "force": side = null; break;
    case "go": side = chess.turn(); think(); break;
    case "white": side = "b"; break;
    case "black": side = "w"; break;
    case "time": myTimeCs = Number(arg); break;
    case "setboard":
      if (opt.noSetboard) return out(`Error (unknown command): setboard`);
      try {
        chess = new Chess(arg);
        initialFen = chess.fen();
      } catch (err) {
        out(`tellusererror Illegal position`);
      }
      break;
    case "ping": out(`pong ${arg}`); break;
    case "result":
      side = null;
      if (opt.dieOnResult) process.exit(4);
      if (opt.pgn) printPgn(rest[0]);
      break;
    case "quit":
      if (!opt.ignoreQuit) process.exit(opt.quitCode || 0);
      break;
    case "usermove": userMove(arg); break;
    default:
      if (opt.usermove) out(`Error (unknown command): ${cmd}`);
      else if (/^[a-h][1-8][a-h][1-8][qrbn]?$|^[NBRQKO]/.test(cmd)) userMove(cmd);
      else out(`Error (unknown command): ${cmd}`);
  }
}

readline.createInterface({ input: process.stdin }).on("line", handle).on("close", () => process.exit(0));
