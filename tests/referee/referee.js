#!/usr/bin/env node
// Referee: plays a match between two xboard-protocol engines the way a chess
// interface does, checks every move with chess.js and writes a JSON report.
// Run "node referee.js --help" for the options.
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const { Engine } = require("./lib/engine");
const { Game } = require("./lib/game");
const { parseTimeControl } = require("./lib/clock");
const { builtinStarts, readStartFile } = require("./lib/starts");

const USAGE = `usage: node referee.js --white CMD --black CMD [options]

Engines (a command line each, with its arguments):
  --white CMD, --engine-a CMD   engine A (White in the first game)
  --black CMD, --engine-b CMD   engine B
  --cwd-a DIR, --cwd-b DIR      working directory (default: a fresh temporary one)
  --check A|B|white|black       an engine under test (repeatable): its illegal
                                moves, crashes, hangs and time losses fail the run

Games:
  --games N                     number of games (default: one round of the starts)
  --colours fixed|alternate|pairs
                                fixed: A is always White; alternate: colours swap
                                every game; pairs: each start twice, colours
                                swapped (default fixed)
  --fens FILE                   start positions, one a line: FEN, or "startpos" /
                                FEN followed by "moves m1 m2 ..." (default: the
                                built-in opening lines)
  --tc "MPS BASE INC"           time control as "level" takes it (default "40 1 0")
  --depth N                     also send "sd N"
  --ponder                      "hard" (pondering on); default "easy"
  --nopost                      "nopost" instead of "post"
  --max-plies N                 adjudicate a draw ("move limit") after N plies
  --prefer-moves                send opening lines as moves even to engines with setboard
  --no-edit                     never set up a FEN through edit mode

Checks:
  --ponder-check                record "PREDICTED MOVE PLAYED" / "NONPREDICTED MOVE PLAYED"
  --record-regex RE             record engine lines matching RE (repeatable)
  --after-result LINE           sent to each engine under test after "result" and
                                "force" (repeatable), e.g. "dump pgn" for its record
  --strict-san                  SAN with wrong marks is an error, not a warning
  --time-grace MS               tolerated overstep of the clock (default 0)
  --hang-margin MS              wait past the flag before calling it a hang (default 5000)

Protocol:
  --feature-timeout MS          wait for "done=1" before assuming protocol 1 (default 2000)
  --init-timeout MS             wait after "done=0" (default 30000)
  --handshake-delay MS          pause between "xboard" and "protover 2" (default 100)
  --quiet-ms MS                 pause that stands in for ping with engines without it (default 300)

Output:
  --report FILE                 JSON report (default: referee-report.json)
  --log-dir DIR                 every line sent and received, one log per engine
  --raw-lines                   also put each engine's lines into the report
  --quiet                       no progress lines
`;

const PONDER_PATTERNS = ["\\bPREDICTED MOVE PLAYED", "\\bNONPREDICTED MOVE PLAYED"];

