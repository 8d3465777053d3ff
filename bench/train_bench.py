#!/usr/bin/env python3
"""Whole-run benchmark of `trisolo-tools train` against the program's mode 6, and against the
train of an earlier build.

Usage: train_bench.py [BUILD_DIR] [--seeds N] [--max-games G] [--mode6-games M]
                      [--baseline-rev REV] [-- TRAIN_OPTIONS]

From an empty table in a fresh folder, with the train defaults (or the options after "--"),
one worker: runs seeds 1..N (20 by default), each to certification or G games, and reads from
each run its verdict, its games and the exact shares of its table against the random player;
every certified table is also judged by `trisolo-tools eval`. The goals: a median of at most
10,000 games, none above 25,000, every table certified and at 97 % / 90 % wins or more against
random play. Beside them, in the same invocation, times mode 6 on one worker (`trisolo 6 f.dat
M 0.3 0.8 1`, standard output to /dev/null). Games per second of both are taken over each
process's whole wall time, measured the same way, so train's figure includes its load, the
one-time solve, every check and its save. Then the same seeds with the defaults of the train
built at REV (84e0de0 by default, the recipe before the sparring trainer; built once under the
build folder, see baseline.py), the two builds alternating seed by seed; "none" skips it.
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


def timed(argv, env):
    """Runs argv in a fresh folder; returns (wall seconds, status, stdout, folder contents)."""
    with tempfile.TemporaryDirectory() as d:
        start = time.monotonic()
        p = subprocess.run(argv, cwd=d, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        wall = time.monotonic() - start
        judged = None
        if os.path.exists(os.path.join(d, "t.dat")) and argv[1] == "train":
            judged = subprocess.run([argv[0], "eval", "t.dat", "1"], cwd=d, env=env,
                                    capture_output=True, text=True).stdout
        return wall, p.returncode, p.stdout.decode("latin-1"), judged


def train_run(tools, seed, max_games, extra):
    wall, status, out, judged = timed(
        [tools, "train", "t.dat", "--seed", str(seed), "--max-games", str(max_games)] + extra,
        dict(os.environ))
    games = int(re.search(r"^certified: .*; games (\d+),", out, re.M).group(1))
    shares = [float(s) for s in re.findall(r"moving (?:first|second): +([\d.]+) %", out)[-2:]]
    return {"seed": seed, "status": status, "games": games, "wall": wall, "shares": shares,
            "eval_unbeatable": judged is not None and "unbeatable: yes" in judged}


def mode6_rate(program, games, seed):
    env = dict(os.environ, TRISOLO_SEED=str(seed))
    wall, status, _, _ = timed([program, "6", "f.dat", str(games), "0.3", "0.8", "1"], env)
    if status != 0:
        sys.exit("mode 6 failed with status %d" % status)
    return games / wall


def report(name, runs, max_games):
    print("%s, one worker, seeds 1..%d, at most %d games" % (name, len(runs), max_games))
    print("%5s %7s %8s %9s %8s %8s %5s" % ("seed", "status", "games", "seconds", "first %",
                                         "second %", "eval"))
    for r in runs:
        print("%5d %7d %8d %9.3f %8.2f %8.2f %5s" % (r["seed"], r["status"], r["games"], r["wall"],
                                                     r["shares"][0], r["shares"][1],
                                                     "yes" if r["eval_unbeatable"] else "no"))
    done = [r for r in runs if r["status"] == 0]
    print("certified: %d of %d (eval agrees on %d)" %
          (len(done), len(runs), sum(r["eval_unbeatable"] for r in done)))
    if not done:
        return
    games = [r["games"] for r in done]
    print("games   min / median / max: %s" % spread(games, "%d"))
    print("seconds min / median / max: %s" % spread([r["wall"] for r in done], "%.3f"))
    print("exact wins against random, lowest of the certified: %.2f %% first, %.2f %% second"
          % (min(r["shares"][0] for r in done), min(r["shares"][1] for r in done)))
    floor = sum(r["shares"][0] >= 97 and r["shares"][1] >= 90 for r in done)
    print("certified tables with at least 97 %% first and 90 %% second: %d of %d" %
          (floor, len(runs)))
    ok = (len(done) == len(runs) and floor == len(runs) and statistics.median(games) <= 10000
          and max(games) <= 25000)
    print("goal (all certified, all at 97 %% / 90 %%, median at most 10,000, none above "
          "25,000): %s" % ("PASS" if ok else "FAIL"))


def spread(values, fmt):
    return " / ".join(fmt % v for v in (min(values), statistics.median(values), max(values)))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    argv = sys.argv[1:]
    extra = argv[argv.index("--") + 1:] if "--" in argv else []
    argv = argv[:argv.index("--")] if "--" in argv else argv
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(here, "..", "build"))
    parser.add_argument("--seeds", type=int, default=20)
    parser.add_argument("--max-games", type=int, default=100000)
    parser.add_argument("--mode6-games", type=int, default=2000)
    parser.add_argument("--baseline-rev", default="84e0de0")
    a = parser.parse_args(argv)
    tools = os.path.abspath(os.path.join(a.build, "trisolo-tools"))
    program = os.path.abspath(os.path.join(a.build, "trisolo"))

    runs, before, rates6 = [], [], []
    old = None
    if a.baseline_rev != "none":
        (old,), short = baseline.build(a.baseline_rev, a.build, ("trisolo-tools",))
    for seed in range(1, a.seeds + 1):
        runs.append(train_run(tools, seed, a.max_games, extra))
        if old:
            before.append(train_run(old, seed, a.max_games, []))
        if seed % max(1, a.seeds // 3) == 0 and len(rates6) < 3:  # interleaved, side by side
            rates6.append(mode6_rate(program, a.mode6_games, seed))
    report("train %s" % (" ".join(extra) or "(defaults)"), runs, a.max_games)
    if old:
        report("train of %s (its defaults)" % short, before, a.max_games)
    train_rate = sum(r["games"] for r in runs) / sum(r["wall"] for r in runs)
    rate6 = statistics.median(rates6)
    print("games/s: train %.0f, mode 6 %.0f (median of %d runs of %d games); ratio %.1f" %
          (train_rate, rate6, len(rates6), a.mode6_games, train_rate / rate6))


if __name__ == "__main__":
    main()
