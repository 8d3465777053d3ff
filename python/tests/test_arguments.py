"""Every argument read by one rule: a number out of its range is a ValueError naming the
argument and the number as given, whatever its size; a value of the wrong kind (a bool for a
number included) a TypeError naming the argument; a word with a NUL a ValueError."""
import numpy as np
import pytest

import trisolo
from trisolo import Position, Table, envs


def single_step(action):
    env = envs.SingleAgentEnv(opponent="random")
    env.reset(seed=1)
    return env.step(action)


def two_step(action):
    env = envs.TwoPlayerEnv()
    env.reset(seed=1)
    return env.step(action)


def train(**settings):
    return trisolo.train(Table(), **settings)


CASES = [
    # cells
    (lambda: Position().play(2 ** 63), ValueError, "cell wants a whole number from 0 to 8, "
                                                   "not 9223372036854775808"),
    (lambda: Position().play(-2 ** 70), ValueError, "not -1180591620717411303424"),
    (lambda: Position().play(True), TypeError, "cell wants a whole number, not bool"),
    (lambda: Position().play(np.bool_(True)), TypeError, "not bool"),
    (lambda: single_step(2 ** 64), ValueError, "action wants a whole number from 0 to 8, "
                                               "not 18446744073709551616"),
    (lambda: single_step(True), TypeError, "action wants a whole number, not bool"),
    (lambda: single_step(4.0), TypeError, "not float"),
    (lambda: two_step(2 ** 64), ValueError, "action wants a whole number from 0 to 8"),
    (lambda: two_step(True), TypeError, "action wants a whole number, not bool"),
    (lambda: two_step(np.bool_(False)), TypeError, "not bool"),
    # board ids
    (lambda: Position.from_id(-1), ValueError, "id wants a board id from 0 to 19682, not -1"),
    (lambda: Position.from_id(2 ** 64), ValueError, "not 18446744073709551616"),
    (lambda: Position.from_id("4"), TypeError, "id wants a whole number, not str"),
    (lambda: Table.from_numpy(np.array([2 ** 64 - 1], dtype=np.uint64),
                              np.zeros((1, 9), dtype=np.float32)),
     ValueError, "row 0: board id 18446744073709551615 is not one"),
    (lambda: Table.from_numpy(np.array([-5], dtype=np.int8), np.zeros((1, 9))),
     ValueError, "row 0: board id -5 is not one"),
    # seeds
    (lambda: train(seed=2 ** 63), ValueError, "seed wants a whole number from 0 to 4294967295, "
                                              "not 9223372036854775808"),
    (lambda: train(seed=True), TypeError, "seed wants a whole number, not bool"),
    (lambda: trisolo.MinimaxPolicy(seed=2 ** 64), ValueError, "not 18446744073709551616"),
    (lambda: trisolo.NoisyMinimaxPolicy(0.5, seed=-2 ** 63 - 1), ValueError,
     "not -9223372036854775809"),
    (lambda: envs.SingleAgentEnv().reset(seed=-1), ValueError, "seed wants a whole number"),
    (lambda: envs.TwoPlayerEnv().reset(seed=1.5), TypeError, "seed wants a whole number"),
    # counts and values
    (lambda: train(games=2 ** 63), ValueError, "games wants a whole number from 1 to 999999999, "
                                               "not 9223372036854775808"),
    (lambda: train(chunk=-2 ** 64), ValueError, "chunk wants a whole number from 1 to 999999999"),
    (lambda: train(games=1.5), TypeError, "games wants a whole number, not float"),
    (lambda: train(alpha=10 ** 400), ValueError, "alpha wants a number from 0 to 1, not 1000"),
    (lambda: train(alpha="0.3"), TypeError, "alpha wants a number, not str"),
    (lambda: train(second=True), TypeError, "second wants a number, not bool"),
    (lambda: train(until_certified="no"), TypeError, "until_certified wants True or False"),
    (lambda: trisolo.NoisyMinimaxPolicy(2 ** 1024), ValueError, "p wants a share from 0 to 1"),
    (lambda: train(callback=lambda progress: "stop", games=10), TypeError,
     "callback answers True or False \\(or None, to go on\\), not str 'stop'"),
    (lambda: train(callback=lambda progress: 0, games=10), TypeError, "not int 0"),
    # words
    (lambda: train(opponent="noisy:0.25\0junk"), ValueError, "opponent holds a NUL character"),
    (lambda: train(learner="q\0"), ValueError, "learner holds a NUL character"),
    (lambda: envs.SingleAgentEnv(opponent="minimax\0"), ValueError, "holds a NUL character"),
    (lambda: Position.parse("X4\0O0"), ValueError, "text holds a NUL character"),
    (lambda: Position.parse(b"X4"), TypeError, "text wants a str, not bytes"),
]


@pytest.mark.parametrize("call, error, words", CASES)
def test_an_argument_out_of_its_range_or_kind_is_named(call, error, words):
    with pytest.raises(error, match=words):
        call()


@pytest.mark.parametrize("action", [4, np.int8(4), np.int64(4), np.uint32(4), np.array(4)])
def test_step_takes_every_whole_number_numpy_has(action):
    for step in (single_step, two_step):
        step(action)
