#!/usr/bin/env python3
"""The console writer against the build of an earlier commit, run side by side.

Usage: console_bench.py [--current PATH] [--baseline-rev REV] [--also REV ...] [--repeat R]
                        [--games G] [--thread-games G2] [--thread-baseline] [--tty-games T]

Builds the program at REV once (its files from `git archive` under the folder of the current
program, BUILD/baseline-REV/, reused on later runs; see baseline.py), and at each --also REV the
same way, then times, alternating the builds run by run so that all see the same load on a
shared machine:
  - mode 5 (SARSA against the random player), G games, standard output to /dev/null;
  - modes 6 and 2 with 8 workers against 1 worker, G2 games per worker, standard output to
    /dev/null, for the thread scaling of the current build (of the baseline too with
    --thread-baseline; 1 and 8 workers alternate), reported without a goal here:
    training_bench.py holds the workers to theirs;
  - mode 5 with standard output on a pseudo-terminal, T games, the reader discarding it.
The --also builds run beside the baseline and the current build in both runs of mode 5, each
with its ratio to the baseline.
Each run starts from an empty data file and a fixed TRISOLO_SEED; medians of R runs are
reported. The exit status is 0 whatever the goals say; it is not 0 only when something could
not be built or a run failed, since then there is nothing to compare.
"""
import argparse
import errno
import glob
import os
import pty
import statistics
import subprocess
import sys
import tempfile
import time

import baseline

SEED = "12345"
DATA = "bench.dat"


def fail(message):
    sys.exit("console_bench.py: " + message)


def built(rev, build_root):
    """The program built at rev under build_root (see baseline.py), and the commit's short
    name."""
    (program,), short = baseline.build(rev, build_root, programs=("trisolo",))
    return program, short


def cores():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def fresh(folder):
    """Removes the data file and its companions, so that every run learns from nothing."""
    data = os.path.join(folder, DATA)
    for path in [data, data + ".lock"] + glob.glob(glob.escape(data) + ".damaged*"):
        try:
            os.remove(path)
        except FileNotFoundError:
            pass
    return data


def checked(status, program, args, data):
    if status != 0:
        fail("%s %s exited with status %d" % (program, " ".join(args), status))
    # A run that saved nothing did not do the training it is timed for.
    if not os.path.isfile(data) or os.path.getsize(data) == 0:
        fail("%s %s left no data file" % (program, " ".join(args)))


def run_null(program, args, folder):
    """Wall seconds of one run with standard output and error sent to /dev/null."""
    data = fresh(folder)
    env = dict(os.environ, TRISOLO_SEED=SEED)
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        status = subprocess.call([program] + args, cwd=folder, env=env,
                                 stdin=subprocess.DEVNULL, stdout=null, stderr=null)
        wall = time.perf_counter() - start
    checked(status, program, args, data)
    return wall


def run_tty(program, args, folder):
    """Wall seconds of one run whose standard output and error are a pseudo-terminal, until the
    program has exited and all it wrote has been read; also the bytes read."""
    data = fresh(folder)
    env = dict(os.environ, TRISOLO_SEED=SEED)
    master, slave = pty.openpty()
    start = time.perf_counter()
    child = subprocess.Popen([program] + args, cwd=folder, env=env,
                             stdin=subprocess.DEVNULL, stdout=slave, stderr=slave)
    # Only the child holds the slave now, so the master reports the end once the child is gone.
    os.close(slave)
    read = 0
    try:
        while True:
            try:
                chunk = os.read(master, 1 << 16)
            except OSError as e:
                if e.errno == errno.EIO:  # Linux: the last holder of the slave has closed it
                    break
                raise
            if not chunk:
                break
            read += len(chunk)
    finally:
        os.close(master)
    status = child.wait()
    wall = time.perf_counter() - start
    checked(status, program, args, data)
    return wall, read


def alternate(programs, args, repeat, folder, runner=run_null):
    """Runs each program once untimed, then repeat rounds of one run of each in turn; returns
    what the runner returned, a list per program."""
    for p in programs:
        runner(p, args, folder)
    results = [[] for _ in programs]
    for _ in range(repeat):
        for i, p in enumerate(programs):
            results[i].append(runner(p, args, folder))
    return results


def alternate_workers(program, common, repeat, folder):
    """Times of 1 worker and of 8 workers of one program, the two run in turn. No untimed runs:
    these are seconds long and the program is already in the page cache from mode 5."""
    one, eight = common + ["1"], common + ["8"]
    t1, t8 = [], []
    for _ in range(repeat):
        t1.append(run_null(program, one, folder))
        t8.append(run_null(program, eight, folder))
    return t1, t8


def verdict(ok):
    return "PASS" if ok else "FAIL"