// Command line to settings; throws on anything it does not understand.
function parseArguments(argv) {
  const s = {
    engines: { A: null, B: null },
    cwd: { A: null, B: null },
    check: new Set(),
    games: null,
    colours: "fixed",
    fens: null,
    tc: "40 1 0",
    depth: null,
    ponder: false,
    post: true,
    maxPlies: null,
    preferMoves: false,
    allowEdit: true,
    ponderPatterns: [],
    afterResult: [],
    strictSan: false,
    timeGraceMs: 0,
    hangMarginMs: 5000,
    featureTimeoutMs: 2000,
    initTimeoutMs: 30000,
    handshakeDelayMs: 100,
    quietMs: 300,
    report: "referee-report.json",
    logDir: null,
    rawLines: false,
    quiet: false,
  };
  const args = [...argv];
  const value = (flag) => {
    if (args.length === 0) throw new Error(`${flag} needs a value`);
    return args.shift();
  };
  const number = (flag) => {
    const text = value(flag);
    if (!/^\d+$/.test(text)) throw new Error(`${flag} needs a whole number, not "${text}"`);
    return Number(text);
  };
  while (args.length) {
    const flag = args.shift();
    switch (flag) {
      case "--white": case "--engine-a": s.engines.A = value(flag); break;
      case "--black": case "--engine-b": s.engines.B = value(flag); break;
      case "--cwd-a": s.cwd.A = value(flag); break;
      case "--cwd-b": s.cwd.B = value(flag); break;
      case "--check": {
        const who = value(flag).toLowerCase();
        const label = { a: "A", white: "A", b: "B", black: "B" }[who];
        if (!label) throw new Error(`--check takes A, B, white or black, not "${who}"`);
        s.check.add(label);
        break;
      }
      case "--games": s.games = number(flag); break;
      case "--colours": case "--colors": s.colours = value(flag); break;
      case "--fens": s.fens = value(flag); break;
      case "--tc": s.tc = value(flag); break;
      case "--depth": s.depth = number(flag); break;
      case "--ponder": s.ponder = true; break;
      case "--nopost": s.post = false; break;
      case "--max-plies": s.maxPlies = number(flag); break;
      case "--prefer-moves": s.preferMoves = true; break;
      case "--no-edit": s.allowEdit = false; break;
      case "--ponder-check": s.ponderPatterns.push(...PONDER_PATTERNS); break;
      case "--record-regex": s.ponderPatterns.push(value(flag)); break;
      case "--after-result": s.afterResult.push(value(flag)); break;
      case "--strict-san": s.strictSan = true; break;
      case "--time-grace": s.timeGraceMs = number(flag); break;
      case "--hang-margin": s.hangMarginMs = number(flag); break;
      case "--feature-timeout": s.featureTimeoutMs = number(flag); break;
      case "--init-timeout": s.initTimeoutMs = number(flag); break;
      case "--handshake-delay": s.handshakeDelayMs = number(flag); break;
      case "--quiet-ms": s.quietMs = number(flag); break;
      case "--report": s.report = value(flag); break;
      case "--log-dir": s.logDir = value(flag); break;
      case "--raw-lines": s.rawLines = true; break;
      case "--quiet": s.quiet = true; break;
      case "--help": case "-h": s.help = true; break;
      default: throw new Error(`unknown option "${flag}"`);
    }
  }
  if (s.help) return s;
  if (!s.engines.A || !s.engines.B) throw new Error("both --white and --black engines are needed");
  if (!["fixed", "alternate", "pairs"].includes(s.colours)) throw new Error(`--colours takes fixed, alternate or pairs`);
  s.control = parseTimeControl(s.tc);
  s.ponderPatterns = s.ponderPatterns.map((re) => new RegExp(re));
  return s;
}

// Start index and colours of game number g (0-based).
function pairing(g, settings, startCount) {
  switch (settings.colours) {
    case "pairs": return { start: Math.floor(g / 2) % startCount, swapped: g % 2 === 1 };
    case "alternate": return { start: g % startCount, swapped: g % 2 === 1 };
    default: return { start: g % startCount, swapped: false };
  }
}

class Match {
  constructor(settings) {
    this.s = settings;
    this.starts = settings.fens ? readStartFile(settings.fens) : builtinStarts();
    this.gameCount = settings.games !== null ? settings.games : this.starts.length * (settings.colours === "pairs" ? 2 : 1);
    this.tempDirs = [];
    this.engines = {};
    this.info = {};
    this.games = [];
    this.startedAt = new Date();
    for (const label of ["A", "B"]) {
      let cwd = settings.cwd[label];
      if (!cwd) {
        cwd = fs.mkdtempSync(path.join(os.tmpdir(), `referee-${label}-`));
        this.tempDirs.push(cwd);
      }
      let log = null;
      if (settings.logDir) {
        fs.mkdirSync(settings.logDir, { recursive: true });
        log = fs.createWriteStream(path.join(settings.logDir, `${label}.log`));
      }
      this.engines[label] = new Engine(label, settings.engines[label], {
        cwd,
        log,
        featureTimeoutMs: settings.featureTimeoutMs,
        initTimeoutMs: settings.initTimeoutMs,
        handshakeDelayMs: settings.handshakeDelayMs,
        quietMs: settings.quietMs,
      });
      this.info[label] = {
        command: settings.engines[label],
        cwd,
        checked: settings.check.has(label),
        starts: 0,
        startFailures: 0,
        errors: [],
        log: log ? path.join(settings.logDir, `${label}.log`) : null,
      };
    }
  }

