// One engine process spoken to over the xboard protocol: start-up and the
// feature handshake, line input, ping/pong, moves in the notation the engine
// asked for, and a clean (or forced) exit.
"use strict";

const { spawn } = require("child_process");
const { EventEmitter } = require("events");
const path = require("path");
const { splitCommandLine } = require("./cmdline");
const { coordinateText } = require("./moves");

// Features an interface understands; anything else is answered "rejected".
const KNOWN_FEATURES = new Set([
  "ping", "setboard", "playother", "san", "usermove", "time", "draw", "sigint", "sigterm",
  "reuse", "analyze", "myname", "variants", "colors", "ics", "name", "pause", "nps", "debug",
  "memory", "smp", "egt", "option", "done", "exclude", "setscore", "highlight", "xedit",
]);

// What an engine is assumed to do when it says nothing about a feature.
const DEFAULT_FEATURES = {
  ping: false, setboard: false, playother: false, san: false, usermove: false, time: true,
  draw: true, sigint: true, sigterm: true, reuse: true, analyze: true, colors: true,
};

const FEATURE_PAIR = /(\w+)=(?:"([^"]*)"|(\S+))/g;
const QUIT_WAIT_MS = 3000;
// First lines of standard error kept to explain an engine that fails to start.
const STDERR_HEAD_LINES = 5;
const KILL_WAIT_MS = 2000;

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

class Engine extends EventEmitter {
  constructor(label, commandText, options) {
    super();
    this.label = label;
    this.commandText = commandText;
    this.argv = splitCommandLine(commandText);
    if (this.argv.length === 0) throw new Error(`engine ${label}: empty command line`);
    // The engine runs in its own directory: a relative program path such as
    // "build/quorvel_sp" means one relative to where the referee was started.
    if (this.argv[0].includes("/") && !path.isAbsolute(this.argv[0])) this.argv[0] = path.resolve(this.argv[0]);
    this.stderrHead = [];
    this.options = options;
    this.log = options.log || null;
    this.features = { ...DEFAULT_FEATURES };
    this.featureLines = [];
    this.name = path.basename(this.argv[0]);
    this.protocolVersion = 2;
    this.proc = null;
    this.alive = false;
    this.exitInfo = null;
    this.pingCounter = 0;
    this.pendingPongs = new Map();
    this.doneState = null;
    this.stdoutRest = "";
    this.startedAt = Date.now();
  }

  // Starts the process and runs the "xboard"/"protover 2" handshake.
  async start() {
    this.features = { ...DEFAULT_FEATURES };
    this.featureLines = [];
    this.protocolVersion = 2;
    this.name = path.basename(this.argv[0]);
    this.stderrHead = [];
    this.proc = spawn(this.argv[0], this.argv.slice(1), {
      cwd: this.options.cwd,
      stdio: ["pipe", "pipe", "pipe"],
    });
    this.alive = true;
    this.exitInfo = null;
    this.startError = null;
    this.stdoutRest = "";
    const spawned = new Promise((resolve) => {
      this.proc.once("spawn", () => resolve(true));
      this.proc.once("error", (err) => {
        this.startError = err.message;
        this.note(`spawn error: ${err.message}`);
        resolve(false);
      });
    });
    this.proc.stdout.on("data", (chunk) => this.onStdout(chunk));
    this.proc.stderr.on("data", (chunk) => {
      for (const line of chunk.toString("utf8").split(/\r?\n/)) {
        if (!line) continue;
        this.note(`stderr: ${line}`);
        if (this.stderrHead.length < STDERR_HEAD_LINES) this.stderrHead.push(line);
      }
    });
    this.proc.stdin.on("error", () => {});
    this.proc.on("exit", (code, signal) => {
      this.alive = false;
      this.exitInfo = { code, signal };
      this.note(`exited (code ${code}, signal ${signal})`);
      for (const resolve of this.pendingPongs.values()) resolve(false);
      this.pendingPongs.clear();
      this.emit("exit", this.exitInfo);
    });
    if (!(await spawned)) {
      this.alive = false;
      return false;
    }
    // "xboard" goes alone: an engine that switches its input to unbuffered
    // mode on it can drop lines that were read together with it.
    this.send("xboard");
    await sleep(this.options.handshakeDelayMs);
    this.send("protover 2");
    if (!(await this.awaitFeatures()) && this.alive) {
      this.note('no features: "protover 2" sent again');
      this.send("protover 2");
      await this.awaitFeatures();
    }
    if (this.featureLines.length === 0) this.protocolVersion = 1;
    this.note(`handshake done: protocol ${this.protocolVersion}, name "${this.name}"`);
    return this.alive;
  }

