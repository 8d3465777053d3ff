"""trisolo: 3x3 tic-tac-toe learned by Q-learning and SARSA, at C++ speed.

The engine's positions, the learners' tables and their data file, the one training loop that
trains a table until it is certified unbeatable and wins against random play as often as an
unbeatable player can, the exact judge of a table, the players as
policies, and environments shaped as Gymnasium's and PettingZoo's (trisolo.envs). Every rule
is the program's own C++: a table trained here and saved is the file `trisolo-tools` reads,
and back. Cells are 0 to 8, row by row from the top left; X moves first.

    import trisolo
    table = trisolo.Table()
    result = trisolo.train(table, seed=1)      # until unbeatable, at the best against random
    print(result, trisolo.judge(table))
    table.save("agents.dat")

Nothing here prints, but an environment made to show its board (render_mode="human"). Errors
are exceptions under trisolo.Error.
"""
from dataclasses import dataclass as _dataclass, field as _field
from fractions import Fraction as _Fraction
from typing import Optional as _Optional, Tuple as _Tuple


def _core_or_why():
    """The C++ core, or an ImportError that says in one line for which interpreter it was built
    and how to build it for this one, where this interpreter cannot load it."""
    try:
        from . import _core
        return _core
    except ImportError as error:
        import glob
        import importlib.machinery
        import os
        import sys
        here = os.path.dirname(os.path.abspath(__file__))
        built = [path for path in glob.glob(os.path.join(here, "_core.*"))
                 if not path.endswith(".pyi")]
        loadable = [suffix for suffix in importlib.machinery.EXTENSION_SUFFIXES
                    if os.path.exists(os.path.join(here, "_core" + suffix))]
        if not built or loadable:
            raise
        try:
            from ._build import PYTHON, VERSION, SOURCE
        except ImportError:
            PYTHON, VERSION, SOURCE = "another interpreter", "?", "a clone of trisolo"
        this = "%d.%d" % sys.version_info[:2]
        raise ImportError(
            "trisolo here was built for %s (Python %s), not for %s (Python %s): build it for "
            "this one with `%s -m pip install --no-build-isolation %s`"
            % (PYTHON, VERSION, sys.executable, this, sys.executable, SOURCE)) from None


_core = _core_or_why()
from ._core import (GreedyPolicy, MinimaxPolicy, NoisyMinimaxPolicy, Policy,  # noqa: E402
                    Position, Progress, RandomPolicy, Record, Table, TrainResult, __version__,
                    train)
from ._errors import (DamagedFileError, Error, FileError, FileLockedError,  # noqa: E402
                      FileNotFoundError, IllegalMoveError, PermissionError)

__all__ = [
    "Position", "Table", "Record", "train", "Progress", "TrainResult", "judge", "Judgement",
    "Seat", "Shares", "Place", "GivingAway", "Policy", "GreedyPolicy", "MinimaxPolicy",
    "RandomPolicy", "NoisyMinimaxPolicy", "Error", "IllegalMoveError", "FileError", "FileNotFoundError",
    "PermissionError", "FileLockedError", "DamagedFileError", "envs", "spaces",
]


def __getattr__(name):
    # The environments and spaces need numpy, which the rest does not: they are imported when
    # first asked for, and say then that numpy is missing.
    if name in ("envs", "spaces"):
        import importlib
        return importlib.import_module("." + name, __name__)
    raise AttributeError("module 'trisolo' has no attribute %r" % name)


def __dir__():
    return sorted(set(__all__) | {name for name in globals() if name.startswith("__")})

_OUTCOMES = {1: "win", 0: "draw", -1: "loss"}


@_dataclass(frozen=True)
class Shares:
    """Exact chances of a win, a draw and a loss, as fractions: each line of play against a
    player that picks every free cell with equal probability, counted, nothing sampled."""
    wins: _Fraction
    draws: _Fraction
    losses: _Fraction

    @property
    def floats(self) -> _Tuple[float, float, float]:
        """(wins, draws, losses) as floats from 0 to 1."""
        return float(self.wins), float(self.draws), float(self.losses)


@_dataclass(frozen=True)
class Seat:
    """The greedy policy from one seat: its worst outcome against every possible opponent,
    'win', 'draw' or 'loss'; a line of play that beats it when it is 'loss' (cells in the order
    played, the opener's first), else None; its exact shares against the random player; the
    shares of the best unbeatable player, who never loses and wins against the random player as
    often as that allows (191/192 moving first, 866/945 moving second); and how many positions
    of this seat give wins away (none: its shares are the best unbeatable player's)."""
    worst: str
    losing_line: _Optional[_Tuple[int, ...]]
    shares: Shares
    best: Shares
    giving_away: int


