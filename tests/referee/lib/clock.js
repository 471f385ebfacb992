// Time controls as "level" gives them and the chess clock of one side.
"use strict";

// "40 5 0", "0 0:10 0.1": moves per session, minutes (or m:ss), increment in
// seconds. Returns the parsed control and the exact "level" command text.
function parseTimeControl(text) {
  const fields = String(text).trim().split(/\s+/);
  if (fields.length !== 3) throw new Error(`time control "${text}" must be "<moves> <minutes[:seconds]> <increment>"`);
  const [mpsText, baseText, incText] = fields;
  if (!/^\d+$/.test(mpsText)) throw new Error(`bad moves-per-session "${mpsText}"`);
  const base = /^(\d+)(?::(\d{1,2}))?$/.exec(baseText);
  if (!base) throw new Error(`bad base time "${baseText}"`);
  if (!/^\d+(\.\d+)?$/.test(incText)) throw new Error(`bad increment "${incText}"`);
  const baseMs = (Number(base[1]) * 60 + Number(base[2] || 0)) * 1000;
  const incMs = Math.round(Number(incText) * 1000);
  if (baseMs === 0 && incMs === 0) throw new Error("time control gives no time at all");
  return { movesPerSession: Number(mpsText), baseMs, incMs, level: `level ${mpsText} ${baseText} ${incText}` };
}

// One side's clock: remaining time, moves made, the session bonus.
class Clock {
  constructor(control) {
    this.control = control;
    this.remainingMs = control.baseMs;
    this.moves = 0;
  }

  // Time left in centiseconds for "time"/"otim" (never negative).
  centiseconds() {
    return Math.max(0, Math.floor(this.remainingMs / 10));
  }

  // Charges a move's thinking time; returns FALSE when the flag fell first.
  charge(elapsedMs, graceMs) {
    this.remainingMs -= elapsedMs;
    if (this.remainingMs < -graceMs) return false;
    this.moves += 1;
    this.remainingMs += this.control.incMs;
    const mps = this.control.movesPerSession;
    if (mps > 0 && this.moves % mps === 0) this.remainingMs += this.control.baseMs;
    return true;
  }
}

module.exports = { parseTimeControl, Clock };
