#!/usr/bin/env node
// Self-test of the referee: short matches between the Debian engines
// (fairymax, gnuchess) from varied starts, and matches against the stub
// engine that misbehave on purpose, each checked against what the report
// must say. All cases run at once; the last line counts passes and failures.
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const { spawn } = require("child_process");
const { Chess } = require("chess.js");
const { verifyGame, verifyPgn } = require("./lib/verify");
const { parseEngineMove } = require("./lib/moves");
const { parseTimeControl } = require("./lib/clock");
const { splitCommandLine } = require("./lib/cmdline");
const { editable, editCommands } = require("./lib/starts");

const HERE = __dirname;
const FAIRYMAX = process.env.FAIRYMAX || "/usr/games/fairymax";
const GNUCHESS = process.env.GNUCHESS || "/usr/games/gnuchess";
const STUB = `node ${path.join(HERE, "stub-engine.js")}`;
const FENS = path.join(HERE, "fens", "selftest.fen");
// Error kinds that a real engine may earn at these fast controls without
// the referee being at fault.
const TOLERATED_REAL_ERRORS = new Set(["time-loss"]);

// Each case: referee arguments, the exit code it must give, and checks on
// its report that return a list of problems.
const CASES = [
  {
    name: "fairymax-vs-gnuchess",
    args: ["--white", FAIRYMAX, "--black", GNUCHESS, "--fens", FENS, "--colours", "pairs",
      "--tc", "40 0:02 0", "--max-plies", "40"],
    exit: 0,
    check: (r) => [
      ...realEngineChecks(r),
      ...expect(r.summary.played === 10 && r.summary.skipped === 2, "10 games played and 2 skipped"),
      ...expect(/Fairy-Max/.test(r.engines.A.name) && /GNU Chess/.test(r.engines.B.name), "engine names from myname"),
      ...expect(r.engines.B.features.usermove && r.engines.B.features.setboard, "gnuchess announced usermove and setboard"),
      ...expect(played(r).every((g) => g.setup.B === "setboard"), "gnuchess set up by setboard"),
      ...expect(played(r).every((g) => ["edit", "moves"].includes(g.setup.A)), "fairymax set up by edit or moves"),
      ...expect(played(r).some((g) => g.setup.A === "edit") && played(r).some((g) => g.setup.A === "moves"), "both edit and moves used"),
      ...expect(played(r).some((g) => g.white.label === "B" && g.start.fen.includes(" b ")), "gnuchess has played Black to move first"),
    ],
  },
  {
    name: "fairymax-vs-fairymax",
    args: ["--white", FAIRYMAX, "--black", FAIRYMAX, "--games", "4", "--colours", "alternate",
      "--tc", "40 0:02 0", "--max-plies", "40", "--ponder"],
    exit: 0,
    check: (r) => [
      ...realEngineChecks(r),
      ...expect(r.summary.played === 4, "4 games played"),
      ...expect(played(r).every((g) => g.setup.A === "moves" && g.setup.B === "moves"), "openings sent as moves"),
      ...expect(r.settings.ponder === true, "pondering on"),
    ],
  },
  {
    name: "stub-clean",
    args: ["--white", `${STUB} --san --pgn --seed 3`, "--black", `${STUB} --numbered --pgn --ponder-lines --seed 5`,
      "--fens", FENS, "--colours", "pairs", "--check", "A", "--check", "B", "--ponder-check", "--max-plies", "120",
      "--tc", "40 0:05 0"],
    exit: 0,
    check: (r) => [
      ...played(r).flatMap((g) => [...verifyPgn(g, "A"), ...verifyPgn(g, "B")]),
      ...expect(r.summary.played === 12, "12 games played"),
      ...expect(played(r).every((g) => g.errors.length === 0 && g.warnings.length === 0), "no errors or warnings"),
      ...expect(movesBy(r, "A").every((m) => m.notation === "san"), "A's SAN moves read as SAN"),
      ...expect(movesBy(r, "B").every((m) => m.notation === "coordinate"), "B's numbered moves read"),
      ...expect(played(r).every((g) => g.ponder.B.length > 0 && g.ponder.A.length === 0), "ponder lines recorded for B only"),
      ...expect(Object.keys(r.summary.recorded.B).length === 2 && Object.keys(r.summary.recorded.A).length === 0,
        "both ponder patterns counted for B, PREDICTED not counted within NONPREDICTED"),
      ...expect(played(r).some((g) => g.moves.some((m) => m.uci.length === 5)), "a promotion was played"),
    ],
  },
  {
    name: "stub-move-limit",
    args: ["--white", STUB, "--black", STUB, "--games", "1", "--max-plies", "10", "--check", "A"],
    exit: 0,
    check: (r) => expect(r.games[0].result === "1/2-1/2" && r.games[0].reason === "move limit" && r.games[0].moves.length === 10,
      "draw by move limit after 10 plies"),
  },
  faultCase("stub-illegal", "--illegal-at 3", "illegal-move", "illegal move", "0-1"),
  faultCase("stub-unparsable", "--garbage-at 2", "illegal-move", "illegal move", "0-1", (g) =>
    expect(/unparsable/.test(g.errors[0].detail), "reported as unparsable")),
  faultCase("stub-crash", "--crash-at 4", "crash", "crash", "0-1"),
  faultCase("stub-hang", "--hang-at 2", "hang", "time", "0-1", null, ["--hang-margin", "1000", "--tc", "40 0:01 0"]),
  faultCase("stub-late-move", "--slow-at 2", "time-loss", "time", "0-1", null, ["--hang-margin", "2000", "--tc", "40 0:01 0"]),
  faultCase("stub-false-claim", "--false-claim-at 3", "false-claim", "false claim", "0-1"),
  {
    name: "stub-ignores-quit",
    args: ["--white", `${STUB} --ignore-quit`, "--black", STUB, "--games", "1", "--check", "A"],
    exit: 1,
    check: (r) => [
      ...expect(r.summary.fatalErrors.some((e) => e.engine === "A" && e.kind === "quit-failed"), "quit-failed for A"),
      ...expect(r.engines.A.exit && r.engines.A.exit.signal === "SIGTERM", "A ended by SIGTERM"),
      ...expect(r.engines.B.exit && r.engines.B.exit.quitCleanly, "B left on quit"),
    ],
  },
  {
    name: "stub-quit-error",
    args: ["--white", `${STUB} --quit-code 5`, "--black", STUB, "--games", "1", "--check", "A"],
    exit: 1,
    check: (r) => expect(r.summary.fatalErrors.some((e) => e.engine === "A" && e.kind === "crash" && /code 5/.test(e.detail)),
      "exit code 5 after quit is a crash"),
  },
  {
    name: "stub-dies-on-result",
    args: ["--white", `${STUB} --die-on-result`, "--black", STUB, "--games", "2", "--check", "A"],
    exit: 1,
    check: (r) => [
      ...expect(r.games.every((g) => g.errors.some((e) => e.engine === "A" && e.kind === "crash")), "crash after each game"),
      ...expect(r.engines.A.starts === 2, "restarted for the second game"),
      ...expect(r.summary.played === 2, "both games played"),
    ],
  },
  {
    name: "stub-missing-engine",
    args: ["--white", "/nonexistent/engine", "--black", STUB, "--games", "1", "--check", "A"],
    exit: 1,
    check: (r) => expect(r.summary.played === 0 && /ENOENT/.test(r.engines.A.startError), "start failure reported"),
  },
  {
    name: "stub-resign",
    args: ["--white", STUB, "--black", `${STUB} --resign-at 2`, "--games", "1", "--check", "A", "--check", "B"],
    exit: 0,
    check: (r) => expect(r.games[0].result === "1-0" && r.games[0].termination === "resignation", "Black resigns"),
  },
  {
    name: "stub-unchecked-fault",
    args: ["--white", STUB, "--black", `${STUB} --illegal-at 2`, "--games", "1", "--check", "A"],
    exit: 0,
    check: (r) => expect(r.games[0].errors.some((e) => e.engine === "B" && e.kind === "illegal-move") && r.summary.ok,
      "B's illegal move recorded without failing the run"),
  },
  {
    name: "stub-protocol-1",
    args: ["--white", `${STUB} --proto1`, "--black", STUB, "--games", "2", "--colours", "alternate", "--check", "A"],
    exit: 0,
    check: (r) => [
      ...expect(r.engines.A.protocolVersion === 1 && !r.engines.A.features.ping, "protocol 1 assumed"),
      ...expect(played(r).every((g) => g.setup.A === "moves"), "openings sent as moves"),
    ],
  },
  {
    name: "stub-usermove",
    args: ["--white", `${STUB} --usermove --san`, "--black", STUB, "--games", "2", "--colours", "alternate", "--check", "A"],
    exit: 0,
    check: (r) => [
      ...expect(r.engines.A.features.usermove, "usermove=1 accepted"),
      ...expect(played(r).every((g) => g.warnings.length === 0 && g.moves.length > 0), "no complaints from the engine"),
    ],
  },
  {
    name: "stub-no-setboard",
    args: ["--white", `${STUB} --no-setboard`, "--black", STUB, "--fens", FENS, "--colours", "pairs", "--no-edit", "--check", "A"],
    exit: 0,
    check: (r) => expect(r.summary.played === 2 && r.summary.skipped === 10 && played(r).every((g) => g.setup.A === "moves"),
      "only the start given as moves is played"),
  },
];

