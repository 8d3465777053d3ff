#!/usr/bin/env python3
"""Whole-run benchmarks of the training modes, standard output sent to /dev/null.

Usage: training_bench.py [PATH_TO_TRISOLO] [--games G] [--repeat R] [--baseline-rev REV]

Times modes 2, 5 and 6, and the thread scaling of mode 6: 8 workers x G games against 1 worker x
G games, run side by side in this one invocation; reports wall times, their ratio, the
throughput ratio (with no goal: more workers are expected to give less throughput, since they
wait on the table's one lock) and each run's peak resident memory. Every run starts from an
empty data file in a fresh folder. Then mode 6 on one worker against mode 5 (the search's cost
against the rest of a game), and both modes against those of the program built at REV (84e0de0
by default, the last whose minimax player walked the whole tree and made every draw; built once
under the program's folder, see baseline.py), the two builds alternating run by run; "none"
skips it.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

import baseline

TIME = "/usr/bin/time"  # GNU time, from Debian's package "time"


def timed(program, args, seed):
    """Runs the program once; returns (wall seconds, peak RSS in MiB).

    The peak is read by GNU time, whose own small process forks the program: a child forked
    from this interpreter would count the interpreter's pages in its peak."""
    with tempfile.TemporaryDirectory() as d:
        env = dict(os.environ, TRISOLO_SEED=str(seed))
        report = os.path.join(d, "rss.txt")
        start = time.monotonic()
        with open(os.devnull, "wb") as null:
            status = subprocess.call([TIME, "-f", "%M", "-o", report, program] +
                                     [str(a) for a in args], cwd=d, env=env,
                                     stdin=subprocess.DEVNULL, stdout=null, stderr=null)
        wall = time.monotonic() - start
        if status != 0:
            sys.exit("run failed: %s (status %d)" % (args, status))
        with open(report) as f:
            peak_kib = int(f.read().split()[-1])
        return wall, peak_kib / 1024.0


def best_of(program, args, repeat):
    runs = [timed(program, args, seed=100 + i) for i in range(repeat)]
    return min(r[0] for r in runs), max(r[1] for r in runs)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("program", nargs="?", default=os.path.join(here, "..", "build", "trisolo"))
    parser.add_argument("--games", type=int, default=2000, help="games per worker (G)")
    parser.add_argument("--repeat", type=int, default=3, help="runs of each, best time kept")
    parser.add_argument("--baseline-rev", default="84e0de0",
                        help="commit whose mode 6 to compare with, or none (default 84e0de0)")
    a = parser.parse_args()
    a.program = os.path.abspath(a.program)
    if not os.access(TIME, os.X_OK):
        sys.exit("training_bench.py needs GNU time: apt-get install time")
    g = a.games

    print("cores: %d" % os.cpu_count())
    print("%-44s %10s %12s %10s" % ("run", "wall s", "games/s", "peak MiB"))
    rows = [
        ("mode 2: SARSA vs minimax, 1 worker x G", [2, "b.dat", g, 0.8, 0.3, 0.8, 1], g),
        ("mode 5: SARSA vs random, G", [5, "b.dat", g], g),
        ("mode 6: Q-learning vs minimax, 1 worker x G", [6, "b.dat", g, 0.3, 0.8, 1], g),
        ("mode 6: Q-learning vs minimax, 8 workers x G", [6, "b.dat", g, 0.3, 0.8, 8], 8 * g),
        ("mode 2: SARSA vs minimax, 8 workers x G", [2, "b.dat", g, 0.8, 0.3, 0.8, 8], 8 * g),
    ]
    results = {}
    for name, args, games in rows:
        wall, rss = best_of(a.program, args, a.repeat)
        results[name] = (wall, games)
        print("%-44s %10.3f %12.0f %10.1f" % (name, wall, games / wall, rss))

    one = results[rows[2][0]]
    eight = results[rows[3][0]]
    print("mode 6 scaling, 8 workers x G against 1 worker x G (G = %d):" % g)
    print("  wall time ratio  %.2fx" % (eight[0] / one[0]))
    print("  throughput ratio %.2fx" % ((eight[1] / eight[0]) / (one[1] / one[0])))
    # No goal: a game's search is a lookup now, so the workers mostly wait on the table's one
    # lock, which the program's rules hold while each update line is printed.
    print("  no goal: expected below 1x once the games outweigh the start, since the workers")
    print("  wait on the table's one lock, held while each update line is printed")

    five = results[rows[1][0]]
    ratio = (one[1] / one[0]) / (five[1] / five[0])
    print("mode 6 on one worker against mode 5, games per second: %.2fx (goal: at least 0.5x) %s"
          % (ratio, "PASS" if ratio >= 0.5 else "FAIL"))
    if a.baseline_rev != "none":
        (old, _), short = baseline.build(a.baseline_rev, os.path.dirname(a.program))
        modes = {5: [5, "b.dat", g], 6: [6, "b.dat", g, 0.3, 0.8, 1]}
        walls = {(build, mode): [] for build in ("this", short) for mode in modes}
        for i in range(a.repeat):
            for mode, args in modes.items():
                walls[("this", mode)].append(timed(a.program, args, seed=200 + i)[0])
                walls[(short, mode)].append(timed(old, args, seed=200 + i)[0])
        wall = {key: statistics.median(runs) for key, runs in walls.items()}
        print("against %s, medians of %d alternating runs of G games on one worker:" %
              (short, a.repeat))
        for build in ("this", short):
            print("  %-8s mode 5 %.3f s, mode 6 %.3f s: mode 6 at %.3fx mode 5's games per second"
                  % (build, wall[(build, 5)], wall[(build, 6)],
                     wall[(build, 5)] / wall[(build, 6)]))
        ratio = wall[(short, 6)] / wall[("this", 6)]
        print("  mode 6: %.1fx the games per second of %s (goal: at least 20x) %s"
              % (ratio, short, "PASS" if ratio >= 20 else "FAIL"))


if __name__ == "__main__":
    main()
