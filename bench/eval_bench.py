#!/usr/bin/env python3
"""`trisolo-tools eval` against the eval of an earlier commit, run side by side.

Usage: eval_bench.py [BUILD_DIR] [--baseline-rev REV] [--repeat R] [--games G]

The baseline is commit f21ba0b by default, the last one whose eval played the minimax player
with a fresh search of the whole tree below every move (and judged each reached position with
fresh searches too); since then that player's moves are read from the game solved once. The
script builds trisolo-tools at REV once, under the build folder (BUILD_DIR/baseline-REV/, from
`git archive`, reused on later runs; see baseline.py), then makes two tables with the current
build, from empty, with fixed seeds:
  - sarsa: the session of docs/tools.md, `trisolo 5 t.dat 20000` (SARSA against the random
    player), a table that loses from both seats;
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
import statistics
import subprocess
import sys
import tempfile
import time

import baseline

BASELINE = "f21ba0b"
SEED = "2026"


def fail(message):
    sys.exit("eval_bench.py: " + message)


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
    build = os.path.abspath(args.build)
    current = os.path.join(build, "trisolo-tools")
    for program in (current, os.path.join(build, "trisolo")):
        if not os.access(program, os.X_OK):
            fail("no program at %s: build first" % program)

    with tempfile.TemporaryDirectory() as folder:
        (old,), short = baseline.build(args.baseline_rev, build, programs=("trisolo-tools",))
        print("eval, %d games from each seat: current build against %s (%s)"
              % (args.games, short, os.path.relpath(old)), flush=True)
        tables = make_tables(build, folder)
        print("  %-10s %12s %12s %8s  %s" % ("table", "current s", short + " s", "ratio",
                                              "same verdict"))
        for name, table in tables.items():
            times = {current: [], old: []}
            outs = {}
            for _ in range(args.repeat):
                for program in (current, old):
                    wall, out = timed_eval(program, table, args.games)
                    times[program].append(wall)
                    outs[program] = out
            now, then = (statistics.median(times[p]) for p in (current, old))
            same = verdict(outs[current]) == verdict(outs[old])
            print("  %-10s %12.3f %12.3f %7.1fx  %s" % (name, now, then, then / now,
                                                        "yes" if same else "NO"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
