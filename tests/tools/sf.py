"""Minimal UCI driver for the stockfish binary (default /usr/games/stockfish)."""
import os
import re
import subprocess

STOCKFISH = os.environ.get("STOCKFISH", "/usr/games/stockfish")


class Stockfish:
    def __init__(self, path=STOCKFISH, threads=1, hash_mb=64):
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  universal_newlines=True, bufsize=1)
        self.version = None
        self.send("uci")
        for line in self.read_until("uciok"):
            if line.startswith("id name "):
                self.version = line[len("id name "):].strip()
        self.send("setoption name Threads value %d" % threads)
        self.send("setoption name Hash value %d" % hash_mb)
        self.sync()

    def send(self, cmd):
        self.p.stdin.write(cmd + "\n")
        self.p.stdin.flush()

    def read_until(self, prefix):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("stockfish died")
            line = line.rstrip("\n")
            lines.append(line)
            if line.startswith(prefix):
                return lines

    def sync(self):
        self.send("isready")
        self.read_until("readyok")

    def perft(self, fen, depth):
        """Return (total, {uci: count})."""
        self.send("position fen " + fen)
        self.send("go perft %d" % depth)
        lines = self.read_until("Nodes searched")
        total = int(lines[-1].split(":")[1])
        div = {}
        for line in lines[:-1]:
            m = re.match(r"^([a-h][1-8][a-h][1-8][nbrq]?): (\d+)$", line)
            if m:
                div[m.group(1)] = int(m.group(2))
        self.sync()
        return total, div

    def legal_moves(self, fen):
        return sorted(self.perft(fen, 1)[1])

    def fen_after(self, fen, moves):
        self.send("position fen %s moves %s" % (fen, " ".join(moves)))
        self.send("d")
        for line in self.read_until("Checkers"):
            if line.startswith("Fen: "):
                res = line[5:].strip()
        self.sync()
        return res

    def newgame(self):
        self.send("ucinewgame")
        self.sync()

    def analyse(self, fen, depth, multipv=1):
        """Return list (index = multipv-1) of dicts {score:(kind,val), pv:[...], depth}."""
        self.send("setoption name MultiPV value %d" % multipv)
        self.send("position fen " + fen)
        self.send("go depth %d" % depth)
        lines = self.read_until("bestmove")
        best = {}
        for line in lines:
            if not line.startswith("info ") or " pv " not in line or " multipv " not in line:
                continue
            tok = line.split()
            d = int(tok[tok.index("depth") + 1])
            mpv = int(tok[tok.index("multipv") + 1])
            i = tok.index("score")
            kind, val = tok[i + 1], int(tok[i + 2])
            if tok[i + 3] in ("lowerbound", "upperbound"):
                continue
            pv = tok[tok.index("pv") + 1:]
            best[mpv] = {"depth": d, "score": (kind, val), "pv": pv}
        self.sync()
        return [best[k] for k in sorted(best)]

    def close(self):
        try:
            self.send("quit")
            self.p.wait(timeout=5)
        except Exception:
            self.p.kill()
