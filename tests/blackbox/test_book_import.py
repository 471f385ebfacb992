"""A book import never loses the book: imports started together in one folder
follow each other and each holds its merge, and an import killed at any
moment leaves either the old book or the whole new one."""

import os
import random
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import engine
from test_book import RECORD, key

# Each import fills a 600 MB table: sanitizer and debug builds repeat less.
SMALL = os.environ.get("QUORVEL_GAMES") == "small"
KILL_REPETITIONS = 5 if SMALL else 20
TOGETHER_REPETITIONS = 2 if SMALL else 5


def book_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def start_import(folder, pgn):
    """An engine in the folder, given the import line at once."""
    p = subprocess.Popen([engine.engine_path()], cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, bufsize=0)
    p.stdin.write(("book import ../%s\n" % pgn).encode())
    p.stdin.close()
    p.stdin = None  # so that communicate() reads the output alone
    return p


class ImportSafety(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quorvel-import-")
        for name in ("book_a.pgn", "book_b.pgn", "games.pgn"):
            shutil.copy(engine.data_path(name), os.path.join(self.dir, name))

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def folder(self, name, book=None):
        """A fresh folder beside the games, holding the book bytes given."""
        path = os.path.join(self.dir, name)
        shutil.rmtree(path, ignore_errors=True)
        os.mkdir(path)
        if book is not None:
            with open(os.path.join(path, "book.bin"), "wb") as f:
                f.write(book)
        return path

    def imported(self, folder, *pgns):
        """Runs the imports one after another at the console; returns the output."""
        lines = "".join("book import ../%s\n" % p for p in pgns)
        p = subprocess.run([engine.engine_path()], cwd=folder, input=lines.encode(), stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=300)
        self.assertEqual(p.returncode, 0, p.stderr)
        return p.stdout.decode("utf-8", "replace")

    def old_book(self):
        """The book of book_a.pgn, built into an empty book so that it keeps every pair."""
        folder = self.folder("old", b"")
        self.imported(folder, "book_a.pgn")
        return book_bytes(os.path.join(folder, "book.bin"))

    def assert_a_book(self, data, what):
        self.assertEqual(len(data) % RECORD.size, 0, what)
        keys = [key(RECORD.unpack_from(data, i)) for i in range(0, len(data), RECORD.size)]
        self.assertEqual(keys, sorted(keys), what)

    def leftovers(self, folder):
        return sorted(n for n in os.listdir(folder) if n.startswith("tempbook"))

    def test_imports_started_together_each_hold_their_merge(self):
        old = self.old_book()
        reference = self.folder("reference", old)
        self.imported(reference, "book_b.pgn", "games.pgn")
        merged = book_bytes(os.path.join(reference, "book.bin"))
        for rep in range(TOGETHER_REPETITIONS):
            folder = self.folder("together", old)
            procs = [start_import(folder, pgn) for pgn in ("book_b.pgn", "games.pgn")]
            outs = [p.communicate(timeout=300)[0].decode("utf-8", "replace") for p in procs]
            for p, out in zip(procs, outs):
                self.assertEqual(p.returncode, 0)
                self.assertIn("Book successfully built.\n", out, "repetition %d" % rep)
                self.assertNotIn("corrupt", out, "repetition %d" % rep)
            self.assertEqual(book_bytes(os.path.join(folder, "book.bin")), merged, "repetition %d" % rep)
            self.assertEqual(self.leftovers(folder), [], "repetition %d" % rep)

    def test_an_import_killed_at_any_moment_leaves_the_old_or_the_whole_new_book(self):
        old = self.old_book()
        reference = self.folder("reference", old)
        started = time.time()
        self.imported(reference, "games.pgn")
        duration = time.time() - started
        merged = book_bytes(os.path.join(reference, "book.bin"))
        self.assertNotEqual(merged, old)
        seed = random.randrange(1 << 30)
        rng = random.Random(seed)
        outcomes = {"old": 0, "new": 0}
        for rep in range(KILL_REPETITIONS):
            folder = self.folder("killed", old)
            p = start_import(folder, "games.pgn")
            # Some kills come after the end, most while the import runs.
            time.sleep(rng.uniform(0, 1.25 * duration))
            p.send_signal(signal.SIGKILL)
            p.communicate(timeout=60)
            data = book_bytes(os.path.join(folder, "book.bin"))
            what = "seed %d, repetition %d" % (seed, rep)
            self.assertIn(data, (old, merged), what)
            self.assert_a_book(data, what)
            outcomes["old" if data == old else "new"] += 1
        print("killed imports (seed %d): %r" % (seed, outcomes))


if __name__ == "__main__":
    engine.main()
