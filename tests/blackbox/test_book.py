"""The "book" command from the console: building a book from PGN files in the
working directory, merging a second file, the book's moves in the current
position, tournament mode, the book's name, and damaged book files."""

import os
import re
import shutil
import struct
import tempfile
import unittest

import engine
from engine import drop_input_notices, run

RECORD = struct.Struct("<QQIIIII")  # signature, signature after, move, wins, draws, losses, flags
assert RECORD.size == 36

LIST_LINE = re.compile(r"(\d\d)\. (\S+)\s+\[\+(\d+) =(\d+) -(\d+)\] \"(.*)\" @ +([\d.]+)")


def read_book(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) % RECORD.size:
        raise AssertionError("%s: %d bytes is no whole number of records" % (path, len(data)))
    return [RECORD.unpack_from(data, i) for i in range(0, len(data), RECORD.size)]


def write_book(path, records):
    with open(path, "wb") as f:
        for r in records:
            f.write(RECORD.pack(*r))


def key(r):
    return (r[0], r[2])


class BookDir(unittest.TestCase):
    """Each test works in a fresh directory holding copies of the test games."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quorvel-book-")
        for name in ("book_a.pgn", "book_b.pgn", "games.pgn"):
            shutil.copy(engine.data_path(name), os.path.join(self.dir, name))

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def engine(self, *lines, cwd=None):
        """Runs the lines at the console; returns standard output without the
        import's progress lines (they end in a carriage return)."""
        rc, out, err = run([], cwd=cwd or self.dir, stdin_text="".join(l + "\n" for l in lines), timeout=300)
        self.assertEqual(rc, 0, err)
        return "\n".join(re.sub(r".*\r", "", l) for l in drop_input_notices(out).split("\n")), err

    def path(self, name, cwd=None):
        return os.path.join(cwd or self.dir, name)

    def listed_moves(self, out):
        return {m.group(2): tuple(int(m.group(i)) for i in (3, 4, 5)) for m in LIST_LINE.finditer(out)}