def main():
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--current", default=os.path.join(repo, "build", "trisolo"),
                        help="program under test (default: build/trisolo)")
    parser.add_argument("--baseline-rev", default="4df52eb",
                        help="commit to compare with (default: 4df52eb)")
    parser.add_argument("--also", action="append", default=[], metavar="REV",
                        help="another commit to time beside them in mode 5 (repeatable)")
    parser.add_argument("--repeat", type=int, default=5, help="timed runs of each (default 5)")
    parser.add_argument("--games", type=int, default=20000,
                        help="games of mode 5 to /dev/null (default 20000)")
    parser.add_argument("--thread-games", type=int, default=2000,
                        help="games per worker of modes 6 and 2 (default 2000)")
    parser.add_argument("--thread-baseline", action="store_true",
                        help="time the thread scaling of the baseline build too")
    parser.add_argument("--tty-games", type=int, default=2000,
                        help="games of mode 5 to a terminal (default 2000)")
    a = parser.parse_args()
    if min(a.repeat, a.games, a.thread_games, a.tty_games) < 1:
        fail("--repeat and the game counts must be at least 1")
    current = os.path.abspath(a.current)
    if not os.access(current, os.X_OK):
        fail("no program at %s; build it first" % current)

    build_root = os.path.dirname(current)
    old, short = built(a.baseline_rev, build_root)
    others = [built(rev, build_root) for rev in a.also]
    n = cores()
    print("current:  %s" % os.path.relpath(current, repo))
    print("baseline: %s (commit %s)" % (os.path.relpath(old, repo), short))
    for program, rev in others:
        print("also:     %s (commit %s)" % (os.path.relpath(program, repo), rev))
    # The builds of mode 5's runs, the baseline first and the current build last.
    builds5 = [("baseline", old)] + [(rev, program) for program, rev in others] + \
        [("current", current)]
    print("nproc: %d   timed runs: %d of each, alternating, medians shown; the comparisons "
          "of the two builds after one untimed run of each" % (n, a.repeat))
    print("TRISOLO_SEED=%s, every run from an empty data file" % SEED)

    with tempfile.TemporaryDirectory(prefix="console-bench-") as folder:
        print()
        print("mode 5 (SARSA vs random), %d games, standard output to /dev/null" % a.games)
        args = ["5", DATA, str(a.games)]
        times = [statistics.median(t) for t in
                 alternate([p for _, p in builds5], args, a.repeat, folder)]
        base_t, cur_t = times[0], times[-1]
        print("  %-10s %12s %14s %18s" % ("build", "median s", "games/s", "ratio to baseline"))
        for (label, _), t in zip(builds5, times):
            print("  %-10s %12.3f %14.0f %17.2fx" % (label, t, a.games / t, base_t / t))
        speedup = base_t / cur_t
        print("  games/s ratio current/baseline: %.2fx   goal: at least 12x   %s"
              % (speedup, verdict(speedup >= 12)))

        g2 = a.thread_games
        print()
        print("modes 6 and 2, 8 workers x %d games against 1 worker x %d games, "
              "standard output to /dev/null" % (g2, g2))
        print("  throughput ratio = (8 x %d / t8) / (%d / t1), with no goal here "
              "(training_bench.py has the workers' goals)" % (g2, g2))
        builds = [("current", current)]
        if a.thread_baseline:
            builds.append(("baseline", old))
        rows = [
            ("mode 6 (Q-learning vs minimax)", ["6", DATA, str(g2), "0.3", "0.8"]),
            ("mode 2 (SARSA vs minimax)", ["2", DATA, str(g2), "0.8", "0.3", "0.8"]),
        ]
        print("  %-42s %10s %10s %11s" % ("run", "t1 s", "t8 s", "throughput"))
        for name, common in rows:
            for label, program in builds:
                t1, t8 = map(statistics.median,
                             alternate_workers(program, common, a.repeat, folder))
                ratio = (8 * g2 / t8) / (g2 / t1)
                print("  %-42s %10.3f %10.3f %10.2fx" % (name + ", " + label, t1, t8, ratio))
        if not a.thread_baseline:
            print("  (baseline not run here: it would double this part; --thread-baseline runs it)")

        print()
        print("mode 5 (SARSA vs random), %d games, standard output and error on a "
              "pseudo-terminal" % a.tty_games)
        args = ["5", DATA, str(a.tty_games)]
        runs = alternate([p for _, p in builds5], args, a.repeat, folder, run_tty)
        times = [statistics.median(t for t, _ in r) for r in runs]
        base_t, cur_t = times[0], times[-1]
        print("  %-10s %12s %14s %14s" % ("build", "median s", "games/s", "bytes read"))
        for (label, _), t, r in zip(builds5, times, runs):
            print("  %-10s %12.3f %14.0f %14d" % (label, t, a.tty_games / t, r[-1][1]))
        print("  time ratio current/baseline: %.3f   goal: current within 5%% of baseline "
              "or faster (at most 1.050)   %s" % (cur_t / base_t, verdict(cur_t <= 1.05 * base_t)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
