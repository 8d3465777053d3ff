"""What a user sees of the package before calling anything: its names, a signature for every
function and method, and the one line an interpreter the build was not made for says."""
import glob
import importlib.machinery
import inspect
import os
import shutil
import subprocess
import sys
import tempfile

import trisolo
from trisolo import envs, spaces


def test_dir_lists_what_the_package_offers_and_nothing_it_used():
    names = [name for name in dir(trisolo) if not name.startswith("__")]
    assert names == sorted(trisolo.__all__)
    for used in ("Optional", "Tuple", "dataclass", "field", "Fraction", "np"):
        assert used not in dir(trisolo) and not hasattr(trisolo, used)


def callables():
    """Every public function, class and method of the package, with where it is."""
    for module in (trisolo, envs, spaces):
        for name in getattr(module, "__all__", None) or [n for n in vars(module)
                                                          if not n.startswith("_")]:
            item = getattr(module, name)
            if inspect.ismodule(item) or not callable(item):
                continue
            if getattr(item, "__module__", "").split(".")[0] != "trisolo":
                continue
            yield "%s.%s" % (module.__name__, name), item
            if inspect.isclass(item):
                for attribute, value in vars(item).items():
                    if attribute.startswith("_") and attribute not in ("__init__", "__call__"):
                        continue
                    method = getattr(item, attribute)
                    if callable(method) and not inspect.isclass(method):
                        yield "%s.%s.%s" % (module.__name__, name, attribute), method


# What only the module makes: calling them is refused.
MADE_BY_THE_MODULE = (trisolo.Record, trisolo.Progress, trisolo.TrainResult, trisolo.Policy)


def test_inspect_reads_a_signature_for_every_function_and_method():
    seen = 0
    for where, item in callables():
        # Exceptions take Python's own arguments, as builtins' do, which inspect cannot read.
        if item in MADE_BY_THE_MODULE or inspect.isclass(item) and \
                issubclass(item, BaseException):
            continue
        try:
            inspect.signature(item)
        except (ValueError, TypeError) as e:
            raise AssertionError("no signature for %s: %s" % (where, e))
        seen += 1
    assert seen > 60
    train = inspect.signature(trisolo.train)
    assert list(train.parameters)[:3] == ["table", "learner", "opponent"]
    assert train.parameters["seed"].default is None
    assert train.parameters["games"].default == 1000000
    assert train.parameters["learner"].kind is inspect.Parameter.KEYWORD_ONLY
    assert str(inspect.signature(trisolo.Position.play)) == "(self, cell)"
    assert str(inspect.signature(trisolo.Position().play)) == "(cell)"
    assert str(inspect.signature(trisolo.Table.load)) == "(path)"
    assert str(inspect.signature(trisolo.NoisyMinimaxPolicy)) == "(p, *, seed=None)"
    assert str(inspect.signature(envs.SingleAgentEnv().step)) == "(action)"
    assert "(self, position)" in str(inspect.signature(trisolo.GreedyPolicy.__call__))


def test_an_interpreter_the_build_was_not_made_for_says_so_in_one_line():
    # The package as built, its core renamed for an ABI no interpreter here has.
    here = os.path.dirname(trisolo.__file__)
    with tempfile.TemporaryDirectory() as folder:
        package = os.path.join(folder, "trisolo")
        shutil.copytree(here, package)
        for core in glob.glob(os.path.join(package, "_core*.so")):
            os.rename(core, os.path.join(package, "_core.cpython-29-x86_64-linux-gnu.so"))
        p = subprocess.run([sys.executable, "-c", "import trisolo"], capture_output=True,
                           text=True, timeout=60, cwd=folder,
                           env=dict(os.environ, PYTHONPATH=folder))
    assert p.returncode == 1
    last = p.stderr.strip().splitlines()[-1]
    assert last.startswith("ImportError: trisolo here was built for ")
    assert "not for %s (Python %d.%d)" % ((sys.executable,) + sys.version_info[:2]) in last
    assert "%s -m pip install --no-build-isolation " % sys.executable in last
    # The interpreter it was built for is this one, which loads it.
    assert any(os.path.basename(trisolo._core.__file__).endswith(suffix)
               for suffix in importlib.machinery.EXTENSION_SUFFIXES)