// Move texts as engines send them: the SAN chess.js must map them to, or
// the start of the error text.
const PROMOTION_FEN = "r3k2r/1P6/8/8/8/2N3N1/8/R3K2R w KQkq - 0 1";
const EN_PASSANT_FEN = "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3";
const MOVE_TEXTS = [
  [PROMOTION_FEN, "e1g1", "O-O"],
  [PROMOTION_FEN, "O-O", "O-O"],
  [PROMOTION_FEN, "0-0-0", "O-O-O"],
  [PROMOTION_FEN, "b7b8q", "b8=Q+"],
  [PROMOTION_FEN, "b7a8=N", "bxa8=N"],
  [PROMOTION_FEN, "bxa8=Q+", "bxa8=Q+"],
  [PROMOTION_FEN, "b8=Q", "b8=Q+"],
  [PROMOTION_FEN, "Nce4", "Nce4"],
  [PROMOTION_FEN, "Ng3e2", "Nge2"],
  [PROMOTION_FEN, "a1a8", "Rxa8+"],
  [PROMOTION_FEN, "Kf1", "Kf1"],
  [PROMOTION_FEN, "b7b8", "promotion piece missing"],
  [PROMOTION_FEN, "b8", "promotion piece missing"],
  [PROMOTION_FEN, "Ne4", "ambiguous"],
  [PROMOTION_FEN, "Kg1", "illegal move"],
  [PROMOTION_FEN, "e1g1q", "illegal promotion"],
  [PROMOTION_FEN, "e2e4", "illegal move"],
  [PROMOTION_FEN, "Zz9", "unparsable"],
  [PROMOTION_FEN, "", "empty"],
  [EN_PASSANT_FEN, "e5f6", "exf6"],
  [EN_PASSANT_FEN, "exf6", "exf6"],
  [EN_PASSANT_FEN, "exf6e.p.", "exf6"],
  [EN_PASSANT_FEN, "Nf3!?", "Nf3"],
];

