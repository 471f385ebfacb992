"""The book bytes that importing the test games writes stay those of the
committed checksums (tests/data/book_sums.txt)."""

import os
import shutil
import sys
import tempfile
import unittest

import engine

sys.path.insert(0, os.path.join(engine.HERE, "..", "tools"))
from build_book_sums import run_step  # noqa: E402


def expected_steps():
    """(sequence, step, size, checksum) in file order."""
    with open(engine.data_path("book_sums.txt")) as f:
        rows = [line.split() for line in f if line.strip() and not line.startswith("#")]
    return [(seq, step, int(size), digest) for seq, step, size, digest in rows]


class BookSums(unittest.TestCase):
    def test_imports_write_the_committed_bytes(self):
        folders = {}
        try:
            for seq, step, size, digest in expected_steps():
                if seq not in folders:
                    folders[seq] = tempfile.mkdtemp(prefix="quorvel-sums-")
                self.assertEqual(run_step(engine.engine_path(), folders[seq], step), (size, digest),
                                 "%s after %s" % (seq, step))
        finally:
            for folder in folders.values():
                shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    engine.main()
