#!/usr/bin/env python3
"""Whole-run benchmarks of the training modes, standard output sent to /dev/null.

Usage: training_bench.py [PATH_TO_TRISOLO] [--games G] [--repeat R] [--baseline-rev REV]
                         [--workers-rev REV] [--total T] [--break-games B]

First modes 2, 5 and 6 on one worker, G games each, and modes 6 and 2 on 8 and 15 workers of G
games each, with wall time, games a second and peak resident memory; then mode 6 on one worker
against mode 5 (the search's cost against the rest of a game), and both modes against those of
the program built at REV (84e0de0 by default, the last whose minimax player walked the whole
tree and made every draw; "none" skips it).

Then the workers: modes 6 and 2 at 1, 2, 4, 8 and 15 workers playing T games in all (120,000 by
default, split evenly), this build beside the one of --workers-rev (671167f by default, whose
workers took the table's one lock for each move and each update line; "none" runs this build
alone), the two builds alternating run by run; the medians' games a second, their ratios, and
the goal lines: 8 workers at least 2.5x the games a second of the older build's 1 worker and
1.5x this build's own 1 worker, 15 workers within 10 % of 8 or faster. Then the breaks of each
build at 8 and 15 workers, B games in all, standard output once to a file and once to a pipe:
update lines whose old value is not the new value of the previous line for the same Q(s, a)
(0 for its first line, since every run starts from an empty data file). The earlier builds are
built once under the program's folder (see baseline.py).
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
WORKERS = [1, 2, 4, 8, 15]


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


def training_args(mode, games, workers):
    if mode == 6:
        return [6, "b.dat", games, 0.3, 0.8, workers]
    return [2, "b.dat", games, 0.8, 0.3, 0.8, workers]


class Chain:
    """Counts the breaks of the update lines it is fed, line by line."""

    def __init__(self):
        self.last, self.lines, self.breaks = {}, 0, 0

    def feed(self, line):
        if not line.startswith(b"Q("):
            return
        # "Q(<id>, <move>) : <old> --> <new>"
        key, _, change = line.rstrip(b"\n").partition(b" : ")
        old, _, new = change.partition(b" --> ")
        self.lines += 1
        self.breaks += self.last.get(key, b"0") != old
        self.last[key] = new


def breaks(program, args, sink):
    """(update lines, breaks) of one run, standard output to a file or to a pipe."""
    chain = Chain()
    with tempfile.TemporaryDirectory() as d:
        env = dict(os.environ, TRISOLO_SEED="13")
        command = [program] + [str(a) for a in args]
        if sink == "pipe":
            p = subprocess.Popen(command, cwd=d, env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            for line in p.stdout:
                chain.feed(line)
            status = p.wait()
        else:
            out = os.path.join(d, "out.txt")
            with open(out, "wb") as f:
                status = subprocess.call(command, cwd=d, env=env, stdin=subprocess.DEVNULL,
                                         stdout=f, stderr=subprocess.DEVNULL)
            with open(out, "rb") as f:
                for line in f:
                    chain.feed(line)
        if status != 0:
            sys.exit("run failed: %s (status %d)" % (args, status))
    return chain.lines, chain.breaks


def verdict(ok):
    return "PASS" if ok else "FAIL"


def workers_part(program, old, short, total, repeat, break_games):
    builds = [("this", program)] + ([(short, old)] if old else [])
    print()
    print("workers: %d games in all, split evenly, medians of %d alternating runs "
          "(games a second)" % (total, repeat))
    for mode in (6, 2):
        walls = {(b, w): [] for b, _ in builds for w in WORKERS}
        for i in range(repeat):
            for w in WORKERS:
                for label, p in builds:
                    walls[(label, w)].append(
                        timed(p, training_args(mode, total // w, w), seed=300 + i)[0])
        rate = {key: (total // key[1]) * key[1] / statistics.median(runs)
                for key, runs in walls.items()}
        name = "Q-learning" if mode == 6 else "SARSA"
        print("mode %d (%s vs minimax)" % (mode, name))
        header = "  %-8s %14s" % ("workers", "this")
        if old:
            header += " %14s %12s" % (short, "this/" + short)
        print(header)
        for w in WORKERS:
            row = "  %-8d %14.0f" % (w, rate[("this", w)])
            if old:
                row += " %14.0f %11.2fx" % (rate[(short, w)],
                                            rate[("this", w)] / rate[(short, w)])
            print(row)
        if old:
            r = rate[("this", 8)] / rate[(short, 1)]
            print("  8 workers against %s's 1 worker: %.2fx (goal: at least 2.5x) %s"
                  % (short, r, verdict(r >= 2.5)))
        r = rate[("this", 8)] / rate[("this", 1)]
        print("  8 workers against this build's 1 worker: %.2fx (goal: at least 1.5x) %s"
              % (r, verdict(r >= 1.5)))
        r = rate[("this", 15)] / rate[("this", 8)]
        print("  15 workers against 8: %.2fx (goal: at least 0.9x) %s" % (r, verdict(r >= 0.9)))
        for w in (8, 15):
            for label, p in builds:
                args = training_args(mode, break_games // w, w)
                found = [breaks(p, args, sink) for sink in ("file", "pipe")]
                print("  breaks at %2d workers, %-8s %d games: %d of %d lines to a file, "
                      "%d of %d to a pipe" % (w, label + ",", break_games // w * w,
                                             found[0][1], found[0][0], found[1][1], found[1][0]))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("program", nargs="?", default=os.path.join(here, "..", "build", "trisolo"))
    parser.add_argument("--games", type=int, default=2000, help="games of each one-worker run (G)")
    parser.add_argument("--repeat", type=int, default=3, help="runs of each: the best kept in the first table, the median after")
    parser.add_argument("--baseline-rev", default="84e0de0",
                        help="commit whose modes 5 and 6 to compare with, or none "
                        "(default 84e0de0)")
    parser.add_argument("--workers-rev", default="671167f",
                        help="commit whose workers to compare with, or none (default 671167f)")
    parser.add_argument("--total", type=int, default=120000,
                        help="games in all of each run of the workers (T)")
    parser.add_argument("--break-games", type=int, default=24000,
                        help="games in all of each run that counts breaks (B)")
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
        ("mode 6: Q-learning vs minimax, 15 workers x G", [6, "b.dat", g, 0.3, 0.8, 15], 15 * g),
        ("mode 2: SARSA vs minimax, 15 workers x G", [2, "b.dat", g, 0.8, 0.3, 0.8, 15], 15 * g),
    ]
    results = {}
    for name, args, games in rows:
        wall, rss = best_of(a.program, args, a.repeat)
        results[name] = (wall, games)
        print("%-44s %10.3f %12.0f %10.1f" % (name, wall, games / wall, rss))

    one = results[rows[2][0]]
    five = results[rows[1][0]]
    ratio = (one[1] / one[0]) / (five[1] / five[0])
    print("mode 6 on one worker against mode 5, games per second: %.2fx (goal: at least 0.5x) %s"
          % (ratio, verdict(ratio >= 0.5)))
    older = None
    if a.baseline_rev != "none":
        try:
            older = baseline.build(a.baseline_rev, os.path.dirname(a.program))
        except SystemExit as why:
            # An old commit may want a library this machine no longer has (84e0de0 served its
            # page with cpp-httplib): the rest of the benchmark does not depend on it.
            print("against %s: skipped, %s" % (a.baseline_rev, why))
    if older:
        (old, _), short = older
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
              % (ratio, short, verdict(ratio >= 20)))

    old, short = None, None
    if a.workers_rev != "none":
        (old,), short = baseline.build(a.workers_rev, os.path.dirname(a.program),
                                       programs=("trisolo",))
    workers_part(a.program, old, short, a.total, a.repeat, a.break_games)


if __name__ == "__main__":
    main()
