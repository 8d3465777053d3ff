"""The environments: the rules of Gymnasium's environment checker and of PettingZoo's API test,
ported; whole episodes against the independent model of the rules; illegal moves."""
import copy
import math

import numpy as np
import pytest

import rules
import trisolo
from trisolo import envs, spaces

OPPONENTS = ["minimax", "random", "noisy:0.5"]
SEATS = [0, 1, "alternate"]


def planes(cells, sign):
    return np.array([[[c == sign, c not in (0, sign)] for c in cells[r * 3:r * 3 + 3]]
                     for r in range(3)], dtype=np.int8)


def mask(cells, legal_for_it):
    return np.array([legal_for_it and i in rules.legal(cells) for i in range(9)], dtype=np.int8)


# Gymnasium's checker, ported: the spaces, reset and its seed, step's five values, render and
# close.

def check_observation(env, obs):
    assert isinstance(obs, np.ndarray) and obs.dtype == env.observation_space.dtype
    assert obs.shape == env.observation_space.shape and obs in env.observation_space


def check_info(info):
    assert isinstance(info, dict)
    m = info["action_mask"]
    assert isinstance(m, np.ndarray) and m.dtype == np.int8 and m.shape == (9,)


@pytest.mark.parametrize("opponent", OPPONENTS)
@pytest.mark.parametrize("seat", SEATS)
def test_single_agent_env_keeps_the_rules_of_gymnasiums_checker(opponent, seat):
    env = envs.SingleAgentEnv(opponent=opponent, seat=seat)
    assert isinstance(env.action_space, spaces.Discrete) and env.action_space.n == 9
    assert isinstance(env.observation_space, spaces.Box)
    assert (env.observation_space.shape, env.observation_space.dtype) == ((3, 3, 2), np.int8)
    assert np.all(env.observation_space.low == 0) and np.all(env.observation_space.high == 1)
    assert env.unwrapped is env and "ansi" in env.metadata["render_modes"]

    # reset(seed=...) replays, and so does the generator it seeds; reset() does not reseed.
    results = []
    for _ in range(2):
        obs, info = env.reset(seed=123)
        check_observation(env, obs)
        check_info(info)
        results.append((obs, info["action_mask"], copy.deepcopy(env.np_random.bit_generator.state)))
    assert np.array_equal(results[0][0], results[1][0])
    assert np.array_equal(results[0][1], results[1][1])
    assert results[0][2] == results[1][2]
    # reset() goes on with the seeded generator rather than seeding it afresh.
    continued = []
    for _ in range(2):
        env.reset(seed=123)
        env.reset()
        continued.append(copy.deepcopy(env.np_random.bit_generator.state))
    assert continued[0] == continued[1] != results[0][2]
    env.reset(seed=124)
    assert env.np_random.bit_generator.state != results[0][2]
    assert isinstance(env.np_random, np.random.Generator)
    env.reset(options=None)
    env.reset(options={})

    # step's five values, and the same actions after the same seed give the same episodes.
    def episodes(seed):
        env.reset(seed=seed)
        env.action_space.seed(seed)
        seen = []
        for _ in range(6):
            obs, info = env.reset()
            terminated = False
            while not terminated:
                action = env.action_space.sample(mask=info["action_mask"])
                obs, reward, terminated, truncated, info = env.step(action)
                check_observation(env, obs)
                check_info(info)
                assert isinstance(reward, float) and math.isfinite(reward)
                assert isinstance(terminated, bool) and truncated is False
                seen.append((obs.tobytes(), reward, terminated, info.get("opponent_move")))
        return seen

    assert episodes(7) == episodes(7)
    if opponent != "minimax" or seat != 0:
        assert len({tuple(episodes(s)) for s in range(4)}) > 1

    assert env.render() is None
    env.close()
    env.close()


def test_render_draws_the_board_with_its_free_cells_numbered():
    env = envs.SingleAgentEnv(opponent=lambda p: 0, seat=1, render_mode="ansi")
    env.reset(seed=1)
    assert env.render() == trisolo._core._drawing(trisolo.Position.parse("X0"))
    assert "X" in env.render() and "4" in env.render()


@pytest.mark.parametrize("args, error", [
    ({"seat": 2}, ValueError), ({"seat": True}, ValueError),
    ({"render_mode": "human"}, ValueError), ({"opponent": "q"}, ValueError),
    ({"opponent": "noisy:3"}, ValueError), ({"opponent": 4}, TypeError),
])
def test_single_agent_env_refuses_what_it_cannot_be(args, error):
    with pytest.raises(error):
        envs.SingleAgentEnv(**args)