  // Waits for "feature ... done=1"; FALSE when the engine said nothing at
  // all in time (a protocol 1 engine). "done=0" buys it a longer wait.
  awaitFeatures() {
    return new Promise((resolve) => {
      let timer = null;
      const finish = (why) => {
        clearTimeout(timer);
        this.removeListener("done", onDone);
        this.removeListener("exit", onExit);
        if (why === "timeout") this.note('no "feature done=1" in time');
        resolve(this.featureLines.length > 0);
      };
      const arm = (ms) => {
        clearTimeout(timer);
        timer = setTimeout(() => finish("timeout"), ms);
      };
      const onDone = (value) => (value ? finish("done") : arm(this.options.initTimeoutMs));
      const onExit = () => finish("exit");
      this.on("done", onDone);
      this.on("exit", onExit);
      arm(this.options.featureTimeoutMs);
    });
  }

  onStdout(chunk) {
    const now = Date.now();
    const text = this.stdoutRest + chunk.toString("utf8");
    const parts = text.split("\n");
    this.stdoutRest = parts.pop();
    for (const part of parts) this.onLine(part.replace(/\r$/, ""), now);
  }

  onLine(line, time) {
    this.logLine("<", line);
    const trimmed = line.trim();
    if (/^feature\s/.test(trimmed)) this.onFeatureLine(trimmed);
    const pong = /^pong\s+(\S+)/.exec(trimmed);
    if (pong && this.pendingPongs.has(pong[1])) {
      this.pendingPongs.get(pong[1])(true);
      this.pendingPongs.delete(pong[1]);
    }
    this.emit("line", line, time);
  }

  // Records each feature and answers it as an interface does.
  onFeatureLine(line) {
    this.featureLines.push(line);
    FEATURE_PAIR.lastIndex = 0;
    let pair;
    while ((pair = FEATURE_PAIR.exec(line)) !== null) {
      const name = pair[1];
      const value = pair[2] !== undefined ? pair[2] : pair[3];
      if (!KNOWN_FEATURES.has(name)) {
        this.send(`rejected ${name}`);
        continue;
      }
      this.send(`accepted ${name}`);
      if (name === "myname") this.name = value;
      else if (name === "done") this.emit("done", value === "1");
      else if (name !== "option" && name !== "variants") this.features[name] = value === "1";
      else if (name === "variants") this.features.variants = value;
    }
  }

  send(line) {
    if (!this.alive || !this.proc || !this.proc.stdin.writable) return false;
    this.logLine(">", line);
    this.proc.stdin.write(line + "\n");
    return true;
  }

  // The text that gives this engine a move: SAN or coordinate, with
  // "usermove " in front when the engine asked for it.
  moveCommand(move) {
    const text = this.features.san ? move.san : coordinateText(move);
    return this.features.usermove ? `usermove ${text}` : text;
  }

  // Round trip with "ping N": TRUE once "pong N" comes back. An engine
  // without ping gets a short quiet period instead.
  ping(timeoutMs) {
    if (!this.alive) return Promise.resolve(false);
    if (!this.features.ping) {
      return new Promise((resolve) => setTimeout(() => resolve(this.alive), this.options.quietMs));
    }
    const tag = String(++this.pingCounter);
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        this.pendingPongs.delete(tag);
        resolve(false);
      }, timeoutMs);
      this.pendingPongs.set(tag, (ok) => {
        clearTimeout(timer);
        resolve(ok);
      });
      this.send(`ping ${tag}`);
    });
  }

  // "quit", then SIGTERM and SIGKILL for an engine that does not leave.
  async quit() {
    if (!this.alive) return this.exitInfo;
    this.send("quit");
    if (await this.waitExit(QUIT_WAIT_MS)) return { ...this.exitInfo, quitCleanly: true };
    this.note("did not exit after quit: SIGTERM");
    this.proc.kill("SIGTERM");
    if (await this.waitExit(KILL_WAIT_MS)) return { ...this.exitInfo, quitCleanly: false };
    return this.kill();
  }

  async kill() {
    if (!this.alive) return this.exitInfo;
    this.note("SIGKILL");
    this.proc.kill("SIGKILL");
    await this.waitExit(KILL_WAIT_MS);
    return { ...this.exitInfo, quitCleanly: false };
  }

  waitExit(ms) {
    if (!this.alive) return Promise.resolve(true);
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        this.removeListener("exit", onExit);
        resolve(false);
      }, ms);
      const onExit = () => {
        clearTimeout(timer);
        resolve(true);
      };
      this.once("exit", onExit);
    });
  }

  // A line for the log only (stderr, exits, the referee's own notes).
  note(text) {
    this.logLine("#", text);
  }

  logLine(direction, text) {
    if (!this.log) return;
    const seconds = ((Date.now() - this.startedAt) / 1000).toFixed(3).padStart(9);
    this.log.write(`${seconds} ${direction} ${text}\n`);
  }
}

module.exports = { Engine };
