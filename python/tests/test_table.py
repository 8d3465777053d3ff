"""Tables: the records a position reads, their numpy and byte forms, and the data file through
the program's reader and safe save, each refusal as the exception a Python user expects, the
file left as it was."""
import builtins
import copy
import errno
import fcntl
import os
import pickle
import shutil
import subprocess
import sys
import tempfile

import numpy as np
import pytest

import trisolo
from conftest import read, write
from trisolo import Position, Table


def swapped(position):
    """The board with X and O swapped, X to move: the record a table's agent reads as O."""
    cells = [0 if c == 0 else 3 - c for c in position.cells]
    return Position.from_id(sum(c * 3 ** i for i, c in enumerate(cells)))


def test_a_position_reads_its_record_from_either_side(certified):
    items = certified.items()
    assert len(items) == len(certified) > 1000
    assert [p.id for p, _ in items] == sorted(p.id for p in certified)
    for position, record in items:
        assert record.position == position and record.id == position.id
        assert certified[position].values == record.values
        assert len(record.moves) == len(record.values)
        # Where O is to move, the table's agent reads the board it would be as X.
        if position.to_move == "X":
            as_o = swapped(position)
            if as_o.to_move == "O":
                assert as_o in certified and certified[as_o].values == record.values
    assert Position.parse("XXX/OO./...") not in certified
    with pytest.raises(KeyError):
        Table()[Position()]


def test_numpy_bytes_and_copies_give_the_same_table(certified):
    ids, values = certified.to_numpy()
    assert ids.dtype == np.uint32 and values.dtype == np.float32 and values.shape == (len(ids), 9)
    for i, (position, record) in enumerate(certified.items()):
        assert ids[i] == position.id
        assert [c for c in range(9) if not np.isnan(values[i, c])] == list(record.moves)
    for made in [Table.from_numpy(ids, values), certified.copy(), copy.deepcopy(certified),
                 pickle.loads(pickle.dumps(certified))]:
        assert made == certified and made is not certified
    # Tables are independent: training a copy leaves the original as it was.
    other = certified.copy()
    trisolo.train(other, games=500, until_certified=False, seed=9, opponent="random")
    assert other != certified and certified == Table.from_numpy(ids, values)


@pytest.mark.parametrize("ids, cells, words", [
    ([19683], {0: 1.0}, "row 0: board id 19683 above 19682"),
    ([0, 0], {0: 1.0}, "row 1: board id 0 listed twice"),
    ([1], {0: 1.0}, "row 0: move 0 on an occupied cell"),
    ([0], {4: np.inf}, "row 0: board 0, move 4: value inf is not finite"),
    ([0], {}, "row 0: game not over but no move listed"),
    ([-1], {0: 1.0}, "row 0: board id -1 is not one"),
])
def test_from_numpy_holds_the_files_rules(ids, cells, words):
    values = np.full((len(ids), 9), np.nan, dtype=np.float32)
    for row in range(len(ids)):
        for cell, value in cells.items():
            values[row, cell] = value
    with pytest.raises(ValueError, match=words):
        Table.from_numpy(np.array(ids), values)


@pytest.mark.parametrize("ids, values, error", [
    (np.array([0.0]), np.zeros((1, 9)), TypeError),
    (np.array([0]), np.zeros((1, 8)), ValueError),
    (np.array([0, 1]), np.zeros((1, 9)), ValueError),
])
def test_from_numpy_wants_its_shapes(ids, values, error):
    with pytest.raises(error):
        Table.from_numpy(ids, values)


@pytest.fixture
def folder():
    with tempfile.TemporaryDirectory() as d:
        yield d


def everything(folder):
    """Every file under `folder` but the lock files, with its bytes."""
    found = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            if not name.endswith(".lock"):
                found[os.path.relpath(path, folder)] = read(path)
    return found


def test_a_saved_table_loads_back_and_the_save_replaces_the_file_whole(folder, certified):
    path = os.path.join(folder, "t.dat")
    assert certified.save(path) == []
    assert Table.load(path) == certified
    assert Table.load(path.encode()) == certified
    # os.PathLike names too; a save over the file replaces it and leaves nothing beside it.
    import pathlib
    Table().save(pathlib.Path(path))
    assert len(Table.load(path)) == 0
    assert sorted(os.listdir(folder)) == ["t.dat", "t.dat.lock"]


