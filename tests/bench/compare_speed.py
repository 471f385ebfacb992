#!/usr/bin/env python3
"""Side-by-side speed of an earlier commit and the working tree.

Both are built in Release from scratch (the commit from `git archive`, the
working tree as it stands, uncommitted changes included), then each program
runs "bench" and perft in turns: every round runs both sides, the order
swapping from round to round, each run in a fresh empty folder, so that a
change in the machine's load falls on both sides alike. The runs of both
sides must count the same nodes; the script prints the median speed of each
side and their ratio (new over old), and fails when any count differs.

  tests/bench/compare_speed.py BASE_COMMIT [--runs N] [--jobs J] [--sp-only]
                               [--skip-bench] [--skip-perft] [--work DIR]

  BASE_COMMIT  any commit name git knows (a hash, a tag, HEAD~3)
  --runs N     runs of each program per side and test (default 3)
  --jobs J     parallel build jobs (default 6)
  --sp-only    leave out quorvel_mp ("bench" with --cpus 1)
  --work DIR   keep both builds in DIR and reuse them on the next call
               (default: a temporary folder, removed at the end)

The tests: "bench" of quorvel_sp and of quorvel_mp --cpus 1 (nodes per
second as the engine reports it), "perft 6" from the start position and
"perft 5" of a busy middlegame position on quorvel_sp (the engine's own
perft time; the wall time of the whole run is shown beside it). A full run
takes about ten minutes at 1 M nodes per second; on a busy machine use more
runs, since the median then stands on more pairs.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
MIDDLEGAME = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"
RUN_TIMEOUT = 3600

BENCH_NODES = re.compile(r"^Searched (\d+) nodes in +([\d.]+) sec\.$", re.M)
BENCH_SPEED = re.compile(r"^BENCHMARK>> +([\d.]+) nodes/sec$", re.M)
PERFT_DEPTH = re.compile(r"^\d+\. \d+ nodes?, \d+ generates?\.$", re.M)
PERFT_TOTAL = re.compile(r"^(\d+) total nodes, \d+ total generates? in +([\d.]+) seconds\.$", re.M)


def log(text=""):
    print(text, flush=True)


def run(cmd, cwd=None):
    """Runs a build step; its output is shown only when it fails."""
    p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if p.returncode != 0:
        sys.stdout.write(p.stdout)
        raise SystemExit("failed: %s" % " ".join(cmd))
    return p.stdout


def export_commit(commit, dest):
    """The commit's tree in dest, from git archive; kept when dest already holds that commit."""
    full = run(["git", "-C", REPO, "rev-parse", "--verify", commit + "^{commit}"]).strip()
    stamp = os.path.join(dest, ".exported-commit")
    if os.path.exists(stamp) and open(stamp).read().strip() == full:
        return full
    shutil.rmtree(dest, ignore_errors=True)
    os.makedirs(dest)
    archive = subprocess.Popen(["git", "-C", REPO, "archive", "--format=tar", full], stdout=subprocess.PIPE)
    subprocess.run(["tar", "-x", "-C", dest], stdin=archive.stdout, check=True)
    if archive.wait() != 0:
        raise SystemExit("git archive %s failed" % full)
    with open(stamp, "w") as f:
        f.write(full + "\n")
    return full


def build(source, build_dir, jobs):
    """Both engines built as the README's commands build them (Release is the
    default); only the two programs, which the tests do not change. Returns the
    build folder."""
    run(["cmake", "-S", source, "-B", build_dir])
    start = time.monotonic()
    run(["cmake", "--build", build_dir, "-j", str(jobs), "--target", "quorvel_sp", "quorvel_mp"])
    log("  built %s in %.0f s" % (build_dir, time.monotonic() - start))
    return build_dir


def engine_run(engine, args, scratch):
    """The output of one engine run in a fresh empty folder, and its wall time."""
    cwd = tempfile.mkdtemp(prefix="run-", dir=scratch)
    try:
        start = time.monotonic()
        p = subprocess.run([engine, "--batch"] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                           timeout=RUN_TIMEOUT)
        wall = time.monotonic() - start
    finally:
        shutil.rmtree(cwd, ignore_errors=True)
    return p.stdout, wall


def bench(engine, args, scratch):
    """(node total as the signature of the search, nodes per second, wall seconds)."""
    out, wall = engine_run(engine, args + ["--command", "bench"], scratch)
    nodes, speed = BENCH_NODES.search(out), BENCH_SPEED.search(out)
    if not nodes or not speed:
        raise SystemExit("%s printed no bench result:\n%s" % (engine, out[-2000:]))
    return int(nodes.group(1)), float(speed.group(1)), wall


