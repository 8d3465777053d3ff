#!/usr/bin/env python3
"""Benchmark of the Python module against plain Python and against the tool, in one run.

Usage: python_bench.py [BUILD_DIR] [--episodes E] [--rounds R] [--seeds N]

Run under Debian's /usr/bin/python3, which sees the module built in BUILD_DIR/python.

- SingleAgentEnv.step against PlainEnv, an environment of the same rules written here in plain
  Python (the same observation planes, mask, rewards and illegal-move rule, the opponent's
  reply within the step), both against a random opponent and against a minimax one (for the
  plain one, a move drawn among the best of a table solved once beforehand), E episodes each
  (5,000 by default) of the first legal cell, R rounds alternating (5 by default), the best
  round of each: steps a second, only the step calls timed. Goal: at least 5x.
- trisolo.train against `trisolo-tools train`, seeds 1..N (20 by default) with the defaults
  and one long run that does not certify (SARSA against the random player, 100,000 games),
  the two alternating seed by seed, R rounds, the best round of each: games a second, the
  tool's from its summary line (its run from the claim of the file to the last check), the
  module's over the call, each in a fresh process; both play the same games. Goal: at least
  0.9x.
Each goal ends with PASS or FAIL; the script itself ends with status 0.
"""
import argparse
import json
import os
import random
import re
import subprocess
import sys
import tempfile
import time

import numpy as np

LINES = [(0, 1, 2), (3, 4, 5), (6, 7, 8), (0, 3, 6), (1, 4, 7), (2, 5, 8), (0, 4, 8), (2, 4, 6)]


def wins(cells, sign):
    return any(cells[a] == sign and cells[b] == sign and cells[c] == sign for a, b, c in LINES)


def solve():
    """The best moves of every position of the game, for the side to move: {(cells, sign):
    [cells]}, solved once before anything is timed."""
    values, best = {}, {}

    def value(cells, sign):
        key = (cells, sign)
        if key not in values:
            free = [i for i in range(9) if cells[i] == 0]
            if wins(cells, 3 - sign):
                values[key] = -1
            elif not free:
                values[key] = 0
            else:
                scores = {}
                for i in free:
                    after = cells[:i] + (sign,) + cells[i + 1:]
                    scores[i] = -value(after, 3 - sign)
                top = max(scores.values())
                values[key] = top
                best[key] = [i for i in free if scores[i] == top]
        return values[key]

    value((0,) * 9, 1)
    value((0,) * 9, 2)
    return best


