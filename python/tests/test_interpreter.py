"""Nothing the module does ends the interpreter: training threads still running at exit, Ctrl-C
while a thread is joined, pickles under every protocol, objects made without their value. Each
case runs in an interpreter of its own, whose exit status, output and files are checked."""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

import pytest

import trisolo
from conftest import tools

TIMEOUT = 120


def python(script, *args, **kwargs):
    return subprocess.Popen([sys.executable, "-c", script] + [str(a) for a in args],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kwargs)


def finished(process):
    out, err = process.communicate(timeout=TIMEOUT)
    return process.returncode, out, err


def left_in(folder):
    """The files a run left in `folder`, the lock files aside."""
    return sorted(name for name in os.listdir(folder) if not name.endswith(".lock"))


# A training thread that the interpreter's exit meets: each ends after its game, and the
# process exits 0, with nothing on standard error and no temporary file left.
TRAIN = """trisolo.train(trisolo.Table(), opponent="random", games=10 ** 8, chunk=10 ** 8,
                      until_certified=False, seed=1)"""
AT_EXIT = {
    "a daemon thread training": TRAIN,
    "a daemon thread training with a callback": """trisolo.train(trisolo.Table(),
        opponent="random", games=10 ** 8, chunk=500, until_certified=False, seed=1,
        callback=lambda progress: None)""",
    "a daemon thread that trains again and again": """while True:
        trisolo.train(trisolo.Table(), games=10 ** 6, chunk=100, seed=1, until_certified=False)""",
    "a daemon thread that saves again and again": """table = trisolo.Table()
    trisolo.train(table, seed=1)
    while True:
        table.save(os.path.join(folder, "t.dat"))""",
    "a daemon thread that loads and judges again and again": """table = trisolo.Table()
    trisolo.train(table, seed=1)
    table.save(os.path.join(folder, "t.dat"))
    while True:
        trisolo.judge(trisolo.Table.load(os.path.join(folder, "t.dat")))""",
}
AT_EXIT_SCRIPT = """
import os, sys, threading, time
import trisolo
folder = sys.argv[1]
started = threading.Event()
def run():
    started.set()
    {work}
threading.Thread(target=run, daemon=True).start()
started.wait()
time.sleep(0.5)
"""


@pytest.mark.parametrize("case", AT_EXIT)
def test_the_interpreter_exits_whole_with_work_still_going_in_a_thread(case):
    with tempfile.TemporaryDirectory() as folder:
        status, out, err = finished(python(AT_EXIT_SCRIPT.format(work=AT_EXIT[case]), folder))
        assert (status, out, err) == (0, "", "")
        assert set(left_in(folder)) <= {"t.dat"}
        if left_in(folder):
            assert tools("check", os.path.join(folder, "t.dat")).returncode == 0


JOINED = """
import os, sys, threading
import trisolo
path = sys.argv[1]
def run():
    table = trisolo.Table()
    result = trisolo.train(table, opponent="random", games=10 ** 8, chunk=10 ** 8,
                           until_certified=False, seed=1,
                           callback=lambda progress: print("check", progress.games, flush=True))
    # Written at once: past the exit's wait, the interpreter may end this thread at any time.
    os.write(1, ("returned %d %s\\n" % (result.games, result.stopped)).encode())
    table.save(path)
thread = threading.Thread(target=run)
thread.start()
thread.join()
"""


def test_ctrl_c_while_joining_a_training_thread_is_a_keyboard_interrupt():
    # The first Ctrl-C interrupts the join; the interpreter then waits for the thread, as for
    # every thread that is no daemon, and a second one ends that wait: the run stops after its
    # game and returns. Its save after that may be cut short by the exit, but never torn.
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "t.dat")
        p = python(JOINED, path)
        assert p.stdout.readline() == "check 0\n"
        time.sleep(0.5)
        p.send_signal(signal.SIGINT)
        time.sleep(0.5)
        p.send_signal(signal.SIGINT)
        status, out, err = finished(p)
        assert status in (-signal.SIGINT, 128 + signal.SIGINT), (status, err)
        assert "KeyboardInterrupt" in err and "terminate called" not in err
        words = out.split()
        assert words[0] == "returned" and len(words) == 3, out
        assert 0 < int(words[1]) < 10 ** 8 and words[2] == "True"
        assert set(left_in(folder)) <= {"t.dat"}
        if left_in(folder):
            assert len(trisolo.Table.load(path)) > 0
            assert tools("check", path).returncode == 0