@_dataclass(frozen=True)
class Place:
    """A position the policy can be led into where its move is not minimax-optimal: the move,
    its value and the best value (1 win, 0 draw, -1 loss with best play after), the best moves,
    whether the table's record was ever trained (holds a value other than 0), and whether a
    perfect opponent can lead there. A blunder when the move loses and another does not."""
    position: Position
    move: int
    move_value: int
    best_value: int
    best_moves: _Tuple[int, ...]
    trained: bool
    perfect_leads_there: bool


@_dataclass(frozen=True)
class GivingAway:
    """A position the policy can be led into where its move is not one the best unbeatable
    player makes: the move and its value (1 win, 0 draw, -1 loss with best play after), its
    chance to win against the random player from there with best unbeatable play after it, the
    chance a best move keeps, the best moves, the seat it is reached from (True moving first)
    and whether the table's record was ever trained."""
    position: Position
    move: int
    move_value: int
    wins: _Fraction
    best_wins: _Fraction
    best_moves: _Tuple[int, ...]
    first: bool
    trained: bool


@_dataclass(frozen=True)
class Judgement:
    """What `trisolo-tools eval` finds, exactly: the greedy policy moving first and moving
    second, the positions it can be led into (`reached`), its blunders, every position where
    its move is not minimax-optimal and every one where it gives wins away against the random
    player, in ascending board id."""
    first: Seat
    second: Seat
    reached: int
    blunders: _Tuple[Place, ...]
    suboptimal: _Tuple[Place, ...]
    giving_away: _Tuple[GivingAway, ...]
    # eval's own words for the verdict and the shares, written where eval writes them.
    _text: str = _field(default="", repr=False, compare=False)

    @property
    def unbeatable(self) -> bool:
        """No opponent beats it from either seat: certified."""
        return self.first.worst != "loss" and self.second.worst != "loss"

    @property
    def best(self) -> bool:
        """Unbeatable, and its shares against the random player are the best an unbeatable
        player has from both seats: no position gives wins away."""
        return not self.giving_away

    def __str__(self):
        return self._text.rstrip("\n")


def _shares(shares):
    return Shares(*(_Fraction(shares[k], shares["total"]) for k in ("wins", "draws", "losses")))


def _seat(found, which):
    worst = found[which]
    return Seat(_OUTCOMES[worst], tuple(found[which + "_line"]) if worst < 0 else None,
                _shares(found[which + "_shares"]), _shares(found[which + "_best"]),
                sum(p["first"] == (which == "first") for p in found["giving_away"]))


def _places(found):
    return tuple(Place(Position.from_id(p["id"]), p["move"], p["move_value"], p["best_value"],
                       tuple(p["best_moves"]), p["trained"], p["perfect_leads_there"])
                 for p in found)


def _away(found):
    return tuple(GivingAway(Position.from_id(p["id"]), p["move"], p["move_value"],
                            _Fraction(p["wins"], p["parts"]), _Fraction(p["best_wins"], p["parts"]),
                            tuple(p["best_moves"]), p["first"], p["trained"])
                 for p in found)


def judge(table_or_policy) -> Judgement:
    """Judges the greedy policy of a Table (or a GreedyPolicy) exactly, as `trisolo-tools eval`
    does: its worst outcome against every possible opponent from each seat with a losing line,
    its exact shares against the random player (fractions.Fraction, and floats) beside the best
    unbeatable player's, the positions where its move is not minimax-optimal, the blunders among
    them, and those where it gives wins away against the random player. The policy is
    the Q-learning agent's greedy choice (a win at once first, then the largest value), also
    for a table SARSA trained, as eval and train judge it."""
    table = table_or_policy.table if isinstance(table_or_policy, GreedyPolicy) \
        else table_or_policy
    if not isinstance(table, Table):
        raise TypeError("judge wants a Table or a GreedyPolicy, not %s"
                        % type(table_or_policy).__name__)
    found = _core._judge(table)
    return Judgement(_seat(found, "first"), _seat(found, "second"), found["reached"],
                     _places(found["blunders"]), _places(found["suboptimal"]),
                     _away(found["giving_away"]), found["text"])

