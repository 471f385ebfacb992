"""The multiprocessor build with helper threads: start-up, idle helpers and shutdown."""

import unittest

import engine
from engine import Engine, run

HELPER_GOODBYE = "HELPER THREAD: thread terminating."


@unittest.skipUnless(engine.flavour() == "mp", "only the multiprocessor build has helper threads")
class HelperThreads(unittest.TestCase):
    def test_four_cpus_start_and_quit(self):
        rc, out, err = run(["--cpus", "4", "--command", "quit"])
        self.assertEqual(rc, 0, err)
        lines = out.splitlines()
        self.assertIn("    Multiprocessor enabled; 4 searcher threads", lines)
        # Every helper leaves its idle loop and is waited for before the program ends.
        self.assertEqual(lines.count(HELPER_GOODBYE), 3)
        self.assertIn("MAIN THREAD: thread terminating.", lines)
        self.assertEqual(err, "")

    def test_idle_helpers_leave_on_quit_from_the_input(self):
        for cpus in ("2", "8"):
            eng = Engine(["--cpus", cpus])
            try:
                eng.send("ping 7")
                eng.expect_line("pong 7")
                self.assertEqual(eng.quit(), 0)
                self.assertEqual(eng.seen.count(HELPER_GOODBYE), int(cpus) - 1)
                self.assertEqual(eng.stderr(), "")
            finally:
                eng.cleanup()

    def test_one_cpu_has_no_helper(self):
        rc, out, _ = run(["--cpus", "1", "--command", "quit"])
        self.assertEqual(rc, 0)
        self.assertNotIn(HELPER_GOODBYE, out)


if __name__ == "__main__":
    engine.main()