# PettingZoo's API test, ported: the agents and their spaces, observe and last, agent_iter's
# accounting, the dead steps, seeded resets and close.

def play_two(env, seed, cells_model=True):
    """One game of random legal moves through the AEC loop, checked as PettingZoo's API test
    checks it; what each agent was told, in order."""
    env.reset(seed=seed)
    env.action_space("player_1").seed(seed)
    env.action_space("player_2").seed(seed + 1)
    assert env.agents == env.possible_agents == ["player_1", "player_2"]
    assert env.num_agents == env.max_num_agents == 2
    cells, mover, told, finished = (0,) * 9, 1, [], set()
    for agent in env.agent_iter():
        assert agent == env.agent_selection and agent in env.agents
        for table in (env.rewards, env._cumulative_rewards, env.terminations, env.truncations,
                      env.infos):
            assert set(table) == set(env.agents)
        obs, reward, termination, truncation, info = env.last()
        assert obs in env.observation_space(agent) and env.observe(agent).keys() == obs.keys()
        sign = 1 if agent == "player_1" else 2
        assert np.array_equal(obs["observation"], planes(cells, sign))
        assert np.array_equal(obs["action_mask"], mask(cells, sign == mover))
        for other in env.agents:
            if other != agent:
                assert not env.observe(other)["action_mask"].any()
        assert isinstance(reward, (int, float)) and math.isfinite(reward)
        assert isinstance(termination, bool) and truncation is False and isinstance(info, dict)
        told.append((agent, obs["observation"].tobytes(), reward, termination))
        if termination:
            assert agent not in finished
            finished.add(agent)
            env.step(None)
            continue
        action = env.action_space(agent).sample(mask=obs["action_mask"])
        cells, mover = rules.play(cells, int(action), mover), 3 - mover
        env.step(action)
    assert env.agents == [] and finished == {"player_1", "player_2"}
    return told, cells


def test_two_player_env_keeps_the_rules_of_pettingzoos_api_test():
    env = envs.TwoPlayerEnv()
    assert env.metadata["is_parallelizable"] is False and "name" in env.metadata
    for agent in env.possible_agents:
        assert env.observation_space(agent) is env.observation_spaces[agent]
        assert env.action_space(agent) == spaces.Discrete(9)
        assert env.observation_space(agent)["action_mask"].dtype == np.int8
    assert env.reset() is None
    outcomes = set()
    for seed in range(40):
        told, cells = play_two(env, seed)
        assert play_two(env, seed)[0] == told  # a seeded reset replays
        # Every agent hears the game's outcome, once, at its last turn: +1 / -1 or 0 each.
        w = rules.winner(cells)
        final = {agent: reward for agent, _, reward, termination in told if termination}
        expected = {"player_1": 0, "player_2": 0} if not w else \
            {"player_1": 1 if w == 1 else -1, "player_2": 1 if w == 2 else -1}
        assert final == expected
        assert sum(r for a, _, r, t in told if not t) == 0
        outcomes.add(w)
    assert outcomes == {0, 1, 2}
    with pytest.raises(trisolo.Error):
        env.step(0)
    env.close()
    env.close()


def test_two_player_env_steps_refused():
    env = envs.TwoPlayerEnv()
    env.reset()
    with pytest.raises(ValueError, match="not None"):
        env.step(None)
    for action, error in [(9, ValueError), (-1, ValueError), ("4", TypeError), (4.0, TypeError)]:
        with pytest.raises(error):
            env.step(action)
    env.step(np.int64(4))
    assert env.agent_selection == "player_2"
    # A taken cell ends the game: -1 to whoever chose it, 0 to the other.
    env.step(4)
    assert env.terminations == {"player_1": True, "player_2": True}
    assert env.rewards == {"player_1": 0, "player_2": -1}
    assert env.infos["player_2"]["illegal_move"] is True
    with pytest.raises(ValueError, match="is done"):
        env.step(0)
    env.step(None)
    env.step(None)
    assert env.agents == []


# Whole episodes against the model.