class PlainEnv:
    """The rules of SingleAgentEnv in plain Python: the player X moving first, the opponent's
    reply within the step, observation (3, 3, 2) int8 from the player's side, rewards 1 / -1 /
    0, a taken cell ending the episode with -1."""

    def __init__(self, best=None, seed=0):
        self.best = best
        self.rng = random.Random(seed)

    def observation(self):
        obs = np.zeros((3, 3, 2), dtype=np.int8)
        for i, c in enumerate(self.cells):
            if c:
                obs[i // 3, i % 3, 0 if c == 1 else 1] = 1
        return obs

    def mask(self, live):
        return np.array([live and c == 0 for c in self.cells], dtype=np.int8)

    def reset(self):
        self.cells = (0,) * 9
        return self.observation(), {"action_mask": self.mask(True)}

    def step(self, action):
        if not 0 <= action <= 8:
            raise ValueError(action)
        if self.cells[action]:
            return self.observation(), -1.0, True, False, {"action_mask": self.mask(False),
                                                           "illegal_move": True}
        self.cells = self.cells[:action] + (1,) + self.cells[action + 1:]
        info = {}
        if wins(self.cells, 1):
            return self.observation(), 1.0, True, False, dict(info, action_mask=self.mask(False))
        free = [i for i in range(9) if self.cells[i] == 0]
        if not free:
            return self.observation(), 0.0, True, False, dict(info, action_mask=self.mask(False))
        choices = self.best[(self.cells, 2)] if self.best else free
        reply = self.rng.choice(choices)
        info["opponent_move"] = reply
        self.cells = self.cells[:reply] + (2,) + self.cells[reply + 1:]
        if wins(self.cells, 2):
            return self.observation(), -1.0, True, False, dict(info, action_mask=self.mask(False))
        over = 0 not in self.cells
        info["action_mask"] = self.mask(not over)
        return self.observation(), 0.0, over, False, info


def steps_a_second(env, episodes):
    clock = time.perf_counter
    steps, spent = 0, 0.0
    for _ in range(episodes):
        obs, info = env.reset()
        terminated = False
        while not terminated:
            action = int(info["action_mask"].argmax())
            start = clock()
            obs, reward, terminated, truncated, info = env.step(action)
            spent += clock() - start
            steps += 1
    return steps / spent


def bench_envs(trisolo, episodes, rounds):
    from trisolo import envs
    best = solve()
    ok = True
    for name, ours, plain in [
            ("random", lambda: envs.SingleAgentEnv(opponent="random"), lambda: PlainEnv()),
            ("minimax", lambda: envs.SingleAgentEnv(opponent="minimax"),
             lambda: PlainEnv(best))]:
        a, b = [], []
        for r in range(rounds):
            env = ours()
            env.reset(seed=r)
            a.append(steps_a_second(env, episodes))
            b.append(steps_a_second(plain(), episodes))
        ratio = max(a) / max(b)
        ok = ok and ratio >= 5
        print("SingleAgentEnv.step against %s: %.0f steps/s, plain Python %.0f: %.1fx "
              "(best of %d rounds of %d episodes)" % (name, max(a), max(b), ratio, rounds,
                                                     episodes))
    print("goal (SingleAgentEnv.step at least 5x the plain Python env): %s"
          % ("PASS" if ok else "FAIL"))


def tool_run(tools, seed, options):
    with tempfile.TemporaryDirectory() as d:
        p = subprocess.run([tools, "train", "t.dat", "--seed", str(seed)] + options, cwd=d,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        games, rate = re.search(r"^certified: .*; games (\d+), [\d.]+ s, (\d+)/s", p.stdout,
                                re.M).groups()
        return int(games), int(games) / int(rate)


MODULE_RUN = """
import json, sys, time
import trisolo
table = trisolo.Table()
start = time.perf_counter()
result = trisolo.train(table, seed=int(sys.argv[1]), **json.loads(sys.argv[2]))
print(result.games, time.perf_counter() - start)
"""


def module_run(seed, settings):
    """A run of the module in a process of its own, as the tool's is, so that neither run
    finds a processor the other has warmed or crowded."""
    p = subprocess.run([sys.executable, "-c", MODULE_RUN, str(seed), json.dumps(settings)],
                       stdout=subprocess.PIPE, check=True, text=True,
                       env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    games, seconds = p.stdout.split()
    return int(games), float(seconds)


def bench_train(tools, seeds, rounds):
    cases = [("defaults, seeds 1..%d" % seeds, range(1, seeds + 1), [], {}),
             ("sarsa against random, 100,000 games", [1],
              ["--learner", "sarsa", "--opponent", "random", "--max-games", "100000"],
              {"learner": "sarsa", "opponent": "random", "games": 100000})]
    ok = True
    for name, seed_list, options, settings in cases:
        rates = {"tool": [], "module": []}
        played = set()
        for _ in range(rounds):
            totals = {"tool": [0, 0.0], "module": [0, 0.0]}
            for seed in seed_list:
                for who, run in [("tool", lambda: tool_run(tools, seed, options)),
                                 ("module", lambda: module_run(seed, settings))]:
                    games, seconds = run()
                    totals[who][0] += games
                    totals[who][1] += seconds
            for who, (games, seconds) in totals.items():
                rates[who].append(games / seconds)
                played.add(games)
        if len(played) != 1:
            print("the runs differ in their games: %s" % sorted(played))
            ok = False
        ratio = max(rates["module"]) / max(rates["tool"])
        ok = ok and ratio >= 0.9
        print("trisolo.train, %s: %.0f games/s, trisolo-tools train %.0f: %.2fx (%d games, best "
              "of %d rounds)" % (name, max(rates["module"]), max(rates["tool"]), ratio,
                                 played.pop(), rounds))
    print("goal (trisolo.train at least 0.9x the games a second of trisolo-tools train): %s"
          % ("PASS" if ok else "FAIL"))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", default=os.path.join(here, "..", "build"))
    parser.add_argument("--episodes", type=int, default=5000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seeds", type=int, default=20)
    a = parser.parse_args()
    sys.path.insert(0, os.path.abspath(os.path.join(a.build, "python")))
    import trisolo
    bench_envs(trisolo, a.episodes, a.rounds)
    bench_train(os.path.abspath(os.path.join(a.build, "trisolo-tools")), a.seeds, a.rounds)


if __name__ == "__main__":
    main()
