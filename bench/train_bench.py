#!/usr/bin/env python3
"""Whole-run benchmark of `trisolo-tools train` against the program's mode 6, and against the
train of an earlier build.

Usage: train_bench.py [BUILD_DIR] [--seeds N] [--first-seed S] [--max-games G]
                      [--mode6-games M] [--baseline-rev REV] [-- TRAIN_OPTIONS]

From an empty table in a fresh folder, with the train defaults (or the options after "--"),
one worker: for the seeds S..S+N-1 (1..20 by default) runs train twice, to certification
(`--until certified`) and to the best unbeatable player (the default, `--until best`), each
within G games, and reads from each run its verdict, its games, its wall time and the exact
shares of its table against the random player; every table is also judged by
`trisolo-tools eval`, whose lines say whether its shares are the best an unbeatable player
has at both seats. The goals: every table certified in a median of at most 10,000 games, at
97 % / 90 % wins or more against random play; every run at the best, in a median of at most
13,000 games, none above 30,000. Beside them, in the same invocation, times mode 6 on one
worker (`trisolo 6 f.dat M 0.3 0.8 1`, standard output to /dev/null). Games per second of both
are taken over each process's whole wall time, measured the same way, so train's figure
includes its load, the one-time solves, every check and its save. Then the same seeds with the
defaults of the train built at REV (671167f by default, the recipe that stopped at the first
certified table; built once under the build folder, see baseline.py), the two builds
alternating seed by seed, its tables judged by this build's eval; "none" skips it.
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

BEST = re.compile(r"^  moving (first|second) [\d.]+ % \(best unbeatable [\d.]+ %\): (\d+) "
                  r"positions? gives? wins away$", re.M)


def timed(argv, env, judge):
    """Runs argv in a fresh folder; returns (wall seconds, status, stdout, eval's output on the
    table it left, or None)."""
    with tempfile.TemporaryDirectory() as d:
        start = time.monotonic()
        p = subprocess.run(argv, cwd=d, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        wall = time.monotonic() - start
        judged = None
        if os.path.exists(os.path.join(d, "t.dat")) and argv[1] == "train":
            judged = subprocess.run([judge, "eval", "t.dat", "1"], cwd=d, env=env,
                                    capture_output=True, text=True).stdout
        return wall, p.returncode, p.stdout.decode("latin-1"), judged


def train_run(tools, judge, seed, max_games, extra):
    wall, status, out, judged = timed(
        [tools, "train", "t.dat", "--seed", str(seed), "--max-games", str(max_games)] + extra,
        dict(os.environ), judge)
    games = int(re.search(r"^certified: .*; games (\d+),", out, re.M).group(1))
    shares = [float(s) for s in re.findall(r"moving (?:first|second): +([\d.]+) %", judged)[-2:]]
    away = [int(n) for _, n in BEST.findall(judged)]
    return {"seed": seed, "status": status, "games": games, "wall": wall, "shares": shares,
            "certified": "unbeatable: yes" in judged,
            "best": "unbeatable: yes" in judged and away == [0, 0]}


def mode6_rate(program, games, seed):
    env = dict(os.environ, TRISOLO_SEED=str(seed))
    wall, status, _, _ = timed([program, "6", "f.dat", str(games), "0.3", "0.8", "1"], env, None)
    if status != 0:
        sys.exit("mode 6 failed with status %d" % status)
    return games / wall


def spread(values, fmt):
    return " / ".join(fmt % v for v in (min(values), statistics.median(values), max(values)))


def report(name, pairs, max_games):
    """`pairs`: per seed, the run to certification and the run to the best (or None)."""
    first, last = pairs[0][0]["seed"], pairs[-1][0]["seed"]
    print("%s, one worker, seeds %d..%d, at most %d games" % (name, first, last, max_games))
    print("%5s %9s %9s %9s %9s %8s %8s %5s" % ("seed", "cert.", "seconds", "best", "seconds",
                                               "first %", "second %", "best"))
    for c, b in pairs:
        end = b or c
        print("%5d %9s %9.3f %9s %9s %8.2f %8.2f %5s" % (
            c["seed"], c["games"] if c["certified"] else "-", c["wall"],
            (b["games"] if b["best"] else "-") if b else "", "%.3f" % b["wall"] if b else "",
            end["shares"][0], end["shares"][1], "yes" if end["best"] else "no"))
    runs = len(pairs)
    certified = [c for c, _ in pairs if c["certified"]]
    print("certified: %d of %d" % (len(certified), runs))
    ok = len(certified) == runs
    if certified:
        games = [c["games"] for c in certified]
        print("to certified, games   min / median / max: %s" % spread(games, "%d"))
        print("to certified, seconds min / median / max: %s"
              % spread([c["wall"] for c in certified], "%.3f"))
        floor = sum(c["shares"][0] >= 97 and c["shares"][1] >= 90 for c in certified)
        print("certified tables with at least 97 %% first and 90 %% second: %d of %d"
              % (floor, runs))
        ok = ok and floor == runs and statistics.median(games) <= 10000
    print("goal (all certified, at 97 %% / 90 %%, median at most 10,000): %s"
          % ("PASS" if ok else "FAIL"))
    at_once = sum(c["best"] for c, _ in pairs)
    print("at the best when certified: %d of %d (%.0f %%)" % (at_once, runs, 100.0 * at_once / runs))
    if pairs[0][1] is None:
        return
    best = [b for _, b in pairs if b["best"]]
    print("at the best: %d of %d (%.0f %%)" % (len(best), runs, 100.0 * len(best) / runs))
    ok = len(best) == runs
    if best:
        games = [b["games"] for b in best]
        print("to the best, games   min / median / max: %s" % spread(games, "%d"))
        print("to the best, seconds min / median / max: %s"
              % spread([b["wall"] for b in best], "%.3f"))
        print("to the best in more than 13,000 games: %d, more than 30,000: %d"
              % (sum(g > 13000 for g in games), sum(g > 30000 for g in games)))
        ok = ok and statistics.median(games) <= 13000 and max(games) <= 30000
    print("goal (all at the best, median at most 13,000, none above 30,000): %s"
          % ("PASS" if ok else "FAIL"))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    argv = sys.argv[1:]
    extra = argv[argv.index("--") + 1:] if "--" in argv else []
    argv = argv[:argv.index("--")] if "--" in argv else argv
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(here, "..", "build"))
    parser.add_argument("--seeds", type=int, default=20)
    parser.add_argument("--first-seed", type=int, default=1)
    parser.add_argument("--max-games", type=int, default=100000)
    parser.add_argument("--mode6-games", type=int, default=2000)
    parser.add_argument("--baseline-rev", default="671167f")
    a = parser.parse_args(argv)
    tools = os.path.abspath(os.path.join(a.build, "trisolo-tools"))
    program = os.path.abspath(os.path.join(a.build, "trisolo"))

    runs, before, rates6 = [], [], []
    old = None
    if a.baseline_rev != "none":
        (old,), short = baseline.build(a.baseline_rev, a.build, ("trisolo-tools",))
    seeds = range(a.first_seed, a.first_seed + a.seeds)
    for k, seed in enumerate(seeds, 1):
        runs.append((train_run(tools, tools, seed, a.max_games, extra + ["--until", "certified"]),
                     train_run(tools, tools, seed, a.max_games, extra)))
        if old:
            before.append((train_run(old, tools, seed, a.max_games, []), None))
        if k % max(1, a.seeds // 3) == 0 and len(rates6) < 3:  # interleaved, side by side
            rates6.append(mode6_rate(program, a.mode6_games, seed))
    report("train %s" % (" ".join(extra) or "(defaults)"), runs, a.max_games)
    if old:
        report("train of %s (its defaults)" % short, before, a.max_games)
    done = [b for _, b in runs]
    train_rate = sum(r["games"] for r in done) / sum(r["wall"] for r in done)
    rate6 = statistics.median(rates6) if rates6 else float("nan")
    print("games/s: train %.0f, mode 6 %.0f (median of %d runs of %d games); ratio %.1f" %
          (train_rate, rate6, len(rates6), a.mode6_games, train_rate / rate6))


if __name__ == "__main__":
    main()
