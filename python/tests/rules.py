"""An independent model of the game's rules in plain Python, written from the rules alone, for
the tests to hold the module against: cells 0 to 8 row by row, 0 empty, 1 X, 2 O."""
from functools import lru_cache

LINES = [(0, 1, 2), (3, 4, 5), (6, 7, 8), (0, 3, 6), (1, 4, 7), (2, 5, 8), (0, 4, 8), (2, 4, 6)]


def holds_line(cells, sign):
    return any(all(cells[i] == sign for i in line) for line in LINES)


def winner(cells):
    """The sign holding a line, else 0."""
    for sign in (1, 2):
        if holds_line(cells, sign):
            return sign
    return 0


def over(cells):
    return winner(cells) != 0 or 0 not in cells


def legal(cells):
    return [] if over(cells) else [i for i, c in enumerate(cells) if c == 0]


def play(cells, cell, sign):
    assert cells[cell] == 0
    return tuple(sign if i == cell else c for i, c in enumerate(cells))


def board_id(cells):
    return sum(c * 3 ** i for i, c in enumerate(cells))


@lru_cache(maxsize=None)
def value(cells, mover):
    """The value for `mover` with best play on both sides: 1 a win, 0 a draw, -1 a loss."""
    w = winner(cells)
    if w:
        return 1 if w == mover else -1
    if 0 not in cells:
        return 0
    return max(-value(play(cells, c, mover), 3 - mover) for c in legal(cells))


def best_moves(cells, mover):
    v = value(cells, mover)
    return [c for c in legal(cells) if -value(play(cells, c, mover), 3 - mover) == v]


def every_position(opener=1):
    """Every position some game reaches with `opener` moving first: (cells, mover or 0)."""
    seen = {}
    stack = [((0,) * 9, opener)]
    while stack:
        cells, mover = stack.pop()
        if (cells, mover) in seen:
            continue
        seen[(cells, mover)] = True
        for c in legal(cells):
            nxt = play(cells, c, mover)
            stack.append((nxt, 0 if over(nxt) else 3 - mover))
    return list(seen)