// Checks of the referee's own helpers, run in this process.
const UNIT_CHECKS = [
  {
    name: "move-texts",
    run: () =>
      MOVE_TEXTS.flatMap(([fen, text, want]) => {
        const got = parseEngineMove(new Chess(fen), text);
        const said = got.move ? got.move.san : got.error;
        const ok = got.move ? said === want : said.startsWith(want);
        return ok ? [] : [`"${text}" in ${fen}: got ${said}, expected ${want}`];
      }),
  },
  {
    name: "helpers",
    run: () => {
      const tc = parseTimeControl("40 0:30 1.5");
      const words = splitCommandLine(`/x/engine -a "b c" d\\ e 'f g'`);
      const edit = editCommands("4k3/8/8/8/8/8/8/4K2R b K - 0 1", (m) => m);
      return [
        ...expect(tc.baseMs === 30000 && tc.incMs === 1500 && tc.movesPerSession === 40, "time control parsed"),
        ...expect(JSON.stringify(words) === JSON.stringify(["/x/engine", "-a", "b c", "d e", "f g"]), "command line split"),
        ...expect(editable("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1") && !editable("r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1"),
          "edit mode only for castling rights it can express"),
        ...expect(!editable(EN_PASSANT_FEN), "no edit mode with an en-passant square"),
        ...expect(edit.join(" ") === "a2a3 edit # Ke1 Rh1 c Ke8 .", `edit commands for Black to move (got ${edit.join(" ")})`),
      ];
    },
  },
];

