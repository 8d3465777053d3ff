"""What a pickle of one of trisolo's objects calls to make it again: Python functions, which
pickle names by module and name (the C++ core's own functions it cannot name). Each makes the
object through the core's checks, so that no pickle makes a value the module would refuse."""
from . import _core


def position(id, to_move):
    return _core._position(id, to_move)


def record(id, moves, values, winner_code):
    return _core._record(id, moves, values, winner_code)


def table(data):
    return _core._table(data)


def progress(figures):
    return _core._progress(figures)


def train_result(games, seed, seconds, certified, best, stopped):
    return _core._train_result(games, seed, seconds, certified, best, stopped)


def seeded_policy(kind, p, seed, position):
    return _core._seeded_policy(kind, p, seed, position)
