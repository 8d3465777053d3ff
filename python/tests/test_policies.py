"""The policies: their moves against the rules and the table from either side, their chances
against their draws, and their seeds, each policy's stream its own."""
import math

import pytest

import rules
import trisolo
from test_position import POSITIONS
from trisolo import Position

OPEN = [(p, cells, mover) for p, cells, mover in POSITIONS if mover]
SEEDED = [lambda seed: trisolo.MinimaxPolicy(seed=seed),
          lambda seed: trisolo.RandomPolicy(seed=seed),
          lambda seed: trisolo.NoisyMinimaxPolicy(0.4, seed=seed)]


def test_minimax_plays_a_best_move_for_either_side_everywhere():
    policy = trisolo.MinimaxPolicy(seed=1)
    for position, cells, mover in OPEN:
        assert policy(position) in rules.best_moves(cells, mover)


def test_greedy_plays_the_tables_choice_for_either_side(beatable):
    policy = trisolo.GreedyPolicy(beatable)
    assert policy.table is beatable
    met = {"X": 0, "O": 0}
    for position, cells, mover in OPEN:
        if position not in beatable:
            continue
        record = beatable[position]
        # A move that wins at once first, then the first largest value.
        wins = [m for m in record.moves if rules.winner(rules.play(cells, m, mover)) == mover]
        best = max(record.values)
        expected = wins[0] if wins else record.moves[record.values.index(best)]
        assert policy(position) == expected
        assert policy.action_probabilities(position) == {expected: 1.0}
        met[position.to_move] += 1
    assert min(met.values()) > 500


@pytest.mark.parametrize("make", SEEDED + [lambda seed: trisolo.NoisyMinimaxPolicy(1, seed=seed)])
def test_the_chances_are_those_of_the_draws(make):
    policy = make(3)
    for text in ["", "X4", "X0 O4 X8", "O0 X4", "X4 O0 X8 O2"]:
        position = Position.parse(text) if text else Position()
        chances = policy.action_probabilities(position)
        assert set(chances) <= set(position.legal_moves())
        assert math.isclose(sum(chances.values()), 1)
        n = 6000
        counts = {}
        for _ in range(n):
            cell = policy(position)
            counts[cell] = counts.get(cell, 0) + 1
        assert set(counts) == {c for c, p in chances.items() if p > 0}, text
        for cell, p in chances.items():
            # Five standard deviations of a binomial count: a seeded draw, far inside.
            assert abs(counts.get(cell, 0) - n * p) <= 5 * math.sqrt(n * p * (1 - p)) + 1, text


@pytest.mark.parametrize("make", SEEDED)
def test_a_seed_replays_and_each_policy_draws_from_its_own_stream(make):
    positions = [p for p, _, _ in OPEN[:300]]
    single = make(8)
    alone = [single(p) for p in positions for _ in range(2)]
    a, b = make(8), make(9)
    # Another policy's draws in between change nothing of this one's.
    mixed = []
    for p in positions:
        for _ in range(2):
            mixed.append(a(p))
            b(p)
    assert mixed == alone
    unseeded = make(None)
    replay = make(unseeded.seed)
    assert [unseeded(p) for p in positions] == [replay(p) for p in positions]


@pytest.mark.parametrize("make, words", [
    (lambda: trisolo.NoisyMinimaxPolicy(1.5), "p wants a share from 0 to 1, not 1.5"),
    (lambda: trisolo.NoisyMinimaxPolicy(-0.1), "not -0.1"),
    (lambda: trisolo.NoisyMinimaxPolicy(math.nan), "not nan"),
    (lambda: trisolo.RandomPolicy(seed=-1), "seed wants a whole number from 0 to 4294967295"),
    (lambda: trisolo.MinimaxPolicy(seed=2 ** 32), "seed wants a whole number"),
])
def test_refused_settings(make, words):
    with pytest.raises(ValueError, match=words):
        make()


def test_nobody_is_asked_to_move_in_a_finished_game(certified):
    over = Position.parse("X0 O3 X1 O4 X2")
    for policy in [f(1) for f in SEEDED] + [trisolo.GreedyPolicy(certified)]:
        with pytest.raises(trisolo.IllegalMoveError, match="the game is over"):
            policy(over)
        with pytest.raises(trisolo.IllegalMoveError):
            policy.action_probabilities(over)
