#!/usr/bin/env python3
"""Build tests/data/book_sums.txt: the size and SHA-256 of the book file after
each import of a fixed sequence of the tests/data games.

    python3 tests/tools/build_book_sums.py build/quorvel_sp > tests/data/book_sums.txt

Each sequence runs in a fresh empty folder. A step imports one PGN file with
"book import" at the console; the step "-" writes an empty book first, so that
the imports after it keep every counted pair. The blackbox test
test_book_sums.py replays the same steps with the engine under test and
compares the bytes.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")

SEQUENCES = [
    ("new_then_merged", ["book_a.pgn", "book_b.pgn", "games.pgn"]),
    ("games_alone", ["games.pgn"]),
    ("from_empty", ["-", "games.pgn", "book_a.pgn"]),
]


def book_sum(path):
    with open(path, "rb") as f:
        data = f.read()
    return len(data), hashlib.sha256(data).hexdigest()


def run_step(engine, folder, step):
    """Runs one step in the folder and returns the book's size and checksum."""
    book = os.path.join(folder, "book.bin")
    if step == "-":
        open(book, "wb").close()
    else:
        shutil.copy(os.path.join(DATA, step), os.path.join(folder, step))
        subprocess.run([engine], cwd=folder, input=("book import %s\n" % step).encode(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300, check=True)
    return book_sum(book)


def main():
    engine = os.path.abspath(sys.argv[1])
    print("# sequence step bytes sha256")
    for name, steps in SEQUENCES:
        folder = tempfile.mkdtemp(prefix="quorvel-sums-")
        try:
            for step in steps:
                size, digest = run_step(engine, folder, step)
                print("%s %s %d %s" % (name, step, size, digest))
        finally:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
