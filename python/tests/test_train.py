"""The training loop from Python: its settings refused by the tools' rule, its callback, a run
past certification, Ctrl-C with the table whole, and two tables in two threads at once."""
import math
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

import pytest

import trisolo
from trisolo import Table


def trained(**settings):
    table = Table()
    result = trisolo.train(table, **settings)
    return table, result


@pytest.mark.parametrize("settings, error, words", [
    ({"alpha": 2.5}, ValueError, "alpha wants a number from 0 to 1, not 2.5"),
    ({"alfa": -0.5}, ValueError, "alpha wants a number from 0 to 1, not -0.5"),
    ({"alpha": 1e30}, ValueError, "alpha wants a number from 0 to 1, not 1e\\+30"),
    ({"gamma": 3}, ValueError, "gamma wants a number from 0 to 1, not 3.0"),
    ({"delta": math.nan}, ValueError, "gamma wants a number from 0 to 1, not nan"),
    ({"epsilon": math.inf}, ValueError, "epsilon wants a finite number, not inf"),
    ({"epsilon": 1e300}, ValueError, "epsilon wants a finite number, not 1e\\+300"),
    ({"second": 1.5}, ValueError, "second wants a share from 0 to 1, not 1.5"),
    ({"games": 0}, ValueError, "games wants a whole number from 1 to 999999999, not 0"),
    ({"chunk": 10 ** 9}, ValueError, "chunk wants a whole number from 1 to 999999999"),
    ({"seed": -1}, ValueError, "seed wants a whole number from 0 to 4294967295, not -1"),
    ({"seed": 2 ** 32}, ValueError, "seed wants a whole number from 0 to 4294967295"),
    ({"learner": "minimax"}, ValueError, "learner wants q or sarsa, not 'minimax'"),
    ({"opponent": "q"}, ValueError, "opponent wants sparring:P, noisy:P, minimax or random"),
    ({"opponent": "noisy:2"}, ValueError, "opponent wants"),
    ({"opponent": 3}, TypeError, "not int"),
    ({"alpha": 0.1, "alfa": 0.1}, TypeError, "give alpha or alfa, not both"),
    ({"callback": 3}, TypeError, "callback wants a function"),
])
def test_a_setting_that_cannot_be_learned_with_is_refused_before_any_game(settings, error,
                                                                           words):
    table = Table()
    with pytest.raises(error, match=words):
        trisolo.train(table, **settings)
    assert len(table) == 0


def test_the_tools_names_and_the_usual_ones_are_one_setting():
    a, _ = trained(alfa=0.3, delta=0.7, seed=4, games=1000, until_certified=False)
    b, _ = trained(alpha=0.3, gamma=0.7, seed=4, games=1000, until_certified=False)
    c, _ = trained(alpha=0.3, seed=4, games=1000, until_certified=False)
    assert a == b != c


def test_an_opponent_given_as_a_policy_is_the_one_its_word_names():
    for policy, word in [(trisolo.MinimaxPolicy(seed=5), "minimax"),
                         (trisolo.RandomPolicy(), "random"),
                         (trisolo.NoisyMinimaxPolicy(0.3), "noisy:0.3")]:
        a, _ = trained(opponent=policy, seed=6, games=800)
        b, _ = trained(opponent=word, seed=6, games=800)
        assert a == b, word
    with pytest.raises(TypeError, match="not GreedyPolicy"):
        trisolo.train(Table(), opponent=trisolo.GreedyPolicy(Table()))


def test_the_callback_hears_every_check_and_its_false_ends_the_run():
    heard = []
    table, result = trained(seed=1, callback=lambda p: heard.append(p))
    assert result.certified and result.best and not result.stopped and result.seed == 1
    assert [p.games for p in heard] == list(range(0, result.games + 1, 500))
    last = heard[-1]
    assert last.certified and (last.first, last.second) == ("draw", "draw")
    assert last.best and last.giving_away == 0 and heard[0].giving_away > 0
    assert not any(p.best for p in heard[:-1]), "it ends at the first check at the best"
    assert math.isclose(sum(last.first_shares), 100) and last.first_shares[2] == 0
    assert not heard[0].certified and heard[0].suboptimal > 0
    assert last.seconds <= result.seconds
    # The judge agrees with the last check.
    judged = trisolo.judge(table)
    assert len(judged.suboptimal) == last.suboptimal and judged.reached == last.reached
    assert judged.best and judged.second.shares == judged.second.best

    stopped = []
    _, result = trained(seed=1, callback=lambda p: stopped.append(p.games) or p.games < 1000)
    assert (result.games, result.stopped, result.certified) == (1000, True, False)
    assert stopped == [0, 500, 1000]


