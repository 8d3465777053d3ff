#!/usr/bin/env python3
"""`trisolo-tools eval` against the eval of an earlier commit, run side by side.

Usage: eval_bench.py [BUILD_DIR] [--baseline-rev REV] [--repeat R] [--games G]

The baseline is commit f21ba0b by default, the last one whose eval played the minimax player
with a fresh search of the whole tree below every move (and judged each reached position with
fresh searches too); since then that player's moves are read from the game solved once. The
script builds trisolo-tools at REV in a temporary git worktree and build folder, removed at the
end, then makes two tables with the current build, from empty, with fixed seeds:
  - sarsa: the README's session, `trisolo 5 t.dat 20000` (SARSA against the random player),
    a table that loses from both seats;
  - certified: `trisolo-tools train t.dat --seed 1`, a table certified unbeatable;
and times `eval TABLE G` (1000 games from each seat by default, as a person runs it) with both
builds, alternating run by run so that both see the same load on a shared machine, R runs
each (5 by default). It reports the median wall seconds and their ratio, and whether the two
builds agree on the exact verdict (they should: only the sampled games changed). The exit
status is 0 whatever the figures; it is not 0 only when something could not be built or run.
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

BASELINE = "f21ba0b"
SEED = "2026"


def fail(message):
    sys.exit("eval_bench.py: " + message)


def git(repo, *args):
    done = subprocess.run(["git", "-C", repo] + list(args), capture_output=True, text=True)
    if done.returncode != 0:
        fail("git %s: %s" % (" ".join(args), done.stderr.strip()))
    return done.stdout.strip()


def cores():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def build_baseline(repo, rev, into):
    """Builds trisolo-tools at rev in a temporary worktree, copies it to `into` and removes the
    worktree; returns the copy's path and the commit's short name."""
    commit = git(repo, "rev-parse", "--verify", rev + "^{commit}")
    short = git(repo, "rev-parse", "--short", commit)
    home = tempfile.mkdtemp(prefix="eval-bench-")
    src, out = os.path.join(home, "src"), os.path.join(home, "build")
    git(repo, "worktree", "add", "--detach", src, commit)
    try:
        log = os.path.join(home, "build.log")
        with open(log, "w") as f:
            for step in (["cmake", "-S", src, "-B", out, "-DCMAKE_BUILD_TYPE=Release",
                          "-DTRISOLO_TESTS=OFF", "-DTRISOLO_BENCH=OFF"],
                         ["cmake", "--build", out, "--target", "trisolo-tools", "-j",
                          str(cores())]):
                if subprocess.call(step, stdout=f, stderr=subprocess.STDOUT) != 0:
                    with open(log) as shown:
                        sys.stderr.write(shown.read()[-4000:])
                    fail("building %s failed" % short)
        program = os.path.join(into, "trisolo-tools-" + short)
        shutil.copy2(os.path.join(out, "trisolo-tools"), program)
    finally:
        subprocess.run(["git", "-C", repo, "worktree", "remove", "--force", src],
                       capture_output=True)
        subprocess.run(["git", "-C", repo, "worktree", "prune"], capture_output=True)
        shutil.rmtree(home, ignore_errors=True)
    return program, short


def checked(argv, cwd, env):
    p = subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, capture_output=True)
    if p.returncode not in (0, 3):
        fail("%s exited with status %d: %s" % (" ".join(argv), p.returncode,
                                               p.stderr.decode("latin-1")[-300:]))
    return p


def make_tables(build, folder):
    env = dict(os.environ, TRISOLO_SEED=SEED)
    tables = {}
    for name, argv in [("sarsa", [os.path.join(build, "trisolo"), "5", "t.dat", "20000"]),
                       ("certified", [os.path.join(build, "trisolo-tools"), "train", "t.dat",
                                      "--seed", "1"])]:
        d = os.path.join(folder, name)
        os.mkdir(d)
        checked(argv, d, env)
        tables[name] = os.path.join(d, "t.dat")
    return tables


def timed_eval(tools, table, games):
    env = dict(os.environ, TRISOLO_SEED=SEED)
    start = time.perf_counter()
    p = checked([tools, "eval", table, str(games)], os.path.dirname(table), env)
    return time.perf_counter() - start, p.stdout.decode("latin-1")


def verdict(out):
    """The exact search's lines, which both builds must print alike."""
    return re.search(r"^exact search against every opponent:\n(?:  .*\n)+", out, re.M).group(0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--baseline-rev", default=BASELINE)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--games", type=int, default=1000)
    args = parser.parse_args()
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.abspath(args.build)
    current = os.path.join(build, "trisolo-tools")
    for program in (current, os.path.join(build, "trisolo")):
        if not os.access(program, os.X_OK):
            fail("no program at %s: build first" % program)

    with tempfile.TemporaryDirectory() as folder:
        print("eval, %d games from each seat: current build against %s (built in a temporary "
              "worktree)" % (args.games, args.baseline_rev), flush=True)
        baseline, short = build_baseline(repo, args.baseline_rev, folder)
        tables = make_tables(build, folder)
        print("  %-10s %12s %12s %8s  %s" % ("table", "current s", short + " s", "ratio",
                                              "same verdict"))
        for name, table in tables.items():
            times = {current: [], baseline: []}
            outs = {}
            for _ in range(args.repeat):
                for program in (current, baseline):
                    wall, out = timed_eval(program, table, args.games)
                    times[program].append(wall)
                    outs[program] = out
            now, then = (statistics.median(times[p]) for p in (current, baseline))
            same = verdict(outs[current]) == verdict(outs[baseline])
            print("  %-10s %12.3f %12.3f %7.1fx  %s" % (name, now, then, then / now,
                                                        "yes" if same else "NO"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
