// A queue of events that an async loop takes one at a time, with a timeout.
"use strict";

class EventQueue {
  constructor() {
    this.items = [];
    this.waiter = null;
  }

  push(item) {
    if (this.waiter) {
      const { resolve, timer } = this.waiter;
      this.waiter = null;
      clearTimeout(timer);
      resolve(item);
    } else {
      this.items.push(item);
    }
  }

  // The next event, or null when none comes within timeoutMs.
  next(timeoutMs) {
    if (this.items.length > 0) return Promise.resolve(this.items.shift());
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        this.waiter = null;
        resolve(null);
      }, Math.max(0, timeoutMs));
      this.waiter = { resolve, timer };
    });
  }

  clear() {
    this.items = [];
  }
}

module.exports = { EventQueue };