def test_an_error_in_the_callback_ends_the_run_there_and_is_raised():
    table = Table()

    def fail(progress):
        if progress.games == 1000:
            raise KeyError("mine")

    with pytest.raises(KeyError, match="mine"):
        trisolo.train(table, seed=3, callback=fail)
    again, _ = trained(seed=3, games=1000)
    assert table == again


def test_a_run_past_certification_plays_all_its_games():
    checks = []
    _, result = trained(seed=1, games=9000, until_certified=False,
                        callback=lambda p: checks.append(p.certified))
    assert (result.games, result.stopped) == (9000, False)
    # Certified (and at the best) at 7,000 games, and on it went.
    assert len(checks) == 19 and checks[14] and not checks[13]


def test_until_best_false_stops_at_the_first_unbeatable_table():
    # The noisy minimax player and a coin for who opens, stopped at certification: a table
    # that is unbeatable but gives wins away.
    short, result = trained(opponent="noisy:0.45", second=0.5, seed=7, until_best=False)
    assert result.certified and not result.best
    assert not trisolo.judge(short).best and trisolo.judge(short).unbeatable
    again = short.copy()
    assert trisolo.train(again, seed=1, until_best=False).games == 0
    assert again == short
    onwards = trisolo.train(again, seed=1)
    assert onwards.games > 0 and onwards.certified and onwards.best
    assert trisolo.judge(again).best


INTERRUPTED = """
import sys
import trisolo
table = trisolo.Table()
try:
    trisolo.train(table, opponent="random", seed=7, chunk=10 ** 8, games=10 ** 8,
                  until_certified=False, callback=lambda p: print("check", p.games, flush=True))
except KeyboardInterrupt:
    print("interrupted", len(table), flush=True)
    table.save(sys.argv[1])
"""


def interrupted_run(folder, delay):
    """A run of 10^8 games in one chunk, sent SIGINT `delay` seconds after its first check:
    the records of the table it saved once KeyboardInterrupt came."""
    path = os.path.join(folder, "t.dat")
    p = subprocess.Popen([sys.executable, "-c", INTERRUPTED, path], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
    assert p.stdout.readline() == "check 0\n"
    time.sleep(delay)
    p.send_signal(signal.SIGINT)
    out, err = p.communicate(timeout=60)
    assert p.returncode == 0, err
    # The callback hears no more once the run has been interrupted.
    words = out.split()
    assert words[0] == "interrupted" and len(words) == 2, out
    table = Table.load(path)
    assert len(table) == int(words[1])
    return len(table)


def test_ctrl_c_during_a_run_raises_keyboard_interrupt_with_the_table_whole():
    # A signal that comes while the callback still runs ends the run before its first game;
    # one that comes during the chunk, after the game in progress. Both keep the table whole.
    with tempfile.TemporaryDirectory() as d:
        assert any(interrupted_run(d, delay) > 0 for delay in (0.2, 1, 3))


def test_two_tables_train_in_two_threads_at_once_each_as_it_would_alone():
    settings = [dict(seed=11, learner="q"), dict(seed=12, learner="sarsa", opponent="noisy:0.5")]
    alone = [trained(games=20000, until_certified=False, **s)[0] for s in settings]
    tables = [Table(), Table()]
    failures = []

    def run(table, s):
        try:
            trisolo.train(table, games=20000, until_certified=False, **s)
        except BaseException as e:  # noqa: B902, reported below
            failures.append(e)

    threads = [threading.Thread(target=run, args=(t, s)) for t, s in zip(tables, settings)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures
    assert tables == alone


def test_the_interpreter_runs_other_threads_while_a_table_trains():
    started = threading.Event()
    done = threading.Event()
    count = 0

    def run():
        # One chunk: the run never comes back to the interpreter until its end.
        trisolo.train(Table(), opponent="random", games=150000, chunk=150000,
                      until_certified=False, seed=1,
                      callback=lambda p: started.set() if p.games == 0 else None)
        done.set()

    thread = threading.Thread(target=run)
    thread.start()
    started.wait(60)
    while not done.is_set():
        count += 1
    thread.join()
    # Held through the chunk, the lock would have left this loop a handful of turns.
    assert count > 10000


def test_a_run_inside_a_callback_leaves_the_outer_runs_streams_alone():
    settings = dict(seed=5, games=3000, until_certified=False, opponent="noisy:0.5")
    alone, _ = trained(**settings)
    inner = []

    def callback(progress):
        inner.append(trisolo.train(Table(), seed=progress.games + 1, games=300,
                                   until_certified=False, learner="sarsa"))

    nested, _ = trained(callback=callback, **settings)
    assert nested == alone and [r.games for r in inner] == [300] * 7