class Import(BookDir):
    def test_a_new_book_is_sorted_and_drops_pairs_of_one_game(self):
        out, _ = self.engine("book import book_a.pgn")
        self.assertIn("The opening book book.bin does not exists, creating new book\n", out)
        for line in ("Stage 1: reading and parsing PGN", "Stage 2: Compacting the book.",
                     "Stage 3: Sorting the book.", "Merging book lines and writing to disk...",
                     "Book successfully built."):
            self.assertIn(line + "\n", out)
        book = read_book(self.path("book.bin"))
        self.assertGreater(len(book), 0)
        self.assertEqual([key(r) for r in book], sorted(key(r) for r in book))
        for r in book:
            self.assertGreaterEqual(r[3] + r[4] + r[5], 2, r)
            self.assertEqual(r[6], 0)
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith("tempbook")], [])
        self.assertEqual(os.stat(self.path("book.bin")).st_mode & 0o777, 0o644)
        # The log repeats the messages but not the progress lines.
        with open(self.path("quorvel.log"), encoding="utf-8", errors="replace") as f:
            log = f.read()
        self.assertIn("Stage 1: reading and parsing PGN", log)
        self.assertNotIn("% done)", log)

    def test_the_start_position_lists_the_first_moves_of_the_counted_games(self):
        out, _ = self.engine("book dump moves", "book import book_a.pgn", "new", "book dump moves")
        self.assertIn('BookFindSig: Opening book "book.bin" is empty.\n', out)
        self.assertIn("The opening book book.bin already exists, importing new lines\n", out)
        self.assertEqual(self.listed_moves(out), {"e4": (2, 2, 2), "d4": (1, 0, 0), "f3": (0, 0, 1)})
        shares = [float(m.group(7)) for m in LIST_LINE.finditer(out)]
        self.assertAlmostEqual(sum(shares), 100.0, places=1)
        self.assertIn(" Total weight was 4.\n", out)

    def test_a_second_file_merges_into_the_first(self):
        books = {}
        for name, files in (("a", ["book_a.pgn"]), ("b", ["book_b.pgn"]), ("ab", ["book_a.pgn", "book_b.pgn"])):
            d = os.path.join(self.dir, name)
            os.mkdir(d)
            # An empty book first, so that every counted pair is kept.
            open(os.path.join(d, "book.bin"), "wb").close()
            self.engine(*["book import ../" + f for f in files], cwd=d)
            books[name] = read_book(os.path.join(d, "book.bin"))
        merged = {}
        for r in books["a"] + books["b"]:
            if key(r) in merged:
                m = merged[key(r)]
                merged[key(r)] = (m[0], m[1], m[2], m[3] + r[3], m[4] + r[4], m[5] + r[5], m[6] | r[6])
            else:
                merged[key(r)] = r
        self.assertEqual(books["ab"], [merged[k] for k in sorted(merged)])
        self.assertLess(len(books["ab"]), len(books["a"]) + len(books["b"]), "some pairs were merged")

    def test_games_that_do_not_replay_are_skipped_and_the_rest_counted(self):
        out, _ = self.engine("book import games.pgn", "book import book_b.pgn")
        self.assertIn('Error in PGN(?)  Can\'t play move "Ke3"\n', out)
        self.assertEqual(out.count("Book successfully built.\n"), 2)
        book = read_book(self.path("book.bin"))
        self.assertEqual([key(r) for r in book], sorted(key(r) for r in book))

    def test_disambiguated_moves_checks_and_mates_are_read_to_the_end_of_every_game(self):
        shutil.copy(engine.data_path("san_games.pgn"), self.path("san_games.pgn"))
        # An empty book first, so that every counted pair is kept.
        open(self.path("book.bin"), "wb").close()
        out, _ = self.engine("book import san_games.pgn", "dump moves")
        self.assertNotIn("Error in PGN", out)
        self.assertIn("Book successfully built.\n", out)
        # chess.js's replay of each game: its half-moves and its moves as chess.js writes them.
        with open(engine.data_path("san_games.txt")) as f:
            games = [line.rstrip("\n").split("|") for line in f if line.strip()]
        book = read_book(self.path("book.bin"))
        self.assertEqual(sum(r[3] + r[4] + r[5] for r in book), sum(int(g[0]) for g in games))
        # The game left in the official list is the last one, each move with its mark.
        sans = games[-1][3].split()
        listing = "".join("%2d.\t%s\t" % (i // 2 + 1, san) if i % 2 == 0 else san + "\n" for i, san in enumerate(sans))
        self.assertIn("\twhite\tblack\n\t-----\t-----\n" + listing + "\n", out)

    def test_comments_wrapped_over_line_breaks_leave_every_pair_in_the_book(self):
        # The game twice, its clock comments laid out by pgn-extract so that lines start with "[%clk".
        shutil.copy(engine.data_path("clock_games.pgn"), self.path("clock_games.pgn"))
        out, _ = self.engine("book import clock_games.pgn", "dump moves")
        self.assertNotIn("Error in PGN", out)
        self.assertIn("The opening book book.bin does not exists, creating new book\n", out)
        self.assertIn("Book successfully built.\n", out)
        with open(engine.data_path("clock_games.txt")) as f:
            games = [line.rstrip("\n").split("|") for line in f if line.strip()]
        self.assertEqual(len(games), 2)
        sans = games[0][3].split()
        # A new book keeps the pairs seen in two games: here every pair of the game, each drawn twice.
        book = read_book(self.path("book.bin"))
        self.assertEqual(len(book), len(sans))
        self.assertEqual([(r[3], r[4], r[5]) for r in book], [(0, 2, 0)] * len(sans))
        listing = "".join("%2d.\t%s\t" % (i // 2 + 1, san) if i % 2 == 0 else san + "\n" for i, san in enumerate(sans))
        self.assertIn("\twhite\tblack\n\t-----\t-----\n" + listing + "\n", out)

    def test_bad_file_names_are_refused(self):
        open(self.path("games.txt"), "w").close()
        out, _ = self.engine("book import missing.pgn", "book import games.txt", "book import")
        self.assertIn("Error (file doesn't exist): missing.pgn\n", out)
        self.assertIn("Error (unknown filetype): games.txt\n", out)
        self.assertIn("Usage: book import <required-filename>\n", out)
        self.assertFalse(os.path.exists(self.path("book.bin")))

    def test_the_book_name_says_which_file_is_built(self):
        out, _ = self.engine("book name other.bin", "book import book_a.pgn")
        self.assertIn('Opening book name set to "other.bin"\n', out)
        self.assertTrue(os.path.exists(self.path("other.bin")))
        self.assertFalse(os.path.exists(self.path("book.bin")))


class Console(BookDir):
    def test_help_and_tournament_mode(self):
        out, _ = self.engine("book", "book tourn", "book tourn true", "book tourn", "book tourn false",
                             "book tourn maybe", "book edit")
        self.assertIn("Available opening book commands:\n", out)
        self.assertIn("    book hackhack      : read PGN files looking for mate\n", out)
        for line in ("Tournament mode is currently FALSE.", "Tournament mode set to TRUE.",
                     "Tournament mode is currently TRUE.", "Tournament mode set to FALSE.",
                     "Usage: book tournamentmode [<true | false>]"):
            self.assertIn(line + "\n", out)

    def test_learning_dump_and_mate_scan(self):
        out, _ = self.engine("book dump learning", "book hackhack book_a.pgn")
        self.assertIn("Learned data on 0 openings:\n", out)
        self.assertEqual(os.path.getsize(self.path("bklearn.bin")), 0)
        self.assertEqual(out.count("King safeties: W="), 2)

    def test_damaged_books_give_an_error_line(self):
        open(self.path("book.bin"), "wb").close()
        self.engine("book import book_a.pgn")
        good = read_book(self.path("book.bin"))
        cases = {
            "reversed.bin": (list(reversed(good)), "BookFindSig: Book signatures out-of-order near entry"),
            "short.bin": (None, "_BookCount: Size is"),
            "garbage.bin": ([(r[0], r[1], 0x0003FF88, r[3], r[4], r[5], r[6]) for r in good],
                            "which is not legal here."),
        }
        lines = []
        for name, (records, _) in cases.items():
            if records is None:
                with open(self.path(name), "wb") as f:
                    f.write(open(self.path("book.bin"), "rb").read()[:-5])
            else:
                write_book(self.path(name), records)
            lines += ["book name " + name, "book dump moves"]
        out, _ = self.engine(*lines)
        for name, (_, expected) in cases.items():
            self.assertIn(expected, out, name)


if __name__ == "__main__":
    engine.main()
