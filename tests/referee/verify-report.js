#!/usr/bin/env node
// Checks a referee report: each game replays on a fresh board to its final
// position and result; with --pgn A (or B), that engine's PGN record of
// every game must end at the same position. Exit code 0 when all holds.
"use strict";

const fs = require("fs");
const { verifyGame, verifyPgn } = require("./lib/verify");

function main(argv) {
  const labels = [];
  let file = null;
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === "--pgn") labels.push(argv[++i]);
    else if (!file) file = argv[i];
    else throw new Error(`unexpected argument "${argv[i]}"`);
  }
  if (!file) throw new Error("usage: verify-report.js REPORT.json [--pgn A|B]...");
  const report = JSON.parse(fs.readFileSync(file, "utf8"));
  const problems = [];
  for (const game of report.games) {
    problems.push(...verifyGame(game));
    for (const label of labels) problems.push(...verifyPgn(game, label));
  }
  for (const p of problems) console.log(`FAIL ${p}`);
  console.log(`${report.games.length} games checked, ${problems.length} problems`);
  return problems.length === 0 ? 0 : 1;
}

try {
  process.exitCode = main(process.argv.slice(2));
} catch (err) {
  process.stderr.write(`verify-report: ${err.message}\n`);
  process.exitCode = 2;
}