  // (Re)starts an engine that is not running, hung, or asked not to be reused.
  async ready(label) {
    const engine = this.engines[label];
    const info = this.info[label];
    const stale = engine.needsRestart || (!engine.features.reuse && info.gamesPlayed > 0);
    if (engine.alive && !stale) return true;
    if (info.starts > 0 && !engine.alive && !engine.needsRestart) {
      const exit = engine.exitInfo || {};
      info.errors.push({ kind: "crash", detail: `exited between games (code ${exit.code}, signal ${exit.signal})` });
    }
    if (engine.alive) await engine.kill();
    engine.needsRestart = false;
    info.starts += 1;
    const ok = await engine.start();
    Object.assign(info, {
      name: engine.name,
      protocolVersion: engine.protocolVersion,
      features: engine.features,
      featureLines: engine.featureLines,
    });
    if (!ok) {
      info.startFailures += 1;
      const stderr = engine.stderrHead.length ? `; stderr: ${engine.stderrHead.join(" | ")}` : "";
      info.startError =
        (engine.startError || (engine.exitInfo ? `exited during the handshake (code ${engine.exitInfo.code})` : "not running")) + stderr;
    }
    return ok;
  }

  async run() {
    for (let g = 0; g < this.gameCount; g++) {
      const { start, swapped } = pairing(g, this.s, this.starts.length);
      const [whiteLabel, blackLabel] = swapped ? ["B", "A"] : ["A", "B"];
      const up = (await this.ready(whiteLabel)) && (await this.ready(blackLabel));
      if (!up) {
        const failed = ["A", "B"].filter((l) => this.info[l].startError).map((l) => `${l}: ${this.info[l].startError}`);
        this.fatalStart = `an engine could not be started (${failed.join("; ")})`;
        break;
      }
      for (const label of ["A", "B"]) this.engines[label].note(`=== game ${g + 1}`);
      const game = new Game(
        g + 1,
        this.starts[start],
        { white: this.engines[whiteLabel], black: this.engines[blackLabel] },
        this.s.control,
        this.s
      );
      const record = await game.play();
      this.games.push(record);
      for (const label of ["A", "B"]) this.info[label].gamesPlayed = (this.info[label].gamesPlayed || 0) + 1;
      this.progress(record);
      this.writeReport();
    }
    await this.shutDown();
    this.writeReport();
    return this.summary().ok;
  }

  // "quit" to both; an engine under test that will not leave is a fault.
  async shutDown() {
    for (const label of ["A", "B"]) {
      const engine = this.engines[label];
      const exit = await engine.quit();
      this.info[label].exit = exit;
      if (exit && exit.quitCleanly === false) {
        this.info[label].errors.push({ kind: "quit-failed", detail: "did not exit after quit" });
      } else if (exit && exit.quitCleanly && (exit.code !== 0 || exit.signal)) {
        this.info[label].errors.push({ kind: "crash", detail: `exit code ${exit.code}, signal ${exit.signal} after quit` });
      }
      if (engine.log) await new Promise((resolve) => engine.log.end(resolve));
    }
    this.removeTempDirs();
  }

  removeTempDirs() {
    for (const dir of this.tempDirs) fs.rmSync(dir, { recursive: true, force: true });
  }

  progress(r) {
    if (this.s.quiet) return;
    const who = `${r.white.name} (${r.white.label}) - ${r.black.name} (${r.black.label})`;
    if (r.skipped) {
      console.log(`game ${r.game} [${r.start.id}]: ${who}: skipped: ${r.skipped}`);
      return;
    }
    const errors = r.errors.length ? `, errors: ${r.errors.map((e) => `${e.engine} ${e.kind}`).join(", ")}` : "";
    console.log(
      `game ${r.game} [${r.start.id}]: ${who}: ${r.result} {${r.reason}} ` +
        `${r.moves.length} plies, ${(r.durationMs / 1000).toFixed(1)} s${errors}`
    );
  }

