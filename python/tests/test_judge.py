"""judge() against eval on every kind of table: the same verdict, lines, counts, shares and
lists, word for word where eval prints them."""
import os
import tempfile
from fractions import Fraction

import numpy as np
import pytest

import trisolo
from conftest import tools
from trisolo import Table


def random_values():
    """A table of arbitrary values on every position where X is to move, seeded."""
    rng = np.random.default_rng(5)
    ids, values = [], []
    for i in range(19683):
        position = trisolo.Position.from_id(i)
        if position.to_move == "X":
            row = np.full(9, np.nan, dtype=np.float32)
            moves = list(position.legal_moves())
            row[moves] = rng.normal(0, 50, len(moves))
            ids.append(i)
            values.append(row)
    return Table.from_numpy(np.array(ids), np.array(values))


@pytest.fixture(scope="module")
def tables(certified, beatable):
    partly = Table()
    trisolo.train(partly, learner="sarsa", seed=4, games=2000)
    return {"empty": Table(), "beatable": beatable, "certified": certified, "partly": partly,
            "arbitrary": random_values()}


def eval_lines(path, *flags):
    p = tools("eval", path, *flags, env=dict(os.environ, TRISOLO_SEED="1"))
    assert p.returncode == 0, p.stderr
    return p.stdout.decode().splitlines()


def eval_rows(lines, with_best):
    """The rows of eval --blunders or --suboptimal after their heading, key and column names,
    read back into a Place's fields."""
    outcome = {"win": 1, "draw": 0, "loss": -1}
    rows = []
    for line in lines[4:]:
        words = line.split()
        if with_best:
            # board picture move (value) best... (value) trained perfect
            board, picture, move, value = words[0], words[1], words[2], words[3]
            best_value = words[-3]
            row = (int(board), picture, int(move), outcome[value.strip("()")],
                   outcome[best_value.strip("()")], tuple(int(c) for c in words[4:-3]))
        else:
            board, picture, move = words[0], words[1], words[2]
            row = (int(board), picture, int(move))
        rows.append(row + (words[-2] == "yes", words[-1] == "yes"))
    return rows


def away_row(place):
    """A GivingAway as the words of its row in eval --gives-away."""
    return ((str(place.position.id), str(place.position), str(place.move),
             "(%s)" % {1: "win", 0: "draw", -1: "loss"}[place.move_value],
             "%.2f" % (100 * place.wins), "%")
            + tuple(str(m) for m in place.best_moves)
            + ("%.2f" % (100 * place.best_wins), "%", "yes" if place.trained else "no"))


def place_row(place, with_best):
    row = (place.position.id, str(place.position), place.move)
    if with_best:
        row += (place.move_value, place.best_value, place.best_moves)
    return row + (place.trained, place.perfect_leads_there)


@pytest.mark.parametrize("name", ["empty", "beatable", "certified", "partly", "arbitrary"])
def test_judge_says_what_eval_says(tables, name):
    table = tables[name]
    judged = trisolo.judge(table)
    assert judged == trisolo.judge(trisolo.GreedyPolicy(table))
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "t.dat")
        table.save(path)
        said = eval_lines(path)
        verdict = said.index("exact search against every opponent:")
        shares = said.index("exact shares against a uniformly random player, wins / draws / "
                            "losses:")
        assert str(judged).splitlines() == said[verdict:verdict + 5] + said[shares:]
        blunders = eval_lines(path, "--blunders")
        assert blunders[1].endswith(": %d" % len(judged.blunders))
        assert [place_row(b, False) for b in judged.blunders] == eval_rows(blunders, False)
        suboptimal = eval_lines(path, "--suboptimal")
        assert suboptimal[1].endswith(": %d" % len(judged.suboptimal))
        assert [place_row(s, True) for s in judged.suboptimal] == eval_rows(suboptimal, True)
        away = eval_lines(path, "--gives-away")
        assert away[1].endswith(": %d" % len(judged.giving_away))
        assert [away_row(g) for g in judged.giving_away] == [
            tuple(line.split()) for line in away[4:]]
        for seat, first in [(judged.first, True), (judged.second, False)]:
            assert seat.giving_away == sum(g.first == first for g in judged.giving_away)
        assert judged.best == (not judged.giving_away)
        p = tools("eval", path, "--exit-code", env=dict(os.environ, TRISOLO_SEED="1"))
        assert p.returncode == (0 if judged.unbeatable else 3)
    assert (name == "certified") == judged.unbeatable
    # The loop's table from seed 1 ends at the best unbeatable player; no other table here.
    assert (name == "certified") == judged.best


def test_the_best_unbeatable_shares_are_the_whole_games(tables):
    for table in tables.values():
        judged = trisolo.judge(table)
        assert judged.first.best == trisolo.Shares(Fraction(191, 192), Fraction(1, 192), 0)
        assert judged.second.best == trisolo.Shares(Fraction(866, 945), Fraction(79, 945), 0)
        for seat in (judged.first, judged.second):
            # No unbeatable policy wins more; one that can lose may.
            if seat.worst != "loss":
                assert seat.shares.wins <= seat.best.wins
            assert (seat.shares == seat.best) == (seat.giving_away == 0 and seat.worst != "loss")


def test_shares_are_exact_fractions_of_every_line_of_play(tables):
    for table in tables.values():
        judged = trisolo.judge(table)
        # The random opponent chooses among 8, 6, 4, 2 cells after the policy opens, among
        # 9, 7, 5, 3, 1 when it opens.
        for seat, lines in [(judged.first, 8 * 6 * 4 * 2), (judged.second, 9 * 7 * 5 * 3)]:
            s = seat.shares
            assert s.wins + s.draws + s.losses == 1
            assert all(isinstance(x, Fraction) and (x * lines).denominator == 1
                       for x in (s.wins, s.draws, s.losses))
            assert s.floats == (float(s.wins), float(s.draws), float(s.losses))
            assert (seat.worst == "loss") == (seat.losing_line is not None)
            if seat.worst != "loss":
                assert s.losses == 0


def test_the_losing_line_beats_the_policy(tables):
    # The policy is the table's agent, X; from the second seat O opens.
    policy = trisolo.GreedyPolicy(tables["beatable"])
    judged = trisolo.judge(policy)
    for seat, start in [(judged.first, trisolo.Position()),
                        (judged.second, trisolo.Position.parse("O%d" % judged.second.losing_line[0]))]:
        position = start
        for cell in seat.losing_line[len(start.legal_moves()) < 9:]:
            if position.to_move == "X":
                assert policy(position) == cell
            position = position.play(cell)
        assert position.winner == "O"


def test_judge_wants_a_table():
    with pytest.raises(TypeError, match="not MinimaxPolicy"):
        trisolo.judge(trisolo.MinimaxPolicy())
