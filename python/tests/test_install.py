"""`pip install .` from a clone, without a package index (--no-build-isolation, with what Debian
has): into a fresh venv of the `python3` first on PATH, and into a venv of Debian's
/usr/bin/python3 with its site packages; then a wheel, built once, into another fresh venv. Each
imports the module, trains and saves a table that the tools certify, and plays the
environments where numpy is there (else they say they need it). The clone is a copy of this
one's sources, so that the builds leave nothing here."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

import pytest

from conftest import tools

SOURCE = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
TIMEOUT = 900
# Debian's wheel of `wheel` (python3-wheel-whl): setuptools builds wheels with it, and a venv
# has none of its own.
WHEELS = glob.glob("/usr/share/python-wheels/wheel-*.whl")

USES = """
import os, sys
import trisolo
table = trisolo.Table()
result = trisolo.train(table, seed=1)
table.save(sys.argv[1])
print(trisolo.__file__)
print(result.certified, trisolo.judge(table).unbeatable)
try:
    from trisolo import envs
except ImportError as e:
    print(e)
else:
    env = envs.SingleAgentEnv(opponent=trisolo.GreedyPolicy(table), seat="alternate")
    rewards = []
    for episode in range(20):
        obs, info = env.reset(seed=episode)
        terminated = False
        while not terminated:
            obs, reward, terminated, _, info = env.step(int(info["action_mask"].argmax()))
        rewards.append(reward)
    print("played", max(rewards) <= 0)
"""


def run(command, **kwargs):
    p = subprocess.run(command, capture_output=True, text=True, timeout=TIMEOUT, **kwargs)
    assert p.returncode == 0, (command, p.stdout[-3000:], p.stderr[-3000:])
    return p


@pytest.fixture(scope="module")
def clone():
    with tempfile.TemporaryDirectory() as folder:
        copy = os.path.join(folder, "trisolo")
        shutil.copytree(SOURCE, copy, symlinks=True, ignore=shutil.ignore_patterns(
            "build*", ".git", "__pycache__", "*.dat", "*.lock", ".ipynb_checkpoints"))
        yield copy


def venv(folder, python, *options):
    """A fresh venv of `python`, with wheel from Debian where it has none: its interpreter."""
    run([python, "-m", "venv", *options, folder])
    inside = os.path.join(folder, "bin", "python")
    has = subprocess.run([inside, "-c", "import setuptools, wheel"], capture_output=True)
    if has.returncode != 0:
        if subprocess.run([inside, "-c", "import setuptools"]).returncode != 0:
            pytest.skip("%s's venvs have no setuptools, and none is at hand without an index"
                        % python)
        if not WHEELS:
            pytest.skip("no wheel of `wheel` at hand: install python3-wheel-whl")
        run([inside, "-m", "pip", "install", "--no-index", WHEELS[0]])
    return inside


def build_env():
    # As many jobs as make's default for the tests, at most; nothing from a network.
    return dict(os.environ, CMAKE_BUILD_PARALLEL_LEVEL="2", PIP_NO_INDEX="1",
                PIP_DISABLE_PIP_VERSION_CHECK="1", PYTHONPATH="")


def check_uses(python, folder, numpy):
    path = os.path.join(folder, "t.dat")
    lines = run([python, "-c", USES, path], cwd=folder, env=build_env()).stdout.splitlines()
    venv_root = os.path.dirname(os.path.dirname(python))
    assert lines[0].startswith(venv_root), lines  # the installed module, not a build tree's
    assert lines[1] == "True True"
    if numpy:
        assert lines[2] == "played True"
    else:
        assert "need numpy" in lines[2] and python in lines[2]
    for command in (["eval", path, "--exit-code"], ["check", path]):
        assert tools(*command).returncode == 0


def has_numpy(python):
    return subprocess.run([python, "-c", "import numpy"], capture_output=True).returncode == 0


def test_pip_installs_into_a_venv_of_the_first_python3_on_path_and_its_wheel_into_another(clone):
    first = shutil.which("python3")
    if first is None:
        pytest.skip("no python3 on PATH")
    with tempfile.TemporaryDirectory() as folder:
        python = venv(os.path.join(folder, "venv"), first)
        run([python, "-m", "pip", "install", "--no-build-isolation", clone], cwd=folder,
            env=build_env())
        check_uses(python, folder, has_numpy(python))
        # A wheel of the same build (nothing compiled again), into a fresh venv.
        wheels = os.path.join(folder, "wheels")
        run([python, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps", "-w", wheels,
             clone], cwd=folder, env=build_env())
        built = glob.glob(os.path.join(wheels, "trisolo-*.whl"))
        assert len(built) == 1
        other = venv(os.path.join(folder, "other"), first)
        run([other, "-m", "pip", "install", built[0]], cwd=folder, env=build_env())
        check_uses(other, folder, has_numpy(other))


def test_pip_installs_into_a_venv_of_debians_python_with_its_site_packages(clone):
    if not os.access("/usr/bin/python3", os.X_OK):
        pytest.skip("no /usr/bin/python3")
    with tempfile.TemporaryDirectory() as folder:
        python = venv(os.path.join(folder, "venv"), "/usr/bin/python3", "--system-site-packages")
        run([python, "-m", "pip", "install", "--no-build-isolation", clone], cwd=folder,
            env=build_env())
        check_uses(python, folder, has_numpy(python))
