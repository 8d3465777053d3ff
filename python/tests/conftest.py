"""What the module's tests share: the build's programs, and tables trained once per run."""
import os
import subprocess

import pytest

import trisolo

BUILD = os.environ.get("TRISOLO_BUILD", os.path.join(os.path.dirname(__file__), "..", "..",
                                                     "build"))
TOOLS = os.path.join(BUILD, "trisolo-tools")
TIMEOUT = 300


def tools(*args, cwd=None, env=None):
    """trisolo-tools with `args`, its output captured."""
    return subprocess.run([TOOLS] + [str(a) for a in args], capture_output=True, cwd=cwd,
                          env=env, timeout=TIMEOUT)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


@pytest.fixture(scope="session")
def certified():
    """A table the loop certified from an empty one, seed 1."""
    table = trisolo.Table()
    assert trisolo.train(table, seed=1).certified
    return table


@pytest.fixture(scope="session")
def beatable():
    """A table SARSA learned against the random player for a few thousand games, beatable."""
    table = trisolo.Table()
    trisolo.train(table, learner="sarsa", opponent="random", games=3000, seed=2,
                  until_certified=False)
    return table