# Objects and pickles: every protocol gives the object back, or a TypeError; no object is
# made without its value (where one can be made without arguments, an empty one); a pickle is
# checked as the constructors check.
PICKLED = """
import copy, pickle, sys
import trisolo
from trisolo import envs
table = trisolo.Table()
trisolo.train(table, seed=1, games=1000, until_certified=False)
checks = []
result = trisolo.train(trisolo.Table(), seed=2, games=600, callback=checks.append,
                       until_certified=False)
env = envs.SingleAgentEnv(opponent=trisolo.GreedyPolicy(table), seat="alternate")
env.reset(seed=4)
env.step(env.position.legal_moves()[0])
two = envs.TwoPlayerEnv()
two.reset(seed=5)
two.step(4)
objects = {
    "position": trisolo.Position.parse("X4 O0"),
    "table": table,
    "record": table[trisolo.Position()],
    "greedy": trisolo.GreedyPolicy(table),
    "minimax": trisolo.MinimaxPolicy(seed=6),
    "random": trisolo.RandomPolicy(seed=7),
    "noisy": trisolo.NoisyMinimaxPolicy(0.25, seed=8),
    "judgement": trisolo.judge(table),
    "progress": checks[-1],
    "result": result,
    "env": env,
    "two": two,
}
def same(a, b):
    if isinstance(a, trisolo.Policy):
        position = trisolo.Position.parse("X4")
        return type(a) is type(b) and [a(position) for _ in range(20)] == \\
            [b(position) for _ in range(20)]
    if isinstance(a, (trisolo.Record, trisolo.Progress, trisolo.TrainResult)):
        names = [n for n in dir(type(a)) if isinstance(getattr(type(a), n), property)]
        return type(a) is type(b) and len(names) > 3 and \
            [getattr(a, n) for n in names] == [getattr(b, n) for n in names]
    if isinstance(a, envs.SingleAgentEnv):
        return (a.position, a.sign, a.np_random_seed) == (b.position, b.sign, b.np_random_seed) \\
            and a.step(a.position.legal_moves()[0])[1:4] == \
            b.step(b.position.legal_moves()[0])[1:4]
    if isinstance(a, envs.TwoPlayerEnv):
        return a.position == b.position and a.agent_selection == b.agent_selection
    return a == b
name, how = sys.argv[1], sys.argv[2]
made = objects[name]
if how == "reduce":
    # What pickle and copy ask of an object, asked directly; rebuilt as copy rebuilds it.
    assert isinstance(made.__reduce_ex__(0), tuple)
    again = copy._reconstruct(made, None, *made.__reduce__())
elif how == "copy":
    again = copy.copy(made)
elif how == "deepcopy":
    again = copy.deepcopy(made)
else:
    again = pickle.loads(pickle.dumps(made, int(how)))
print(same(made, again))
"""
OBJECTS = ["position", "table", "record", "greedy", "minimax", "random", "noisy", "judgement",
           "progress", "result", "env", "two"]


@pytest.mark.parametrize("how", ["0", "1", "2", "3", "4", "5", "reduce", "copy", "deepcopy"])
@pytest.mark.parametrize("name", OBJECTS)
def test_every_object_pickles_and_copies_under_every_protocol(name, how):
    status, out, err = finished(python(PICKLED, name, how))
    assert (status, out, err) == (0, "True\n", "")