// A stub engine as A (White) that fails in one way, checked for the error
// kind, the termination and the result the referee must record.
function faultCase(name, stubArgs, kind, termination, result, extra, moreArgs) {
  return {
    name,
    args: ["--white", `${STUB} ${stubArgs}`, "--black", STUB, "--games", "1", "--check", "A", ...(moreArgs || [])],
    exit: 1,
    check: (r) => {
      const g = r.games[0];
      return [
        ...expect(g.errors.length > 0 && g.errors[0].engine === "A" && g.errors[0].kind === kind, `first error is A ${kind}`),
        ...expect(g.termination === termination, `termination "${termination}" (got "${g.termination}")`),
        ...expect(g.result === result, `result ${result}`),
        ...expect(r.summary.fatalErrors.some((e) => e.kind === kind), `${kind} fails the run`),
        ...(extra ? extra(g) : []),
      ];
    },
  };
}

function played(report) {
  return report.games.filter((g) => !g.skipped);
}

function movesBy(report, label) {
  return played(report).flatMap((g) => g.moves.filter((m) => (m.colour === "w" ? g.white : g.black).label === label));
}

function expect(condition, what) {
  return condition ? [] : [`expected: ${what}`];
}

// Real engines: the referee must never blame them for its own mistakes, so
// anything but a time loss at these controls is a failure.
function realEngineChecks(report) {
  const problems = [];
  for (const g of played(report)) {
    for (const e of g.errors) {
      if (!TOLERATED_REAL_ERRORS.has(e.kind)) problems.push(`game ${g.game}: ${e.engine} ${e.kind}: ${e.detail}`);
    }
    if (g.moves.length === 0) problems.push(`game ${g.game}: no moves`);
  }
  for (const label of ["A", "B"]) {
    const exit = report.engines[label].exit;
    if (!exit || !exit.quitCleanly) problems.push(`engine ${label} did not exit cleanly after quit`);
  }
  return problems;
}

function runCase(c, outDir) {
  const report = path.join(outDir, `${c.name}.json`);
  const args = [path.join(HERE, "referee.js"), ...c.args, "--report", report, "--log-dir", path.join(outDir, c.name), "--quiet"];
  const begun = Date.now();
  return new Promise((resolve) => {
    const child = spawn(process.execPath, args, { stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (d) => (stderr += d));
    child.on("exit", (code) => {
      const problems = [];
      if (code !== c.exit) problems.push(`exit code ${code}, expected ${c.exit}${stderr ? `: ${stderr.trim()}` : ""}`);
      let r = null;
      try {
        r = JSON.parse(fs.readFileSync(report, "utf8"));
      } catch (err) {
        problems.push(`no readable report: ${err.message}`);
      }
      if (r) {
        for (const g of r.games) problems.push(...verifyGame(g));
        problems.push(...c.check(r));
      }
      resolve({ name: c.name, problems, seconds: (Date.now() - begun) / 1000 });
    });
  });
}

async function main() {
  const keep = process.argv.includes("--keep");
  const only = process.argv.slice(2).filter((a) => !a.startsWith("--"));
  for (const engine of [FAIRYMAX, GNUCHESS]) {
    if (!fs.existsSync(engine)) {
      console.log(`FAIL ${engine} is missing: run tests/referee/install.sh`);
      return 1;
    }
  }
  const outDir = fs.mkdtempSync(path.join(os.tmpdir(), "referee-selftest-"));
  const cases = CASES.filter((c) => only.length === 0 || only.includes(c.name));
  const begun = Date.now();
  const units = UNIT_CHECKS.filter((c) => only.length === 0 || only.includes(c.name)).map((c) => ({
    name: c.name,
    problems: c.run(),
    seconds: 0,
  }));
  const results = [...units, ...(await Promise.all(cases.map((c) => runCase(c, outDir))))];
  let failed = 0;
  for (const res of results) {
    if (res.problems.length === 0) {
      console.log(`ok   ${res.name} (${res.seconds.toFixed(1)} s)`);
    } else {
      failed += 1;
      console.log(`FAIL ${res.name} (${res.seconds.toFixed(1)} s)`);
      for (const p of res.problems) console.log(`     ${p}`);
    }
  }
  if (failed || keep) console.log(`reports and logs kept in ${outDir}`);
  else fs.rmSync(outDir, { recursive: true, force: true });
  console.log(`selftest took ${((Date.now() - begun) / 1000).toFixed(1)} s`);
  console.log(`${results.length - failed} passed, ${failed} failed`);
  return failed ? 1 : 0;
}

main().then((code) => (process.exitCode = code));
