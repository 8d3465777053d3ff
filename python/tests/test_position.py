"""Positions against the independent model of the rules, every reachable one; and what a
position refuses."""
import pickle

import numpy as np
import pytest

import rules
import trisolo
from trisolo import Position

SIGNS = {1: "X", 2: "O", 0: None}


def reachable():
    """Every position of the game as the module reaches it by playing, X opening from the
    empty board and O from each of its first moves: (Position, cells, mover, 0 for nobody)."""
    empty = (0,) * 9
    stack = [(Position(), empty, 1)] + [(Position.parse("O%d" % c), rules.play(empty, c, 2), 1)
                                        for c in range(9)]
    found, seen = [], set()
    while stack:
        position, cells, mover = stack.pop()
        if (cells, mover) in seen:
            continue
        seen.add((cells, mover))
        found.append((position, cells, mover))
        for c in rules.legal(cells):
            after = rules.play(cells, c, mover)
            stack.append((position.play(c), after, 0 if rules.over(after) else 3 - mover))
    return found


POSITIONS = reachable()


def test_every_reachable_position_answers_as_the_rules_say():
    # X opening: 5478 positions, the known count of the game; O opening as many again but
    # the empty board.
    assert len(POSITIONS) == 5478 + 5477
    for position, cells, mover in POSITIONS:
        assert tuple(position.cells) == cells
        assert position.id == rules.board_id(cells)
        assert position.to_move == SIGNS[mover]
        assert position.winner == SIGNS[rules.winner(cells)]
        assert position.is_terminal() == rules.over(cells)
        assert position.legal_moves() == tuple(rules.legal(cells))
        mask = position.legal_mask()
        assert mask.dtype == np.int8 and list(np.flatnonzero(mask)) == rules.legal(cells)
        w = rules.winner(cells)
        expected = (0.0, 0.0) if not w else ((1.0, -1.0) if w == 1 else (-1.0, 1.0))
        assert position.returns() == expected
        if mover:
            assert position.value() == rules.value(cells, mover)
            assert position.best_moves() == tuple(rules.best_moves(cells, mover))
        else:
            assert position.best_moves() == ()


def test_every_notation_names_the_position_back():
    for position, _, _ in POSITIONS:
        assert eval(repr(position), {"Position": Position}) == position
        assert pickle.loads(pickle.dumps(position)) == position
        assert hash(Position.from_id(position.id, to_move=position.to_move)) == hash(position)
        parsed = Position.parse(str(position))
        # A picture names the board; where both have as many marks it gives the move to X.
        assert parsed.cells.tolist() == position.cells.tolist()
        assert parsed.id == Position.parse(str(position.id)).id == position.id


@pytest.mark.parametrize("text, picture, to_move", [
    ("X4 O0", "O../.X./...", "X"),
    ("O4 X0", "X../.O./...", "O"),       # O opened: O is to move though the marks are even
    ("o4x0", "X../.O./...", "O"),
    ("O.X/.../...", "O.X/.../...", "X"),
    ("2", "O../.../...", "X"),           # an id: O has a mark more, X moves
    ("X0 O3 X1 O4 X2", "XXX/OO./...", None),
])
def test_the_tools_notations(text, picture, to_move):
    p = Position.parse(text)
    assert (str(p), p.to_move) == (picture, to_move)


@pytest.mark.parametrize("make, error, words", [
    (lambda: Position().play(4).play(4), trisolo.IllegalMoveError, "cell 4 is taken"),
    (lambda: Position.parse("X0 O3 X1 O4 X2").play(8), trisolo.IllegalMoveError,
     "the game is over"),
    (lambda: Position.from_id(19682).play(0), trisolo.IllegalMoveError, "no game reaches"),
    (lambda: Position().play(9), ValueError, "from 0 to 8, not 9"),
    (lambda: Position().play(-1), ValueError, "from 0 to 8, not -1"),
    (lambda: Position().play("4"), TypeError, "not str"),
    (lambda: Position().play(4.0), TypeError, "not float"),
    (lambda: Position.from_id(19683), ValueError, "0 to 19682, not 19683"),
    (lambda: Position.from_id(1, to_move="X"), ValueError, "O is to move, not X"),
    (lambda: Position.from_id(0, to_move="x"), ValueError, "'X', 'O' or None"),
    (lambda: Position.parse("X4 X0"), ValueError, "X cannot move twice in a row"),
    (lambda: Position.parse("XXX/XXX/XXX"), ValueError, "no game reaches"),
    (lambda: Position.parse(""), ValueError, "is not a position"),
    (lambda: Position.parse("X0 O3 X1 O4 X2").value(), ValueError, "the game is over"),
])
def test_refusals(make, error, words):
    with pytest.raises(error, match=words):
        make()


def test_an_illegal_move_is_a_module_error_and_a_value_error():
    with pytest.raises(trisolo.Error):
        Position().play(0).play(0)
    with pytest.raises(ValueError):
        Position().play(0).play(0)


def test_a_position_does_not_change():
    p = Position().play(4)
    with pytest.raises(ValueError):
        p.cells[0] = 1
    p.play(0)
    assert str(p) == ".../.X./..."
    assert {Position().play(4), Position.parse("X4"), p} == {p}
    assert "<table" in p._repr_html_()