def test_a_damaged_file_is_refused_with_where_and_why_and_kept_at_the_next_save(folder,
                                                                                 certified):
    path = os.path.join(folder, "t.dat")
    certified.save(path)
    good = read(path)
    # The fourth record's move count made 10.
    records, at = 0, 0
    while records < 3:
        at += 12 + 5 * int.from_bytes(good[at + 4:at + 8], "little", signed=True)
        records += 1
    damaged = good[:at + 4] + (10).to_bytes(4, "little") + good[at + 8:]
    write(path, damaged)
    with pytest.raises(trisolo.DamagedFileError) as caught:
        Table.load(path)
    e = caught.value
    assert (e.offset, e.reason, e.records, e.filename) == (at, "move count 10 above 9", 3, path)
    assert "damaged at byte %d" % at in str(e)
    assert len(e.table) == 3 and isinstance(e, trisolo.Error)
    assert read(path) == damaged
    # Saving what was read keeps the damaged file beside it first.
    kept = e.table.save(path)
    assert kept == [path + ".damaged"] and read(path + ".damaged") == damaged
    assert Table.load(path) == e.table


def test_a_file_another_run_holds_is_refused_and_left_alone(folder, certified):
    path = os.path.join(folder, "t.dat")
    Table().save(path)
    before = everything(folder)
    with open(path + ".lock", "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        with pytest.raises(trisolo.FileLockedError, match="is in use by another run"):
            certified.save(path)
        # A reader does not need the lock, as the tools read.
        assert len(Table.load(path)) == 0
    assert everything(folder) == before


@pytest.mark.parametrize("name, setup, error, errno_, words", [
    ("missing.dat", None, trisolo.FileNotFoundError, errno.ENOENT, "cannot open"),
    ("dir", "dir", trisolo.FileError, errno.EISDIR, "it is a directory"),
    ("fifo", "fifo", trisolo.FileError, None, "it is a FIFO"),
    ("loop", "loop", trisolo.FileError, errno.ELOOP, "symbolic links"),
])
def test_a_load_refused_is_the_named_error(folder, name, setup, error, errno_, words):
    path = os.path.join(folder, name)
    if setup == "dir":
        os.mkdir(path)
    elif setup == "fifo":
        os.mkfifo(path)
    elif setup == "loop":
        os.symlink(path, path)
    with pytest.raises(error, match=words) as caught:
        Table.load(path)
    assert caught.value.errno == errno_ and caught.value.filename == path
    if error is trisolo.FileNotFoundError:
        assert isinstance(caught.value, builtins.FileNotFoundError)


@pytest.mark.parametrize("name, error, words", [
    ("no/such/t.dat", trisolo.FileNotFoundError, "could not save the table"),
    ("dir", trisolo.FileError, "it is a directory"),
])
def test_a_save_refused_is_the_named_error_and_leaves_everything(folder, certified, name, error,
                                                                 words):
    os.mkdir(os.path.join(folder, "dir"))
    before = everything(folder)
    with pytest.raises(error, match=words):
        certified.save(os.path.join(folder, name))
    assert everything(folder) == before


# As root every file may be written, so the refusals of an ordinary user are met as one: the
# module is copied where that user can import it, and run there.
AS_USER = """
import os, sys
import trisolo
folder = sys.argv[1]
for what, act in [("load", lambda: trisolo.Table.load(os.path.join(folder, "closed.dat"))),
                  ("save", lambda: trisolo.Table().save(os.path.join(folder, "ro", "t.dat"))),
                  ("replace", lambda: trisolo.Table().save(os.path.join(folder, "kept.dat")))]:
    try:
        act()
        print(what, "done")
    except trisolo.PermissionError as e:
        print(what, isinstance(e, PermissionError), e.errno, e)
"""


def test_a_file_the_user_may_not_read_or_write_is_a_permission_error(folder, certified):
    root = os.geteuid() == 0
    if root and not shutil.which("setpriv"):
        pytest.skip("as root, another user needs setpriv")
    os.chmod(folder, 0o777)
    package = os.path.join(folder, "module")
    shutil.copytree(os.path.dirname(trisolo.__file__), os.path.join(package, "trisolo"))
    for top, dirs, names in os.walk(package):
        for n in dirs + names:
            os.chmod(os.path.join(top, n), 0o755)
    os.chmod(package, 0o755)
    certified.save(os.path.join(folder, "closed.dat"))
    certified.save(os.path.join(folder, "kept.dat"))
    os.mkdir(os.path.join(folder, "ro"))
    for name, mode in [("closed.dat", 0o000), ("kept.dat", 0o444), ("ro", 0o555)]:
        os.chmod(os.path.join(folder, name), mode)
    before = everything(folder)
    command = [sys.executable, "-c", AS_USER, folder]
    if root:
        command = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + command
    p = subprocess.run(command, capture_output=True, text=True, timeout=120,
                       env=dict(os.environ, PYTHONPATH=package))
    assert p.returncode == 0, p.stderr
    lines = p.stdout.splitlines()
    assert [line.split(" ", 3)[:3] for line in lines] == \
        [[what, "True", "13"] for what in ("load", "save", "replace")], lines
    assert "Permission denied" in lines[0]
    assert everything(folder) == before


# File names as Python gives them: str, bytes or os.PathLike, any bytes but NUL; every error
# under trisolo.Error with the name as given, whatever bytes it holds.
NAMES = [
    ("str", lambda folder: os.path.join(folder, "t\u00e9.dat")),
    ("bytes", lambda folder: os.path.join(folder.encode(), b"t.dat")),
    ("bytes, no UTF-8", lambda folder: os.path.join(folder.encode(), b"t\xff\xfe.dat")),
    ("str, no UTF-8 on disk", lambda folder: os.path.join(folder, os.fsdecode(b"t\xff.dat"))),
    ("os.PathLike", lambda folder: __import__("pathlib").Path(folder) / "t.dat"),
]


@pytest.mark.parametrize("kind, name", NAMES, ids=[kind for kind, _ in NAMES])
def test_a_file_name_is_any_bytes_and_errors_carry_it_as_given(folder, certified, kind, name):
    path = name(folder)
    assert certified.save(path) == []
    assert Table.load(path) == certified
    assert os.listdir(folder.encode()) != []
    missing = path / "x" if not isinstance(path, (str, bytes)) else \
        os.path.join(path, b"x" if isinstance(path, bytes) else "x")
    for act in (lambda: Table.load(missing), lambda: certified.save(missing)):
        with pytest.raises(trisolo.Error) as caught:
            act()
        assert caught.value.filename == missing and isinstance(str(caught.value), str)
    # A damaged file's name too, and the copy kept beside it in the name's own kind.
    write(path, read(path)[:-3])
    with pytest.raises(trisolo.DamagedFileError) as caught:
        Table.load(path)
    assert caught.value.filename == path
    kept = caught.value.table.save(path)
    suffix = b".damaged" if isinstance(path, bytes) else ".damaged"
    assert kept == [path + suffix if isinstance(path, (str, bytes)) else str(path) + suffix]
    assert os.path.exists(kept[0])


@pytest.mark.parametrize("path", ["fresh\0.dat", b"fresh\0.dat", "\0"])
def test_a_name_with_a_nul_is_refused_and_nothing_written(folder, path):
    before = os.listdir(folder)
    where = os.path.join(folder.encode() if isinstance(path, bytes) else folder, path)
    for act in (lambda: Table().save(where), lambda: Table.load(where)):
        with pytest.raises(ValueError, match="NUL"):
            act()
    assert os.listdir(folder) == before


def test_loads_in_one_thread_while_another_saves_keep_no_changed_copy(folder, certified):
    # The loads are this process's own, not changes by someone else.
    import threading
    path = os.path.join(folder, "t.dat")
    certified.save(path)
    done = threading.Event()
    loads = []

    def load():
        while not done.is_set():
            loads.append(len(Table.load(path)))

    reader = threading.Thread(target=load)
    reader.start()
    kept = []
    try:
        while len(kept) < 50 or len(loads) < 50:
            kept.append(certified.save(path))
    finally:
        done.set()
        reader.join()
    assert set(loads) == {len(certified)}
    assert kept == [[]] * len(kept) and sorted(os.listdir(folder)) == ["t.dat", "t.dat.lock"]
    # Someone else's file is still told from one's own.
    write(path, read(path))
    assert certified.save(path) == [path + ".changed"]


def descriptors():
    return len(os.listdir("/proc/self/fd"))


def test_a_damaged_file_keeps_no_descriptor_and_is_still_kept_at_the_save(folder, certified):
    good = os.path.join(folder, "good.dat")
    certified.save(good)
    damaged = read(good)[:-3]
    before = descriptors()
    for i in range(300):
        write(os.path.join(folder, "d%d.dat" % i), damaged)
        with pytest.raises(trisolo.DamagedFileError):
            Table.load(os.path.join(folder, "d%d.dat" % i))
    assert descriptors() == before
    # Its copy comes from the name, which still holds the file that was read: its very bytes.
    path = os.path.join(folder, "d0.dat")
    assert certified.save(path) == [path + ".damaged"]
    assert read(path + ".damaged") == damaged and Table.load(path) == certified
    # A damaged file that someone replaced since is theirs: kept as changed, their bytes.
    path = os.path.join(folder, "d1.dat")
    write(path + ".new", b"")
    os.replace(path + ".new", path)
    assert certified.save(path) == [path + ".changed"]
    assert read(path + ".changed") == b""