  summary() {
    const score = {};
    for (const label of ["A", "B"]) score[label] = { wins: 0, draws: 0, losses: 0 };
    const fatal = [];
    // Lines matched by the --ponder-check / --record-regex patterns, counted.
    const recorded = { A: {}, B: {} };
    let played = 0;
    let skipped = 0;
    for (const r of this.games) {
      if (r.skipped) {
        skipped += 1;
        continue;
      }
      played += 1;
      const w = r.white.label;
      const b = r.black.label;
      if (r.result === "1-0") { score[w].wins++; score[b].losses++; }
      else if (r.result === "0-1") { score[b].wins++; score[w].losses++; }
      else { score[w].draws++; score[b].draws++; }
      for (const e of r.errors) {
        if (e.fatal && this.info[e.engine].checked) fatal.push({ game: r.game, ...e });
      }
      for (const label of ["A", "B"]) {
        for (const hit of r.ponder[label]) recorded[label][hit.pattern] = (recorded[label][hit.pattern] || 0) + 1;
      }
    }
    for (const label of ["A", "B"]) {
      const info = this.info[label];
      if (!info.checked) continue;
      for (const e of info.errors) fatal.push({ game: null, engine: label, ...e });
      if (info.startFailures) fatal.push({ game: null, engine: label, kind: "crash", detail: `could not be started: ${info.startError}` });
    }
    const problems = [];
    if (this.fatalStart) problems.push(this.fatalStart);
    if (played === 0) problems.push("no game was played");
    return {
      games: this.games.length,
      played,
      skipped,
      score,
      recorded,
      fatalErrors: fatal,
      problems,
      ok: fatal.length === 0 && problems.length === 0,
    };
  }

  writeReport() {
    const settings = { ...this.s, check: [...this.s.check], ponderPatterns: this.s.ponderPatterns.map((p) => p.source) };
    delete settings.engines;
    delete settings.cwd;
    const report = {
      startedAt: this.startedAt.toISOString(),
      chessjs: require("chess.js/package.json").version,
      settings,
      engines: this.info,
      summary: this.summary(),
      games: this.games,
    };
    fs.writeFileSync(this.s.report, JSON.stringify(report, null, 2) + "\n");
  }

  killAll() {
    for (const engine of Object.values(this.engines)) {
      if (engine.alive && engine.proc) engine.proc.kill("SIGKILL");
    }
  }
}

async function main() {
  let settings;
  try {
    settings = parseArguments(process.argv.slice(2));
  } catch (err) {
    process.stderr.write(`referee: ${err.message}\n\n${USAGE}`);
    return 2;
  }
  if (settings.help) {
    process.stdout.write(USAGE);
    return 0;
  }
  let match;
  try {
    match = new Match(settings);
  } catch (err) {
    process.stderr.write(`referee: ${err.message}\n`);
    return 2;
  }
  process.on("exit", () => match.killAll());
  for (const signal of ["SIGINT", "SIGTERM"]) {
    process.on(signal, () => {
      match.killAll();
      match.removeTempDirs();
      process.exit(130);
    });
  }
  const ok = await match.run();
  const sum = match.summary();
  if (!settings.quiet) {
    const sc = (l) => `${match.info[l].name || l} (${l}) +${sum.score[l].wins} =${sum.score[l].draws} -${sum.score[l].losses}`;
    console.log(`${sum.played} games played, ${sum.skipped} skipped: ${sc("A")}, ${sc("B")}`);
    for (const e of sum.fatalErrors) console.log(`FAIL game ${e.game}: engine ${e.engine} ${e.kind}: ${e.detail}`);
    for (const p of sum.problems) console.log(`FAIL ${p}`);
    console.log(`report: ${settings.report}`);
  }
  return ok ? 0 : 1;
}

main().then(
  (code) => {
    process.exitCode = code;
  },
  (err) => {
    process.stderr.write(`referee: internal error: ${err.stack || err}\n`);
    process.exitCode = 3;
  }
);
