"""The log and the book on a full disk (a small tmpfs): older logs are moved,
never copied or emptied, the engine runs on, and a book import that cannot
write its new book leaves the old one as it was.

Mounting needs the right to mount: without it the script exits with
SKIP_CODE, which CTest reports as skipped. It runs itself in a mount
namespace of its own when it can, so that no mount outlives it."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import engine

SKIP_CODE = 77
NAMESPACE_MARK = "QUORVEL_FULL_DISK_NAMESPACE"
DISK_BYTES = 1 << 20


def mount_tmpfs(path, size):
    return subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tmpfs", path],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def can_mount():
    probe = tempfile.mkdtemp(prefix="quorvel-mount-")
    try:
        if not mount_tmpfs(probe, DISK_BYTES):
            return False
        subprocess.run(["umount", probe], check=True)
        return True
    finally:
        os.rmdir(probe)


def fill(path):
    """Writes to the file until the disk is full."""
    with open(path, "wb", buffering=0) as f:
        try:
            while True:
                f.write(b"f" * 4096)
        except OSError:
            pass


def read(path):
    with open(path, "rb") as f:
        return f.read()


class FullDisk(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quorvel-disk-")
        self.assertTrue(mount_tmpfs(self.dir, DISK_BYTES))

    def tearDown(self):
        subprocess.run(["umount", "-l", self.dir])
        os.rmdir(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def console(self, *lines):
        p = subprocess.run([engine.engine_path()], cwd=self.dir, input="".join(l + "\n" for l in lines).encode(),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(p.returncode, 0, p.stderr)
        return p.stdout.decode("utf-8", "replace")

    def test_logs_that_leave_no_room_for_a_copy_move_up_whole(self):
        old, older = b"o" * (600 << 10), b"p" * (300 << 10)
        self.write("quorvel.log", old)
        self.write("000quorvel.log", older)
        out = self.console("ping 1")
        self.assertIn("pong 1\n", out)
        self.assertEqual(read(self.path("000quorvel.log")), old)
        self.assertEqual(read(self.path("001quorvel.log")), older)
        self.assertEqual(read(self.path("quorvel.log")).decode(), out[len("Setting up, please wait...\n"):])

    def test_on_a_full_disk_the_engine_runs_and_old_logs_stay_whole(self):
        old = b"o" * (300 << 10)
        self.write("quorvel.log", old)
        fill(self.path("filler"))
        out = self.console("ping 1")
        self.assertIn("pong 1\n", out)
        self.assertEqual(read(self.path("000quorvel.log")), old)
        self.assertTrue(os.path.isfile(self.path("quorvel.log")))

    def test_an_import_that_cannot_write_leaves_the_book(self):
        shutil.copy(engine.data_path("games.pgn"), self.path("games.pgn"))
        self.write("book.bin", b"")
        self.console("book import games.pgn")
        book = read(self.path("book.bin"))
        self.assertGreater(len(book), 100 << 10)
        fill(self.path("filler"))
        out = self.console("book import games.pgn")
        self.assertIn("_BookToDisk: Error writing new book, aborting procedure.\n", out)
        self.assertNotIn("Book successfully built.", out)
        self.assertEqual(read(self.path("book.bin")), book)
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith("tempbook")], [])


def main():
    if os.environ.get(NAMESPACE_MARK) is None and shutil.which("unshare") and subprocess.run(
            ["unshare", "--mount", "--propagation", "private", "true"], stderr=subprocess.DEVNULL).returncode == 0:
        os.environ[NAMESPACE_MARK] = "1"
        os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", sys.executable] + sys.argv)
    if not can_mount():
        print("skipped: no right to mount a tmpfs here")
        sys.exit(SKIP_CODE)
    engine.main()


if __name__ == "__main__":
    main()
