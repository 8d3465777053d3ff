#!/usr/bin/env python3
"""Whole-run benchmark of `trisolo-tools train` against the program's mode 6.

Usage: train_bench.py [BUILD_DIR] [--seeds N] [--max-games G] [--mode6-games M] [-- TRAIN_OPTIONS]

From an empty table in a fresh folder, with the train defaults (or the options after "--"),
one worker: runs seeds 1..N, each to certification or G games, and reads from each run its
verdict, its games and the exact shares of its table against the random player; every
certified table is also judged by `trisolo-tools eval`. Beside them, in the same invocation,
times mode 6 on one worker (`trisolo 6 f.dat M 0.3 0.8 1`, standard output to /dev/null).
Games per second of both are taken over each process's whole wall time, measured the same
way, so train's figure includes its load, the one-time solve, every check and its save.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time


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


def spread(values, fmt):
    return " / ".join(fmt % v for v in (min(values), statistics.median(values), max(values)))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    argv = sys.argv[1:]
    extra = argv[argv.index("--") + 1:] if "--" in argv else []
    argv = argv[:argv.index("--")] if "--" in argv else argv
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(here, "..", "build"))
    parser.add_argument("--seeds", type=int, default=10)
    parser.add_argument("--max-games", type=int, default=100000)
    parser.add_argument("--mode6-games", type=int, default=2000)
    a = parser.parse_args(argv)
    tools = os.path.abspath(os.path.join(a.build, "trisolo-tools"))
    program = os.path.abspath(os.path.join(a.build, "trisolo"))

    runs, rates6 = [], []
    for seed in range(1, a.seeds + 1):
        runs.append(train_run(tools, seed, a.max_games, extra))
        if seed % max(1, a.seeds // 3) == 0 and len(rates6) < 3:  # interleaved, side by side
            rates6.append(mode6_rate(program, a.mode6_games, seed))
    print("train %s, one worker, seeds 1..%d, at most %d games" %
          (" ".join(extra) or "(defaults)", a.seeds, a.max_games))
    print("%5s %7s %8s %9s %8s %8s %5s" % ("seed", "status", "games", "seconds", "first %",
                                         "second %", "eval"))
    for r in runs:
        print("%5d %7d %8d %9.3f %8.2f %8.2f %5s" % (r["seed"], r["status"], r["games"], r["wall"],
                                                     r["shares"][0], r["shares"][1],
                                                     "yes" if r["eval_unbeatable"] else "no"))
    done = [r for r in runs if r["status"] == 0]
    print("certified: %d of %d (eval agrees on %d)" %
          (len(done), len(runs), sum(r["eval_unbeatable"] for r in done)))
    if done:
        print("games   min / median / max: %s" % spread([r["games"] for r in done], "%d"))
        print("seconds min / median / max: %s" % spread([r["wall"] for r in done], "%.3f"))
        print("exact wins against random, lowest of the certified: %.2f %% first, %.2f %% second"
              % (min(r["shares"][0] for r in done), min(r["shares"][1] for r in done)))
        floor = sum(r["shares"][0] >= 97 and r["shares"][1] >= 90 for r in done)
        print("certified tables with at least 97 %% first and 90 %% second: %d of %d" %
              (floor, len(done)))
    train_rate = sum(r["games"] for r in runs) / sum(r["wall"] for r in runs)
    rate6 = statistics.median(rates6)
    print("games/s: train %.0f, mode 6 %.0f (median of %d runs of %d games); ratio %.1f" %
          (train_rate, rate6, len(rates6), a.mode6_games, train_rate / rate6))


if __name__ == "__main__":
    main()
