"""Start-up, command line, log rotation, the help listing and input splitting."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import engine
from engine import START, Engine, drop_input_notices, drop_status_lines, run

BANNER_FIRST = re.compile(r"Quorvel 1\.00 \(built on \w{3} [ \d]\d \d{4} \d\d:\d\d:\d\d\):")


def banner_lines(threads=1):
    if engine.flavour() == "mp":
        cpu = "    Multiprocessor enabled; %u searcher thread%s" % (threads, "" if threads < 2 else "s")
    else:
        cpu = "    Single processor version"
    return [cpu, "    Performance counters", "    QCheckPlies: 1", "    FutilityBase: 25", "    IID R-factor: 2 ply"]


class StartUp(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quorvel-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_quit_prints_banner_and_logs_it(self):
        rc, out, _ = run(["--command", "quit"], cwd=self.dir)
        self.assertEqual(rc, 0)
        lines = out.splitlines()
        self.assertEqual(lines[0], "Setting up, please wait...")
        self.assertRegex(lines[1], BANNER_FIRST)
        self.assertEqual(lines[3], "Revision 314")
        self.assertTrue(lines[5].startswith("    Make profile used: "))
        self.assertEqual(lines[6:11], banner_lines())
        self.assertEqual(lines[-1], "MAIN THREAD: thread terminating.")
        with open(os.path.join(self.dir, "quorvel.log"), encoding="utf-8", newline="") as f:
            log = f.read()
        self.assertEqual(log, out[len("Setting up, please wait...\n"):])

    def test_log_rotation_over_three_runs(self):
        for n in (1, 2, 3):
            eng = Engine(cwd=self.dir)
            eng.send("ping %d" % n)
            eng.expect_line("pong %d" % n)
            self.assertEqual(eng.quit(), 0)
            eng.cleanup()
        expected = {"001quorvel.log": "pong 1", "000quorvel.log": "pong 2", "quorvel.log": "pong 3"}
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(expected))
        for name, pong in expected.items():
            with open(os.path.join(self.dir, name), encoding="utf-8") as f:
                log = f.read().splitlines()
            self.assertIn(pong, log, name)
            self.assertEqual([l for l in log if l.startswith("pong")], [pong], name)

    def test_existing_first_backup_moves_up(self):
        with open(os.path.join(self.dir, "000quorvel.log"), "w") as f:
            f.write("oldest\n")
        with open(os.path.join(self.dir, "quorvel.log"), "w") as f:
            f.write("previous\n")
        run(["--command", "quit"], cwd=self.dir)
        with open(os.path.join(self.dir, "001quorvel.log")) as f:
            self.assertEqual(f.read(), "oldest\n")
        with open(os.path.join(self.dir, "000quorvel.log")) as f:
            self.assertEqual(f.read(), "previous\n")

    @unittest.skipUnless(os.path.isdir("/proc/self"), "no /proc to stand for a folder where nothing can be created")
    def test_log_that_cannot_be_created_panics(self):
        rc, out, err = run(["--command", "quit"], cwd="/proc")
        self.assertEqual(rc, 255)
        self.assertRegex(err, r"^BeginLogging: creating quorvel\.log failed, error=\d+\.\n")
        self.assertRegex(err, r"Quorvel PANIC 0x9 \(\(nil\), 0x[0-9a-f]+, 0x[0-9a-f]+, \(nil\)\)\nLocation: main at line \d+\n\n")
        self.assertIn("-" * 64 + "\n", err)
        self.assertRegex(out, BANNER_FIRST)


class CommandLine(unittest.TestCase):
    def test_help_prints_usage_and_fails(self):
        rc, out, _ = run(["--help"])
        self.assertEqual(rc, 255)
        prog = engine.engine_path()
        self.assertIn("Usage: %s [--batch][--command][--hash arg][--egtbpath arg][--cpus arg]\n\n" % prog, out)
        self.assertIn("    --batch    : operate the engine without an input thread\n", out)
        self.assertIn("    --egtbpath : supplies the egtb path to engine (requires arg)\n\nExample: %s --hash 256m --cpus 2\n\n" % prog, out)

    def test_unknown_argument_is_reported_and_skipped(self):
        rc, out, _ = run(["--frobnicate", "--command", "quit"])
        self.assertEqual(rc, 0)
        self.assertIn('Error (unknown argument): "--frobnicate"; try --help\n', out)

    def test_option_without_value_is_unknown(self):
        rc, out, _ = run(["--command"], stdin_text="quit\n")
        self.assertEqual(rc, 0)
        self.assertIn('Error (unknown argument): "--command"; try --help\n', out)

    def test_cpus(self):
        if engine.flavour() == "mp":
            online = os.sysconf("SC_NPROCESSORS_ONLN")
            for value, threads in (("64", 64), ("3", 3), ("1", 1), ("2", 2)):
                rc, out, _ = run(["--cpus", value, "--command", "quit"])
                self.assertEqual(rc, 0)
                self.assertIn(banner_lines(min(threads, online))[0] + "\n", out, value)
                # More threads than processors would only take turns on them: one line says so.
                notice = "--cpus %s: %d processors online, so %d searcher threads\n" % (value, online, online)
                self.assertEqual(out.count(notice), 1 if threads > online else 0, value)
                self.assertNotIn("Error", out, value)
            # A refused count says so in one line and keeps the default of one thread.
            for value in ("0", "-1", "abc", "65", "", "4x", "99999999999999999999"):
                rc, out, _ = run(["--cpus", value, "--command", "quit"])
                self.assertEqual(rc, 0)
                self.assertEqual([l for l in out.splitlines() if l.startswith("Error")],
                                 ['Error (cpu count not 1 to 64): "%s"' % value], value)
                self.assertIn(banner_lines(1)[0] + "\n", out, value)
            # A refused count leaves the one given before it.
            rc, out, _ = run(["--cpus", "2", "--cpus", "0", "--command", "quit"])
            self.assertIn(banner_lines(min(2, online))[0] + "\n", out)
            rc, out, _ = run(["--command", "quit", "--cpus"])
            self.assertIn('Error (unknown argument): "--cpus"; try --help\n', out)
            self.assertIn(banner_lines(1)[0] + "\n", out)
        else:
            rc, out, _ = run(["--cpus", "4", "--command", "quit"])
            self.assertEqual(rc, 0)
            self.assertIn('Error (unknown argument): "--cpus"; try --help\n', out)
            self.assertIn('Error (unknown argument): "4"; try --help\n', out)
            self.assertIn("    Single processor version\n", out)

    def test_refused_hash_sizes_keep_the_default_table(self):
        # Each refused size gets one error line and the table keeps its default size.
        memory = os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGESIZE")
        above_memory = "%dg" % (memory // (1 << 30) + 1)
        for value, error in (("abc", "unrecognized size"), ("", "unrecognized size"), ("100x", "unrecognized size"),
                             ("-5", "unrecognized size"), (above_memory, "size too large"),
                             ("17179869184m", "size too large"), ("99999999999999999999", "size too large")):
            rc, out, _ = run(["--hash", value], stdin_text="dump sizes\n")
            self.assertEqual(rc, 0, value)
            self.assertEqual([l for l in out.splitlines() if l.startswith("Error")],
                             ['Error (%s): "%s"' % (error, value)], value)
            self.assertIn("Current main hash table size . . . . . . 1048576 bytes (~1 Mb)\n", out, value)
        for value, line in (("none", "0 bytes (~0 Mb)"), ("NO", "0 bytes (~0 Mb)"), ("4m", "4194304 bytes (~4 Mb)")):
            rc, out, _ = run(["--hash", value], stdin_text="dump sizes\n")
            self.assertNotIn("Error", out, value)
            self.assertIn("Current main hash table size . . . . . . %s\n" % line, out, value)

    def test_options_are_case_insensitive(self):
        rc, out, _ = run(["--COMMAND", "ping 3"], stdin_text="")
        self.assertIn("pong 3\n", out)

    def test_long_command_is_cut_to_253_characters(self):
        text = "ping " + "x" * 295
        rc, out, _ = run(["--command", text], stdin_text="")
        self.assertEqual(rc, 0)
        self.assertIn('INPUT SYSTEM INIT: Pushing "%s\r\n"\n' % text[:253], out)
        self.assertIn("pong %s\n" % text[5:253], out)

    def test_batch_mode(self):
        rc, out, _ = run(["--batch"])
        self.assertEqual(rc, 255)
        self.assertIn("Batch mode specified with no initial command?!\n", out)
        rc, out, _ = run(["--batch", "--command", "ping 4"])
        self.assertEqual(rc, 255)
        out = drop_status_lines(out)
        self.assertIn("pong 4\nExhausted input in batch mode, exiting...\n", out)


class Input(unittest.TestCase):
    def test_semicolons_comments_and_blank_parts(self):
        rc, out, _ = run(["--batch", "--command", "ping 1;;ping 2;# ping 3;// ping 4;   ;ping 5;"])
        pongs = [l for l in out.splitlines() if l.startswith("pong")]
        self.assertEqual(pongs, ["pong 1", "pong 2", "pong 5"])

    def test_quit_anywhere_in_the_command_text_runs_nothing(self):
        for text in ("ping 1;quit;ping 2", "ping 1;  QUIT", "ping 1;quitting"):
            rc, out, _ = run(["--command", text])
            self.assertEqual(rc, 0, text)
            self.assertNotIn("pong", out, text)
            self.assertIn("MAIN THREAD: thread terminating.\n", out)

    def test_end_of_input_runs_queued_lines_then_exits(self):
        rc, out, _ = run([], stdin_text="".join("ping %d\n" % i for i in range(50)))
        self.assertEqual(rc, 0)
        self.assertEqual([l for l in out.splitlines() if l.startswith("pong")], ["pong %d" % i for i in range(50)])
        self.assertIn("INPUT THREAD: got end-of-file on stdin, exiting.\n", out)
        self.assertTrue(out.endswith("MAIN THREAD: thread terminating.\n"))

    def test_end_of_input_stops_every_search_as_quit_does(self):
        # (input, what must come out): searches without a limit, a line queued
        # behind one, and a count of any depth all end, and the program exits 0.
        table = [
            ("xboard\nnew\ngo\n", [r"move \S+"]),
            ("new\npost\ngo\nping 1\n", [r"pong 1", r"move \S+"]),
            ("xboard\nnew\ne2e4\n", [r"move \S+"]),
            ("perft 40\n", [r"3\. 8902 nodes, 443 generates\."]),
        ]
        for text, wanted in table:
            rc, out, _ = run([], stdin_text=text, timeout=60)
            self.assertEqual(rc, 0, text)
            lines = drop_status_lines(out).splitlines()
            at = 0
            for pattern in wanted:
                found = [i for i, l in enumerate(lines) if i >= at and re.fullmatch(pattern, l)]
                self.assertTrue(found, (text, pattern, lines[-20:]))
                at = found[0] + 1
            self.assertEqual(lines[-1], "MAIN THREAD: thread terminating.", text)

    def test_quit_stops_a_deep_perft(self):
        eng = Engine(status_lines=False)
        try:
            eng.send("perft 40")
            eng.expect(r"4\. 197281 nodes, \d+ generates\.", 60)
            eng.send("quit")
            self.assertEqual(eng.wait(60), 0)
            # Depth 7 would take minutes; its count cut short is not printed.
            self.assertFalse([l for l in eng.seen if re.match(r"[7-9]\. |\d\d\. ", l)], eng.seen[-10:])
        finally:
            eng.cleanup()

    def test_a_read_error_that_stays_ends_the_input(self):
        # Standard input is a directory: every read fails. A few retries, then as at the end of input.
        d = tempfile.mkdtemp(prefix="quorvel-")
        self.addCleanup(shutil.rmtree, d, True)
        fd = os.open(d, os.O_RDONLY)
        try:
            p = subprocess.run([engine.engine_path()], cwd=d, stdin=fd, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=60)
        finally:
            os.close(fd)
        out = p.stdout.decode("utf-8", "replace")
        self.assertEqual(p.returncode, 0)
        self.assertEqual(out.count("INPUT THREAD SAW: null from fgets! (ferror=1, feof=0)\n"), 10, out[-2000:])
        self.assertEqual(out.count("INPUT THREAD: got file error on stdin, trying to continue.\n"), 9)
        self.assertIn("INPUT THREAD: 10 read errors in a row on stdin, taken as end-of-file.\n"
                      "MAIN THREAD: thread terminating.\n", out)

    def test_crlf_lines(self):
        rc, out, _ = run(["--command", "ping 7"], stdin_text="ping 8\r\nping  9 \r\n")
        self.assertIn("pong 7\n", out)
        self.assertIn("pong 8\n", out)
        self.assertIn("pong 9\n", out)

    def test_a_line_longer_than_the_buffer_is_refused_whole(self):
        # (line, its answer): 255 characters besides the line end fit; nothing of a longer line runs.
        fen = "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1"
        table = [
            ("ping " + "y" * 250 + "\n", "pong " + "y" * 250),
            ("ping " + "y" * 250 + "\r\n", "pong " + "y" * 250),
            ("ping " + "y" * 251 + "\n", "Error (line too long: 256 characters, at most 255)"),
            ("ping " + "y" * 295 + "\r\n", "Error (line too long: 300 characters, at most 255)"),
            # Cut into pieces, the rest of this line would set up the position.
            ("name " + "n" * 250 + fen + "\n", "Error (line too long: %d characters, at most 255)" % (255 + len(fen))),
            ("ping " + "y" * 251, "Error (line too long: 256 characters, at most 255)"),
        ]
        for line, answer in table:
            rc, out, _ = run([], stdin_text="ping 1\n" + line + ("\n" if not line.endswith("\n") else "") +
                             "setboard\nping 2\n")
            out = drop_status_lines(drop_input_notices(out))
            self.assertEqual(rc, 0, line)
            start = out.index("pong 1\n") + len("pong 1\n")
            self.assertEqual(out[start:out.index("pong 2\n")],
                             answer + "\nCurrent board FEN is: " + START.replace(" 1", " 0") + "\n", line)

    def test_percent_is_printed_unchanged(self):
        rc, out, _ = run([], stdin_text="ping %s%d%n\n")
        self.assertIn("pong %s%d%n\n", out)

    def test_long_message_is_cut(self):
        rc, out, _ = run([], stdin_text="xyz " + "a" * 250 + "\n")
        self.assertIn('Unknown/illegal move/command: "xyz %s"\n' % ("a" * 250), out)


class Commands(unittest.TestCase):
    def test_help_listing(self):
        eng = Engine(status_lines=False)
        try:
            eng.send("help")
            eng.expect_line("xboard/WinBoard protocol support commands:")
            eng.expect_line("------------------------------------------")
            protocol = []
            while True:
                line = eng.next_line()
                if line == "":
                    break
                protocol.append(line)
            eng.expect_line("Internal engine commands:")
            eng.expect_line("-------------------------")
            internal = []
            eng.send("ping end")
            while True:
                line = eng.next_line()
                if line == "pong end":
                    break
                internal.append(line)
            names = [l.split(":")[0].strip() for l in protocol]
            self.assertEqual(len(protocol), 26)
            self.assertEqual(names, ["?", ".", "analyze", "black", "easy", "exit", "force", "go", "hard", "hint",
                                     "level", "new", "nopost", "otim", "playother", "post", "rating", "remove",
                                     "result", "sd", "setboard", "st", "time", "undo", "variant", "white"])
            self.assertEqual(len(internal), 19)
            self.assertEqual([l.split(":")[0].strip() for l in internal],
                             ["avoid", "bench", "book", "computer", "dump", "draw", "eval", "help", "id", "name",
                              "perft", "quit", "rated", "script", "set", "solution", "test", "unrated", "version"])
            self.assertEqual(protocol[0], "?            : Stop thinking and move immediately")
            self.assertEqual(internal[-1], "version      : Display current version number and build options")
            eng.send("help SD")
            eng.expect_line("sd           : Set engine maximum search depth")
            eng.send("help ping")
            eng.send("ping 2")
            eng.expect_line("pong 2")
            self.assertEqual(eng.skipped, [])
        finally:
            eng.quit()
            eng.cleanup()

    def test_protocol_answers(self):
        eng = Engine()
        try:
            eng.send("xboard")
            eng.send("protover 2")
            eng.expect_line('feature sigint=0 sigterm=0 myname="quorvel 1.00" ping=1 setboard=1 playother=1 '
                            'colors=0 time=1 analyze=0 pause=0 reuse=1 done=1')
            eng.send("ping")
            eng.send("ping 7")
            eng.expect_line("pong 7")
            eng.send("NE")
            eng.expect_line('Unknown/illegal move/command: "NE"')
            eng.send("hint")
            eng.expect_line("Error (not implemented): hint")
            eng.send("variant suicide")
            eng.expect_line("Error (not implemented): variant")
            eng.expect_line("tellics abort")
            eng.send("edit")
            eng.expect_line("Error (obsolete command): edit")
            eng.send("computer")
            eng.expect_line("tellics +alias whisper kib")
            eng.send("random")
            eng.expect(r"\d+")
        finally:
            eng.quit()
            eng.cleanup()

    def test_clock_commands(self):
        script = ["time 999", "time", "otim 99", "otim", "st 7", "st", "level 40 5 0", "time",
                  "level 0 2 12", "st", "level 40 120 0", "level 40 0:30 0", "level 1 2", "sd", "sd 0", "sd 64",
                  "sd -1", "sd 63", "sd", "ping done"]
        rc, out, _ = run([], stdin_text="\n".join(script) + "\n")
        out = drop_status_lines(drop_input_notices(out))
        start = out.index("My clock stands")
        self.assertEqual(out[start:out.index("pong done")],
                         "My clock stands at 9 sec remaining.\n"
                         "The clock and move timer are disabled.\n"
                         "My opponent's clock stands at 0 sec remaining.\n"
                         "The clock and move timer are disabled.\n"
                         "My clock stands at 9 sec remaining.\n"
                         "The move timer is fixed, 7 sec / move.\n"
                         "etime = 5 (clock 300 and inc 0)\nbullet game\n"
                         "My clock stands at 300 sec remaining.\n"
                         "The move timer is normal, 40 moves / time period.\n"
                         "etime = 10 (clock 120 and inc 12)\nblitz game\n"
                         "My clock stands at 120 sec remaining.\n"
                         "The move timer is increment, additional 12 sec / move.\n"
                         "etime = 120 (clock 7200 and inc 0)\nstandard game\n"
                         # A base of minutes:seconds.
                         "etime = 0 (clock 30 and inc 0)\nbullet game\n"
                         "Error (syntax): level\n"
                         "Current maximum depth limit is 63 ply.\nThe largest depth the engine can search to is 64 ply.\n"
                         "Error (illegal depth): 0\n"
                         "Error (my max depth is 63): 64\n"
                         "Error (my max depth is 63): 4294967295\n"
                         "Current maximum depth limit is 63 ply.\nThe largest depth the engine can search to is 64 ply.\n")


if __name__ == "__main__":
    engine.main()
