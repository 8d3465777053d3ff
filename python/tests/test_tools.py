"""One home with the tools: a table trained here is the table `trisolo-tools train` makes with
the same settings, byte for byte; the tool's tables load record for record; eval certifies what
was certified here; and the module prints nothing."""
import csv
import io
import os
import subprocess
import sys
import tempfile

import numpy as np
import pytest

import trisolo
from conftest import read, tools
from trisolo import Table


@pytest.mark.parametrize("options, settings", [
    ([], {}),
    (["--learner", "sarsa", "--opponent", "noisy:0.5", "--max-games", "3000"],
     {"learner": "sarsa", "opponent": "noisy:0.5", "games": 3000}),
    (["--opponent", "random", "--second", "0.5", "--alfa", "0.3", "--gamma", "0.7",
      "--chunk", "250", "--max-games", "2000"],
     {"opponent": "random", "second": 0.5, "alpha": 0.3, "delta": 0.7, "chunk": 250,
      "games": 2000}),
    (["--opponent", "sparring:0.6", "--epsilon", "0.9", "--learner", "sarsa",
      "--max-games", "1500"],
     {"opponent": "sparring:0.6", "epsilon": 0.9, "learner": "sarsa", "games": 1500}),
])
def test_a_seeded_run_here_is_the_tools_run(options, settings):
    with tempfile.TemporaryDirectory() as d:
        by_tool, here = os.path.join(d, "tool.dat"), os.path.join(d, "here.dat")
        p = tools("train", by_tool, "--seed", 3, *options)
        assert p.returncode in (0, 3), p.stderr
        table = Table()
        result = trisolo.train(table, seed=3, **settings)
        assert result.certified == (p.returncode == 0)
        assert (b"games %d," % result.games) in p.stdout
        table.save(here)
        assert read(here) == read(by_tool)

        # The tool's table, record for record as its export lists them.
        loaded = Table.load(by_tool)
        rows = list(csv.DictReader(io.StringIO(tools("export", by_tool).stdout.decode())))
        listed = [(position.id, move, value, record.winner_code)
                  for position, record in loaded.items()
                  for move, value in zip(record.moves, record.values)]
        assert listed == [(int(r["board_id"]), int(r["move"]), np.float32(r["value"]),
                           int(r["winner"])) for r in rows]
        assert [int(r["c%d" % i]) for r in rows[:1] for i in range(9)] == \
            loaded.items()[0][0].cells.tolist()


def test_eval_certifies_what_was_certified_here(certified, beatable):
    with tempfile.TemporaryDirectory() as d:
        for table, status in [(certified, 0), (beatable, 3)]:
            path = os.path.join(d, "t.dat")
            table.save(path)
            assert tools("check", path).returncode == 0
            assert tools("eval", path, "--exit-code").returncode == status


SESSION = """
import os, sys
import trisolo
from trisolo import envs
folder = sys.argv[1]
table = trisolo.Table()
trisolo.train(table, seed=1, learner="sarsa", games=2000, until_certified=False,
              callback=lambda p: None)
trisolo.train(table, seed=1)
trisolo.judge(table)
path = os.path.join(folder, "t.dat")
table.save(path)
trisolo.Table.load(path)
for policy in [trisolo.GreedyPolicy(table), trisolo.MinimaxPolicy(), trisolo.RandomPolicy(),
               trisolo.NoisyMinimaxPolicy(0.5)]:
    policy(trisolo.Position())
    policy.action_probabilities(trisolo.Position())
for seat in (0, 1):
    env = envs.SingleAgentEnv(opponent=trisolo.GreedyPolicy(table), seat=seat,
                              render_mode="ansi")
    obs, info = env.reset(seed=seat)
    done = False
    while not done:
        obs, reward, done, _, info = env.step(int(info["action_mask"].argmax()))
    env.render()
two = envs.TwoPlayerEnv()
two.reset(seed=1)
for agent in two.agent_iter():
    obs, _, term, trunc, _ = two.last()
    two.step(None if term or trunc else int(obs["action_mask"].argmax()))
for bad in [lambda: trisolo.Table.load(os.path.join(folder, "none.dat")),
            lambda: trisolo.Position().play(0).play(0)]:
    try:
        bad()
    except trisolo.Error:
        pass
"""


def test_the_module_prints_nothing():
    with tempfile.TemporaryDirectory() as d:
        p = subprocess.run([sys.executable, "-c", SESSION, d], capture_output=True, timeout=120)
        assert (p.returncode, p.stdout, p.stderr) == (0, b"", b"")