def perft(engine, setup, depth, scratch):
    """(every depth's count line as the signature, perft seconds, wall seconds)."""
    out, wall = engine_run(engine, ["--command", setup + "perft %d" % depth], scratch)
    total = PERFT_TOTAL.search(out)
    if not total:
        raise SystemExit("%s printed no perft result:\n%s" % (engine, out[-2000:]))
    return "\n".join(PERFT_DEPTH.findall(out)), float(total.group(2)), wall


# name, program, measure(engine, scratch), unit of the speed, whether a larger value is faster
def tests(sp_only, skip_bench, skip_perft):
    rows = []
    if not skip_bench:
        rows.append(("bench, quorvel_sp", "quorvel_sp", lambda e, s: bench(e, [], s), "nodes/s", True))
        if not sp_only:
            rows.append(("bench, quorvel_mp --cpus 1", "quorvel_mp",
                         lambda e, s: bench(e, ["--cpus", "1"], s), "nodes/s", True))
    if not skip_perft:
        rows.append(("perft 6, start position", "quorvel_sp", lambda e, s: perft(e, "", 6, s), "s", False))
        rows.append(("perft 5, middlegame", "quorvel_sp",
                     lambda e, s: perft(e, "setboard %s;" % MIDDLEGAME, 5, s), "s", False))
    return rows


def compare(name, program, measure, unit, larger_is_faster, builds, runs, scratch):
    """Runs both sides in turns; returns (old median, new median, speed ratio), or None when the counts differ."""
    log("== %s" % name)
    values = {"old": [], "new": []}
    walls = {"old": [], "new": []}
    signatures = set()
    for r in range(runs):
        order = ("old", "new") if r % 2 == 0 else ("new", "old")
        for side in order:
            signature, value, wall = measure(os.path.join(builds[side], program), scratch)
            signatures.add(signature)
            values[side].append(value)
            walls[side].append(wall)
            shown = signature if isinstance(signature, int) else signature.splitlines()[-1]
            log("  run %d %-3s %12.2f %-8s wall %7.2f s   %s" % (r + 1, side, value, unit, wall, shown))
    if len(signatures) != 1:
        log("  FAILED: the runs counted different nodes")
        return None
    old, new = statistics.median(values["old"]), statistics.median(values["new"])
    ratio = new / old if larger_is_faster else old / new
    log("  median old %.2f %s (wall %.2f s), new %.2f %s (wall %.2f s): new is %.3f times as fast" %
        (old, unit, statistics.median(walls["old"]), new, unit, statistics.median(walls["new"]), ratio))
    return old, new, ratio


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("base")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--sp-only", action="store_true")
    ap.add_argument("--skip-bench", action="store_true")
    ap.add_argument("--skip-perft", action="store_true")
    ap.add_argument("--work")
    a = ap.parse_args()
    if a.runs < 1:
        ap.error("--runs must be at least 1")

    work = os.path.abspath(a.work) if a.work else tempfile.mkdtemp(prefix="quorvel-compare-")
    os.makedirs(work, exist_ok=True)
    try:
        full = export_commit(a.base, os.path.join(work, "old-src"))
        head = run(["git", "-C", REPO, "describe", "--always", "--dirty"]).strip()
        log("old: %s   new: working tree at %s   runs: %d   load: %.1f" % (full[:12], head, a.runs, os.getloadavg()[0]))
        log("middlegame: %s" % MIDDLEGAME)
        builds = {
            "old": build(os.path.join(work, "old-src"), os.path.join(work, "old-build"), a.jobs),
            "new": build(REPO, os.path.join(work, "new-build"), a.jobs),
        }
        scratch = os.path.join(work, "scratch")
        os.makedirs(scratch, exist_ok=True)
        results = []
        for row in tests(a.sp_only, a.skip_bench, a.skip_perft):
            results.append((row[0], compare(*row, builds, a.runs, scratch)))
        log()
        log("== summary (load now %.1f)" % os.getloadavg()[0])
        failed = False
        for name, result in results:
            if result is None:
                failed = True
                log("  %-28s node counts differ" % name)
            else:
                log("  %-28s %.3f times as fast" % (name, result[2]))
        return 1 if failed else 0
    finally:
        if not a.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