REFUSED = """
import copyreg, pickle, sys
import trisolo
import trisolo._pickles
from trisolo import envs
case = sys.argv[1]
cases = {
    "Table.__new__": lambda: trisolo.Table.__new__(trisolo.Table),
    "Position.__new__": lambda: trisolo.Position.__new__(trisolo.Position),
    "Record.__new__": lambda: trisolo.Record.__new__(trisolo.Record),
    "GreedyPolicy.__new__": lambda: trisolo.GreedyPolicy.__new__(trisolo.GreedyPolicy),
    "Policy.__new__": lambda: trisolo.Policy.__new__(trisolo.Policy),
    "SingleAgentEnv.__new__": lambda: envs.SingleAgentEnv.__new__(envs.SingleAgentEnv),
    "object.__new__": lambda: object.__new__(trisolo.Table),
    "a pickle without state": lambda: pickle.loads(
        b"\\x80\\x02ctrisolo._core\\nTable\\nq\\x00)\\x81q\\x01."),
    "copyreg's reconstructor": lambda: copyreg._reconstructor(trisolo.Position, object, None),
    "the environment's core": lambda: pickle.dumps(trisolo._core._SingleAgentEnv()),
    "a position with a mover of 7": lambda: trisolo._pickles.position(0, 7),
    "a position nobody moves in while X does": lambda: trisolo._pickles.position(0, None),
    "a position of board 45927": lambda: trisolo._pickles.position(45927, "X"),
    "a position O moves in while X does": lambda: trisolo._pickles.position(1, "X"),
    "a table of damaged bytes": lambda: trisolo._pickles.table(b"\\x00\\x00"),
}
try:
    print("made", repr(cases[case]()))
except (TypeError, ValueError, trisolo.Error) as e:
    print(type(e).__name__)
"""
REFUSALS = {
    "Table.__new__": "TypeError", "Position.__new__": "TypeError",
    "Record.__new__": "TypeError", "GreedyPolicy.__new__": "TypeError",
    "Policy.__new__": "TypeError", "SingleAgentEnv.__new__": "TypeError",
    "object.__new__": "TypeError",
    # The slot a pickle's NEWOBJ calls makes the value too: an empty table, whole.
    "a pickle without state": "made <trisolo.Table of 0 records>",
    "copyreg's reconstructor": "TypeError", "the environment's core": "TypeError",
    "a position with a mover of 7": "ValueError",
    "a position nobody moves in while X does": "ValueError",
    "a position of board 45927": "ValueError", "a position O moves in while X does": "ValueError",
    "a table of damaged bytes": "DamagedFileError",
}


@pytest.mark.parametrize("case", REFUSALS)
def test_no_object_is_made_without_its_value_nor_from_a_pickle_the_module_would_refuse(case):
    status, out, err = finished(python(REFUSED, case))
    assert (status, out, err) == (0, REFUSALS[case] + "\n", "")


WITHOUT_NUMPY = """
import os, sys
sys.modules["numpy"] = None  # import numpy fails, as where it is not installed
import trisolo
table = trisolo.Table()
result = trisolo.train(table, seed=1)
judged = trisolo.judge(table)
path = os.path.join(sys.argv[1], "t.dat")
table.save(path)
assert trisolo.Table.load(path) == table and result.certified and judged.unbeatable
assert str(trisolo.Position().play(4)) == ".../.X./..."
for needs in (lambda: trisolo.envs, lambda: trisolo.Position().cells, lambda: table.to_numpy()):
    try:
        needs()
    except ImportError as e:
        print(e)
"""


def test_without_numpy_all_but_the_arrays_works_and_the_arrays_say_they_need_it():
    with tempfile.TemporaryDirectory() as folder:
        status, out, err = finished(python(WITHOUT_NUMPY, folder))
        assert (status, err) == (0, ""), err
        lines = out.splitlines()
        assert len(lines) == 3
        for line, what in zip(lines, ["environments", "Position.cells", "Table.to_numpy"]):
            assert what in line and re.search(r"needs? numpy", line), line
            assert sys.executable in line
        assert tools("eval", os.path.join(folder, "t.dat"), "--exit-code").returncode == 0