@pytest.mark.parametrize("opponent", OPPONENTS + ["greedy"])
@pytest.mark.parametrize("seat", SEATS)
def test_single_agent_episodes_follow_the_rules(opponent, seat, certified):
    if opponent == "greedy":
        opponent = trisolo.GreedyPolicy(certified)
    env = envs.SingleAgentEnv(opponent=opponent, seat=seat)
    rng = np.random.default_rng(11)
    seats, results = set(), set()
    for episode in range(60):
        obs, info = env.reset(seed=episode) if episode % 10 == 0 else env.reset()
        sign = 1 if env.sign == "X" else 2
        seats.add(sign)
        cells = (0,) * 9
        if "opponent_move" in info:
            assert sign == 2
            cells = rules.play(cells, info["opponent_move"], 1)
        while True:
            assert np.array_equal(obs, planes(cells, sign))
            assert np.array_equal(info["action_mask"], mask(cells, True))
            assert env.position.cells.tolist() == list(cells)
            action = int(rng.choice(rules.legal(cells)))
            before = cells
            cells = rules.play(cells, action, sign)
            obs, reward, terminated, _, info = env.step(action)
            if not rules.over(cells):
                reply = info["opponent_move"]
                if opponent == "minimax":
                    assert reply in rules.best_moves(cells, 3 - sign)
                cells = rules.play(cells, reply, 3 - sign)
            else:
                assert "opponent_move" not in info
            assert before != cells
            if rules.over(cells):
                w = rules.winner(cells)
                assert terminated and reward == (0 if not w else (1 if w == sign else -1))
                assert np.array_equal(obs, planes(cells, sign)) and not info["action_mask"].any()
                results.add(reward)
                break
            assert not terminated and reward == 0
        if isinstance(opponent, trisolo.GreedyPolicy):
            assert reward <= 0  # a certified table is never beaten
    assert seats == ({1} if seat == 0 else {2} if seat == 1 else {1, 2})
    if opponent == "random":
        assert results == {-1, 0, 1}


def test_an_illegal_move_ends_the_episode_with_minus_one():
    env = envs.SingleAgentEnv(opponent="random", seat=0)
    obs, info = env.reset(seed=3)
    obs, reward, terminated, truncated, info = env.step(4)
    reply = info["opponent_move"]
    obs, reward, terminated, truncated, info = env.step(reply)
    assert (reward, terminated, truncated, info["illegal_move"]) == (-1.0, True, False, True)
    assert not info["action_mask"].any()
    assert env.position.cells.tolist().count(0) == 7
    with pytest.raises(trisolo.Error, match="call reset"):
        env.step(0)
    env.reset()
    for action, error in [(9, ValueError), (-3, ValueError), ("1", TypeError)]:
        with pytest.raises(error):
            env.step(action)
    with pytest.raises(trisolo.Error, match="before the first step"):
        envs.SingleAgentEnv().step(0)


def test_an_opponent_of_ones_own_is_any_function_of_a_position():
    first_free = lambda position: position.legal_moves()[0]  # noqa: E731
    env = envs.SingleAgentEnv(opponent=first_free, seat=1)
    obs, info = env.reset()
    assert info["opponent_move"] == 0 and env.sign == "O"
    assert env.step(4)[4]["opponent_move"] == 1
    cheat = envs.SingleAgentEnv(opponent=lambda position: 4)
    cheat.reset()
    with pytest.raises(trisolo.Error, match="the opponent played cell 4, taken"):
        cheat.step(4)
    # A refused answer leaves the episode where it was: the agent's move is not kept.
    assert cheat.position == trisolo.Position() and cheat.sign == "X"


def test_an_opponent_that_raises_leaves_the_episode_as_it_was():
    calls = []

    def flaky(position):
        calls.append(position)
        if len(calls) == 2:
            raise KeyError("flaky")
        return position.legal_moves()[0]

    env = envs.SingleAgentEnv(opponent=flaky, seat=0)
    env.reset(seed=1)
    env.step(4)
    before = env.position
    with pytest.raises(KeyError):
        env.step(8)
    assert env.position == before and env.sign == "X"
    obs, reward, terminated, truncated, info = env.step(8)
    assert env.position.cells.tolist() == [2, 2, 0, 0, 1, 0, 0, 0, 1]
    assert info["opponent_move"] == 1 and not terminated
    # An opponent that fails to open leaves the last episode as it was, and no new one begun.
    opener = envs.SingleAgentEnv(opponent=lambda position: 1 / 0, seat=1)
    with pytest.raises(ZeroDivisionError):
        opener.reset()
    with pytest.raises(trisolo.Error, match="before the first step"):
        opener.step(0)
