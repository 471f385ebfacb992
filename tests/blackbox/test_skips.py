"""A test file that leaves anything out for a missing tool must end as
skipped (or, in CI, failed), never as passed: run small test files through
engine.main and read their exit codes and the line they print."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

import engine

MODULE = textwrap.dedent("""\
    import unittest
    import engine

    class Cases(unittest.TestCase):
        def test_plain(self):
            self.assertTrue(True)

        @engine.needs({needed})
        def test_with_a_tool(self):
            self.assertTrue(True)

        def test_with_a_check(self):
            if engine.have({checked}):
                self.assertTrue(True)

    if __name__ == "__main__":
        engine.main()
    """)

ABSENT = "'quorvel-no-such-tool'"
PRESENT = "'sh'"


class SkipCodes(unittest.TestCase):
    def run_module(self, needed, checked, ci):
        with tempfile.TemporaryDirectory(prefix="quorvel-skips-") as folder:
            path = os.path.join(folder, "t.py")
            with open(path, "w") as f:
                f.write(MODULE.format(needed=needed, checked=checked))
            env = dict(os.environ, PYTHONPATH=engine.HERE)
            env.pop("CI", None)
            if ci:
                env["CI"] = "1"
            p = subprocess.run([sys.executable, path, engine.engine_path(), "sp"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
            return p.returncode, p.stdout.decode()

    def test_exit_codes(self):
        cases = [
            # needed, checked, CI set, exit code, tools named
            (PRESENT, PRESENT, False, 0, None),
            (ABSENT, PRESENT, False, engine.SKIP_CODE, "quorvel-no-such-tool"),
            (PRESENT, ABSENT, False, engine.SKIP_CODE, "quorvel-no-such-tool"),
            (ABSENT, ABSENT, False, engine.SKIP_CODE, "quorvel-no-such-tool"),
            (ABSENT, PRESENT, True, 1, "quorvel-no-such-tool"),
            (PRESENT, ABSENT, True, 1, "quorvel-no-such-tool"),
        ]
        for needed, checked, ci, code, named in cases:
            with self.subTest(needed=needed, checked=checked, ci=ci):
                rc, out = self.run_module(needed, checked, ci)
                self.assertEqual(rc, code, out)
                lines = [l for l in out.splitlines() if l.startswith(("SKIPPED, ", "FAILED, "))]
                if named is None:
                    self.assertEqual(lines, [], out)
                else:
                    word = "FAILED" if ci else "SKIPPED"
                    self.assertEqual(lines, ["%s, %s%s (%s)" % (word, engine.MISSING, named, engine.INSTALL_HINT)],
                                     out)


if __name__ == "__main__":
    engine.main()
