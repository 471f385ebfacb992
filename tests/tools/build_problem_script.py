#!/usr/bin/env python3
"""Turns tests/data/problems.epd into an engine script: for every problem a
"setboard", "id", "solution", a search limit and "go" line.

    python3 tests/tools/build_problem_script.py                 # problems.script, st 1
    python3 tests/tools/build_problem_script.py --st 5 -o out.script
    python3 tests/tools/build_problem_script.py --sd 4 --only hang mate2

Run from the repository root (paths are relative to this file otherwise)."""

import argparse
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.normpath(os.path.join(HERE, "..", "data"))

# The engine keeps at most four solution moves per problem.
MAX_SOLUTIONS = 4
EPD_LINE = re.compile(r'^(\S+ [wb] \S+ \S+) bm ([^;]+); id "([^"]+)";')


def read_problems(path=os.path.join(DATA, "problems.epd")):
    """(position, best moves, id) for every line of an EPD file whose best
    moves the engine can keep (a "bm" field may list several)."""
    problems = []
    with open(path) as f:
        for line in f:
            if not line.strip():
                continue
            m = EPD_LINE.match(line)
            if not m:
                raise ValueError("not a problem line: %r" % line)
            moves = m.group(2).split()
            if len(moves) <= MAX_SOLUTIONS:
                problems.append((m.group(1), moves, m.group(3)))
    return problems


def script_text(problems, limit):
    """The script: force mode first so that no side is the engine's, then
    each problem with its limit line ("st 1" or "sd 4")."""
    lines = ["force"]
    for position, moves, ident in problems:
        lines += ["setboard %s 0 1" % position, "id %s" % ident]
        lines += ["solution %s" % move for move in moves]
        lines += [limit, "go"]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    group = parser.add_mutually_exclusive_group()
    group.add_argument("--st", type=int, help="seconds per problem (default 1)")
    group.add_argument("--sd", type=int, help="depth per problem, in plies")
    parser.add_argument("--only", nargs="*", help="id prefixes to keep (mate2 mate3 tactic hang)")
    parser.add_argument("-o", "--output", default=os.path.join(DATA, "problems.script"))
    args = parser.parse_args()
    problems = read_problems()
    if args.only:
        problems = [p for p in problems if p[2].split(".")[0] in args.only]
    limit = "sd %d" % args.sd if args.sd else "st %d" % (args.st or 1)
    with open(args.output, "w") as f:
        f.write(script_text(problems, limit))


if __name__ == "__main__":
    main()
