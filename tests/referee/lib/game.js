// One game between two engines, run as an interface runs it: set-up, clocks,
// moves checked by chess.js, claims checked against the board, the end of
// the game told to both engines, and a record of everything that happened.
"use strict";

const { Chess } = require("chess.js");
const { Clock } = require("./clock");
const { EventQueue } = require("./queue");
const { parseEngineMove, coordinateText } = require("./moves");
const { setupPlan } = require("./starts");

const COLOUR_NAME = { w: "White", b: "Black" };
const OTHER = { w: "b", b: "w" };
const WIN_FOR = { w: "1-0", b: "0-1" };

// How long a claim made by the engine on move may wait for the move it
// belongs to: engines print "1/2-1/2 {...}" before or after "move X".
const CLAIM_GRACE_MS = 500;
// Lines kept from the start of one PGN record at most.
const PGN_MAX_LINES = 5000;

// Engine lines the referee acts on. "1. ... e2e4" is the older move form
// that interfaces still read (gnuchess uses it instead of "move").
const MOVE_LINE = /^move\s+(\S+)/;
const NUMBERED_MOVE_LINE = /^\d+\.?\s+\.\.\.\s+(\S+)\s*$/;
const RESULT_LINE = /^(1-0|0-1|1\/2-1\/2)(?:\s+\{([^}]*)\}?)?/;
const RESIGN_LINE = /^resign\b/;
const DRAW_OFFER_LINE = /^offer\s+draw\b/;
const REJECTED_LINE = /^Illegal move\b/i;
const ERROR_LINE = /^(Error\b|tellusererror\b)/;
// A line that cannot belong to a PGN record ends one being captured.
const PROTOCOL_LINE = /^(move|pong|feature|tellics|tellothers|telluser|tellall|tellopponent|askuser|Error|Illegal move|resign|offer draw)\b|^#/;
const PGN_START = /^\[Event\b/;
const PGN_RESULT_END = /(^|\s)(1-0|0-1|1\/2-1\/2|\*)\s*$/;
// An error line during set-up that means the position was not taken.
const SETUP_REFUSAL = /illegal|invalid|bad|fen|position|setboard|edit/i;

// Ends after which the side to move has no move at all, so an engine given
// the last move in play mode sees the end itself. After the other ends the
// game is over here, but an engine may still move: a third repetition and the
// fifty-move rule are draws to be claimed, and the protocol gives an engine
// no rule for a dead position (insufficient material).
const BOARD_TERMINATIONS = new Set(["checkmate", "stalemate"]);

// Error kinds that fail a match for an engine under test.
const FATAL_ERRORS = new Set([
  "illegal-move", "crash", "hang", "time-loss", "false-claim", "rejected-move",
  "setup-failed", "move-out-of-turn", "quit-failed",
]);

class Game {
  constructor(number, start, engines, control, options) {
    this.number = number;
    this.start = start;
    this.byColour = { w: engines.white, b: engines.black };
    this.control = control;
    this.options = options;
    this.chess = new Chess(start.fen);
    this.clocks = { w: new Clock(control), b: new Clock(control) };
    this.queue = new EventQueue();
    this.inPlay = { w: false, b: false };
    this.pgnCapture = { w: null, b: null };
    this.undelivered = null;
    this.over = false;
    this.startedAt = Date.now();
    this.record = {
      game: number,
      start: { id: start.id, fen: start.fen, moves: start.moves, source: start.source },
      white: { label: engines.white.label, name: engines.white.name },
      black: { label: engines.black.label, name: engines.black.name },
      setup: {},
      moves: [],
      result: null,
      reason: null,
      termination: null,
      finalFen: null,
      clocks: null,
      errors: [],
      warnings: [],
      claims: [],
      ponder: { [engines.white.label]: [], [engines.black.label]: [] },
      pgn: { [engines.white.label]: null, [engines.black.label]: null },
      lineCount: { [engines.white.label]: 0, [engines.black.label]: 0 },
    };
    if (options.rawLines) this.record.lines = { [engines.white.label]: [], [engines.black.label]: [] };
    this.listeners = [];
  }

  // Plays the game to its end and returns its record.
  async play() {
    this.listen();
    try {
      const ready = await this.setUp();
      if (ready) await this.run();
      await this.windDown();
    } finally {
      this.unlisten();
    }
    const r = this.record;
    r.finalFen = this.chess.fen();
    r.clocks = { white: this.clocks.w.remainingMs, black: this.clocks.b.remainingMs };
    r.durationMs = Date.now() - this.startedAt;
    return r;
  }

  // Step 1. Attach to both engines' output for the length of the game.
  listen() {
    for (const colour of ["w", "b"]) {
      const engine = this.byColour[colour];
      const onLine = (line, time) => this.onLine(colour, line, time);
      const onExit = (info) => this.queue.push({ type: "exit", colour, info, time: Date.now() });
      engine.on("line", onLine);
      engine.on("exit", onExit);
      this.listeners.push([engine, onLine, onExit]);
    }
  }

  unlisten() {
    for (const [engine, onLine, onExit] of this.listeners) {
      engine.removeListener("line", onLine);
      engine.removeListener("exit", onExit);
    }
    this.listeners = [];
  }

  // Step 2. "new", "force", the position, the clocks and modes; a ping
  // round trip makes sure each engine took it all before the clocks start.
  async setUp() {
    const plans = {};
    for (const colour of ["w", "b"]) {
      const engine = this.byColour[colour];
      const plan = setupPlan(this.start, engine, this.options);
      if (plan.skip) {
        this.record.skipped = `${engine.label} (${engine.name}): ${plan.skip}`;
        return false;
      }
      plans[colour] = plan;
    }
    for (const colour of ["w", "b"]) this.record.setup[this.byColour[colour].label] = plans[colour].method;
    this.settingUp = true;
    for (const colour of ["w", "b"]) {
      const engine = this.byColour[colour];
      const opponent = this.byColour[OTHER[colour]];
      engine.send("new");
      engine.send("force");
      for (const command of plans[colour].commands) engine.send(command);
      engine.send(this.control.level);
      if (this.options.depth) engine.send(`sd ${this.options.depth}`);
      engine.send(this.options.post ? "post" : "nopost");
      engine.send(this.options.ponder ? "hard" : "easy");
      if (engine.features.name) engine.send(`name ${opponent.name}`);
    }
    const answered = await Promise.all(["w", "b"].map((c) => this.byColour[c].ping(this.options.hangMarginMs)));
    this.settingUp = false;
    for (const colour of ["w", "b"]) {
      if (this.over) break;
      if (!this.byColour[colour].alive) {
        this.forfeit(colour, "crash", `${COLOUR_NAME[colour]}'s engine exited during set-up`);
      } else if (!answered[colour === "w" ? 0 : 1]) {
        this.forfeit(colour, "hang", `${COLOUR_NAME[colour]}'s engine did not answer ping after set-up`);
      } else if (this.setupRefusal && this.setupRefusal[colour]) {
        const text = this.setupRefusal[colour];
        this.forfeit(colour, "setup-failed", `${COLOUR_NAME[colour]}'s engine refused the start position: ${text}`);
      }
    }
    // Events of the set-up (exits are handled above) are not game events.
    this.queue.clear();
    return !this.over;
  }

  // Step 3. The move loop: clocks and the opponent's move (or "go") to the
  // engine on move, then its answer, until the board or an event ends it.
  async run() {
    let plies = 0;
    while (!this.over) {
      const outcome = this.boardOutcome();
      if (outcome) {
        this.finish(outcome.result, outcome.reason, outcome.termination);
        break;
      }
      if (this.options.maxPlies && plies >= this.options.maxPlies) {
        this.finish("1/2-1/2", "move limit", "adjudication");
        break;
      }
      const colour = this.chess.turn();
      const mover = this.byColour[colour];
      if (mover.features.time) {
        mover.send(`time ${this.clocks[colour].centiseconds()}`);
        mover.send(`otim ${this.clocks[OTHER[colour]].centiseconds()}`);
      }
      if (this.undelivered) {
        mover.send(mover.moveCommand(this.undelivered));
        this.undelivered = null;
      }
      if (!this.inPlay[colour]) {
        if (mover.features.colors) mover.send(colour === "w" ? "white" : "black");
        mover.send("go");
        this.inPlay[colour] = true;
      }
      const played = await this.awaitMove(colour, Date.now());
      if (!played) break;
      this.chess.move(played.move);
      this.undelivered = played.move;
      plies += 1;
      this.record.moves.push({
        ply: this.record.moves.length + 1,
        colour,
        uci: coordinateText(played.move),
        san: played.move.san,
        sent: played.text,
        notation: played.notation,
        ms: played.elapsed,
        clockMs: this.clocks[colour].remainingMs,
      });
      if (played.notation === "san" && !played.canonical) {
        const kind = "non-canonical-san";
        this.warn(colour, kind, `sent "${played.text}" for ${played.move.san}`);
        if (this.options.strictSan) this.error(colour, kind, `sent "${played.text}" for ${played.move.san}`);
      }
      if (played.claim) this.judgeClaim(played.claim);
    }
  }

  // Waits for the move of the engine on move. Returns the move, or null
  // when the game ended instead (time, illegal move, claim, crash, ...).
  async awaitMove(colour, sentAt) {
    const clock = this.clocks[colour];
    const flagAt = sentAt + clock.remainingMs + this.options.timeGraceMs;
    let flagged = false;
    let pendingClaim = null;
    for (;;) {
      let deadline = flagged ? flagAt + this.options.hangMarginMs : flagAt;
      if (pendingClaim) deadline = Math.min(deadline, pendingClaim.time + CLAIM_GRACE_MS);
      const event = await this.queue.next(deadline - Date.now());
      if (event === null) {
        if (pendingClaim && Date.now() >= pendingClaim.time + CLAIM_GRACE_MS) {
          this.judgeClaim(pendingClaim);
          if (this.over) return null;
          pendingClaim = null;
          continue;
        }
        if (!flagged) {
          // The flag fell; a move that still comes within the margin tells
          // a slow engine from a hung one.
          flagged = true;
          continue;
        }
        this.timeForfeit(colour, "hang", `no move within its clock + ${this.options.hangMarginMs} ms`);
        return null;
      }
      switch (event.type) {
        case "exit":
          this.forfeit(event.colour, "crash", `${COLOUR_NAME[event.colour]}'s engine exited (code ${event.info.code}, signal ${event.info.signal})`);
          return null;
        case "resign":
          this.finish(WIN_FOR[OTHER[event.colour]], `${COLOUR_NAME[event.colour]} resigns`, "resignation");
          return null;
        case "rejected":
          this.forfeit(event.colour, "rejected-move", `${COLOUR_NAME[event.colour]}'s engine rejected a legal move: ${event.line}`);
          return null;
        case "claim":
          if (event.colour === colour) pendingClaim = event;
          else this.judgeClaim(event);
          if (this.over) return null;
          break;
        case "move": {
          if (event.colour !== colour) {
            this.error(event.colour, "move-out-of-turn", `"${event.line}" while the opponent is on move`);
            break;
          }
          const parsed = parseEngineMove(this.chess, event.text);
          if (parsed.error) {
            this.error(colour, "illegal-move", `${parsed.error} in "${event.line}"`);
            this.finish(WIN_FOR[OTHER[colour]], `${COLOUR_NAME[colour]} makes an illegal move: ${event.text}`, "illegal move");
            return null;
          }
          const elapsed = event.time - sentAt;
          if (!clock.charge(elapsed, this.options.timeGraceMs)) {
            this.timeForfeit(colour, "time-loss", `move ${event.text} after ${elapsed} ms with ${clock.remainingMs + elapsed} ms left`);
            return null;
          }
          // A claim sent just before the move is judged after it.
          return { ...parsed, text: event.text, elapsed, claim: pendingClaim };
        }
        default:
          break;
      }
    }
  }

  // Step 4. Every engine line: moves, claims and exits become events for
  // the move loop; PGN records, ponder lines and errors are noted at once.
  onLine(colour, line, time) {
    const engine = this.byColour[colour];
    this.record.lineCount[engine.label] += 1;
    if (this.record.lines) this.record.lines[engine.label].push(line);
    const text = line.trim();

    if (this.pgnCapture[colour]) {
      if (!PROTOCOL_LINE.test(text)) {
        this.addPgnLine(colour, line, text);
        return;
      }
      this.endPgn(colour);
    }
    if (PGN_START.test(text)) {
      this.pgnCapture[colour] = { lines: [line], movetext: false };
      return;
    }
    for (const pattern of this.options.ponderPatterns) {
      if (pattern.test(text)) {
        this.record.ponder[engine.label].push({ ply: this.chess.history().length, pattern: pattern.source, line: text });
      }
    }
    let match;
    if ((match = MOVE_LINE.exec(text)) || (match = NUMBERED_MOVE_LINE.exec(text))) {
      if (this.over || this.settingUp) this.note(colour, `ignored "${text}" outside the game`);
      else this.queue.push({ type: "move", colour, text: match[1], line: text, time });
    } else if ((match = RESULT_LINE.exec(text))) {
      this.record.claims.push({ engine: engine.label, colour, ply: this.chess.history().length, line: text });
      if (!this.over && !this.settingUp) this.queue.push({ type: "claim", colour, result: match[1], line: text, time });
    } else if (RESIGN_LINE.test(text)) {
      this.record.claims.push({ engine: engine.label, colour, ply: this.chess.history().length, line: text });
      if (!this.over && !this.settingUp) this.queue.push({ type: "resign", colour, line: text, time });
    } else if (DRAW_OFFER_LINE.test(text)) {
      this.record.claims.push({ engine: engine.label, colour, ply: this.chess.history().length, line: text });
    } else if (REJECTED_LINE.test(text) || ERROR_LINE.test(text)) {
      if (this.settingUp) {
        if (REJECTED_LINE.test(text) || SETUP_REFUSAL.test(text)) {
          this.setupRefusal = this.setupRefusal || {};
          this.setupRefusal[colour] = text;
        } else {
          this.warn(colour, "error-line", text);
        }
      } else if (REJECTED_LINE.test(text) && !this.over) {
        this.queue.push({ type: "rejected", colour, line: text, time });
      } else {
        this.warn(colour, "error-line", text);
      }
    }
  }

  // A PGN record ends with a blank line after its movetext or with the
  // result token that closes the movetext.
  addPgnLine(colour, line, text) {
    const capture = this.pgnCapture[colour];
    capture.lines.push(line);
    if (text === "") {
      if (capture.movetext) this.endPgn(colour);
    } else if (!text.startsWith("[")) {
      capture.movetext = true;
      if (PGN_RESULT_END.test(text)) this.endPgn(colour);
    }
    if (capture.lines.length >= PGN_MAX_LINES) this.endPgn(colour);
  }

  endPgn(colour) {
    const capture = this.pgnCapture[colour];
    if (!capture) return;
    this.pgnCapture[colour] = null;
    while (capture.lines.length && capture.lines[capture.lines.length - 1].trim() === "") capture.lines.pop();
    this.record.pgn[this.byColour[colour].label] = capture.lines.join("\n") + "\n";
  }

  // The game's end as the board alone decides it, or null.
  boardOutcome() {
    const c = this.chess;
    if (c.isCheckmate()) {
      const winner = OTHER[c.turn()];
      return { result: WIN_FOR[winner], reason: `${COLOUR_NAME[winner]} mates`, termination: "checkmate" };
    }
    if (c.isStalemate()) return { result: "1/2-1/2", reason: "Stalemate", termination: "stalemate" };
    if (c.isInsufficientMaterial()) return { result: "1/2-1/2", reason: "Insufficient material", termination: "insufficient material" };
    if (c.isThreefoldRepetition()) return { result: "1/2-1/2", reason: "Draw by repetition", termination: "repetition" };
    if (c.isDrawByFiftyMoves()) return { result: "1/2-1/2", reason: "Draw by fifty move rule", termination: "fifty moves" };
    return null;
  }

  // A result line from an engine while the game goes on: a true claim ends
  // the game, conceding it is resigning, anything else is a false claim.
  judgeClaim(claim) {
    const truth = this.boardOutcome();
    if (truth) {
      this.finish(truth.result, truth.reason, truth.termination);
    } else if (claim.result === WIN_FOR[OTHER[claim.colour]]) {
      this.finish(claim.result, `${COLOUR_NAME[claim.colour]} resigns`, "resignation");
    } else {
      this.error(claim.colour, "false-claim", claim.line);
      this.finish(WIN_FOR[OTHER[claim.colour]], `${COLOUR_NAME[claim.colour]} makes a false claim: ${claim.line}`, "false claim");
    }
  }

  // Loss on time, or a draw when the opponent has nothing left to mate with.
  timeForfeit(colour, kind, detail) {
    this.error(colour, kind, detail);
    const opponentPieces = this.chess
      .board()
      .flat()
      .filter((sq) => sq && sq.color === OTHER[colour] && sq.type !== "k");
    if (opponentPieces.length === 0) {
      this.finish("1/2-1/2", `${COLOUR_NAME[colour]} forfeits on time, but ${COLOUR_NAME[OTHER[colour]]} cannot win`, "time");
    } else {
      this.finish(WIN_FOR[OTHER[colour]], `${COLOUR_NAME[colour]} forfeits on time`, "time");
    }
  }

  forfeit(colour, kind, reason) {
    this.error(colour, kind, reason);
    this.finish(WIN_FOR[OTHER[colour]], reason, kind);
  }

  finish(result, reason, termination) {
    if (this.over) return;
    this.over = true;
    Object.assign(this.record, { result, reason, termination });
  }

  // Step 5. The end told to both engines: the last move to the engine that
  // has not seen it (so its own record ends where the game did), "result",
  // "force", the --after-result lines to an engine under test, then a ping
  // round trip to collect PGN and claims and to find an engine that no
  // longer answers. After a mate or a stalemate the
  // move goes in play mode, so the engine sees the end itself; after an
  // adjudication it goes in force mode, so the engine cannot reply to it.
  async windDown() {
    if (!this.record.result) return;
    const endedByRule = BOARD_TERMINATIONS.has(this.record.termination);
    for (const colour of ["w", "b"]) {
      const engine = this.byColour[colour];
      if (this.undelivered && this.chess.turn() === colour && engine.alive) {
        if (!endedByRule) engine.send("force");
        engine.send(engine.moveCommand(this.undelivered));
      }
      engine.send(`result ${this.record.result} {${this.record.reason}}`);
      engine.send("force");
      if (this.options.check.has(engine.label)) for (const line of this.options.afterResult) engine.send(line);
    }
    this.undelivered = null;
    // An engine that ignores "result" may finish its search first.
    const answered = await Promise.all(
      ["w", "b"].map((c) => this.byColour[c].ping(Math.max(0, this.clocks[c].remainingMs) + this.options.hangMarginMs))
    );
    for (const [i, colour] of ["w", "b"].entries()) {
      const engine = this.byColour[colour];
      this.endPgn(colour);
      if (!engine.alive) {
        const known = this.record.errors.some((e) => e.colour === colour && e.kind === "crash");
        if (!known) this.error(colour, "crash", `exited after the game ended (code ${engine.exitInfo.code}, signal ${engine.exitInfo.signal})`);
        engine.needsRestart = true;
      } else if (!answered[i]) {
        const known = this.record.errors.some((e) => e.colour === colour && e.kind === "hang");
        if (!known) this.error(colour, "hang", "no answer to ping after the game ended");
        engine.needsRestart = true;
      }
      // A hung engine is not kept waiting for the next game or for "quit".
      if (engine.alive && engine.needsRestart) await engine.kill();
    }
  }

  error(colour, kind, detail) {
    const engine = this.byColour[colour];
    this.record.errors.push({ engine: engine.label, name: engine.name, colour, kind, fatal: FATAL_ERRORS.has(kind), detail });
    if (kind === "hang" || kind === "crash") engine.needsRestart = true;
  }

  warn(colour, kind, detail) {
    this.record.warnings.push({ engine: this.byColour[colour].label, colour, kind, detail });
  }

  note(colour, detail) {
    this.byColour[colour].note(detail);
  }
}

module.exports = { Game, FATAL_ERRORS };
