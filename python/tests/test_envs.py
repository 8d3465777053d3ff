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
    ({"render_mode": "rgb_array"}, ValueError), ({"opponent": "q"}, ValueError),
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


# The published checkers' rules as ported, whole: Gymnasium's check_env and its passive
# checker, PettingZoo's api_test, seed_test and play_test.

def data_equivalence(a, b):
    """Gymnasium's rule for "the same data": the same types all the way down, and equal."""
    if type(a) is not type(b):
        return False
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(data_equivalence(a[k], b[k]) for k in a)
    if isinstance(a, (tuple, list)):
        return len(a) == len(b) and all(data_equivalence(x, y) for x, y in zip(a, b))
    if isinstance(a, np.ndarray):
        return a.shape == b.shape and a.dtype == b.dtype and bool(np.all(a == b))
    return a == b


def passive_step(env, action):
    result = env.step(action)
    assert isinstance(result, tuple) and len(result) == 5
    obs, reward, terminated, truncated, info = result
    assert isinstance(terminated, (bool, np.bool_)) and isinstance(truncated, (bool, np.bool_))
    check_observation(env, obs)
    assert np.issubdtype(type(reward), np.floating) or np.issubdtype(type(reward), np.integer)
    assert np.isfinite(reward) and isinstance(info, dict)
    return result


def passive_render(env):
    assert env.render_mode in env.metadata["render_modes"]
    assert isinstance(env.metadata["render_fps"], (int, float))
    shown = env.render()
    if env.render_mode == "human":
        assert shown is None
    else:
        assert isinstance(shown, str)


def gymnasium_check_env(env):
    import inspect
    assert env.unwrapped is env
    assert isinstance(env.action_space, spaces.Discrete) and env.action_space.n > 0 and \
        env.action_space.shape == ()
    box = env.observation_space
    assert box.low.shape == box.shape == box.high.shape and np.all(box.low < box.high)
    # reset: its return, its seed's determinism, its options, its signature.
    result = env.reset()
    assert isinstance(result, tuple) and len(result) == 2 and isinstance(result[1], dict)
    assert result[0] in env.observation_space
    signature = inspect.signature(env.reset)
    assert signature.parameters["seed"].default is None and "options" in signature.parameters
    obs_1, _ = env.reset(seed=123)
    assert env.unwrapped._np_random is not None
    rng_1 = copy.deepcopy(env.unwrapped._np_random)
    obs_2, _ = env.reset()
    obs_3, _ = env.reset(seed=123)
    rng_3 = copy.deepcopy(env.unwrapped._np_random)
    obs_4, _ = env.reset()
    if env.spec is not None and env.spec.nondeterministic is False:
        assert data_equivalence(obs_1, obs_3) and data_equivalence(obs_2, obs_4)
    assert rng_1.bit_generator.state == rng_3.bit_generator.state
    env.reset(seed=456)
    assert env.unwrapped._np_random.bit_generator.state != rng_1.bit_generator.state
    env.reset(options={})
    # the passive checks of a reset and a step, then the step's determinism
    passive_step(env, env.action_space.sample())
    env.action_space.seed(123)
    action = env.action_space.sample()
    env.reset(seed=123)
    first = passive_step(env, action)
    rng = copy.deepcopy(env.unwrapped._np_random)
    env.reset(seed=123)
    second = passive_step(env, action)
    assert env.unwrapped._np_random.bit_generator.state == rng.bit_generator.state
    assert all(data_equivalence(a, b) for a, b in zip(first, second))
    assert first[3] is False and second[3] is False
    # every declared render mode through env.spec, and a double close
    if env.render_mode is not None:
        passive_render(env)
    assert env.spec is not None
    for mode in env.metadata["render_modes"]:
        made = env.spec.make(render_mode=mode)
        made.reset()
        passive_render(made)
        made.close()
    made = env.spec.make()
    made.close()
    made.close()


@pytest.mark.parametrize("opponent", OPPONENTS + [lambda position: position.legal_moves()[-1]])
@pytest.mark.parametrize("seat", SEATS)
@pytest.mark.parametrize("render_mode", [None, "ansi", "human"])
def test_single_agent_env_passes_gymnasiums_env_checker(opponent, seat, render_mode, capsys):
    env = envs.SingleAgentEnv(opponent=opponent, seat=seat, render_mode=render_mode)
    gymnasium_check_env(env)
    assert env.spec.kwargs == {"opponent": opponent, "seat": seat, "render_mode": render_mode}
    # A function's draws are its own, which the environment's seed does not replay.
    assert env.spec.nondeterministic == (not isinstance(opponent, (str, trisolo.Policy)))
    capsys.readouterr()


def test_human_rendering_prints_the_board_at_each_reset_and_step(capsys):
    env = envs.SingleAgentEnv(opponent=lambda position: position.legal_moves()[0],
                              render_mode="human")
    env.reset(seed=1)
    env.step(4)
    assert env.render() is None
    boards = [trisolo.Position(), trisolo.Position.parse("X4 O0"), trisolo.Position.parse("X4 O0")]
    assert capsys.readouterr().out == "".join(trisolo._core._drawing(b) + "\n" for b in boards)
    two = envs.TwoPlayerEnv(render_mode="human")
    two.reset()
    two.step(8)
    assert capsys.readouterr().out == "".join(
        trisolo._core._drawing(b) + "\n" for b in [trisolo.Position(), trisolo.Position.parse("X8")])
    envs.SingleAgentEnv().reset()
    assert capsys.readouterr().out == ""


def test_np_random_seed_is_the_seed_its_generator_came_from():
    env = envs.SingleAgentEnv()
    drawn = env.np_random_seed
    assert isinstance(drawn, int) and drawn >= 0
    assert env.np_random_seed == drawn
    env.reset(seed=7)
    assert env.np_random_seed == 7
    env.np_random = np.random.default_rng(1)
    assert env.np_random_seed == -1
    two = envs.TwoPlayerEnv()
    two.reset(seed=2 ** 100)
    assert two.np_random_seed == 2 ** 100


def test_a_copy_of_an_environment_goes_on_as_the_original(certified):
    import pickle
    for opponent in ["noisy:0.5", trisolo.GreedyPolicy(certified), trisolo.RandomPolicy(seed=3)]:
        env = envs.SingleAgentEnv(opponent=opponent, seat="alternate")
        env.reset(seed=11)
        env.step(env.position.legal_moves()[0])
        for copied in (copy.deepcopy(env), pickle.loads(pickle.dumps(env))):
            assert copied.position == env.position and copied.sign == env.sign
            a, b = copy.deepcopy(env), copied
            for _ in range(30):
                ra = a.step(a.position.legal_moves()[-1]) if not a.position.is_terminal() \
                    else a.reset()
                rb = b.step(b.position.legal_moves()[-1]) if not b.position.is_terminal() \
                    else b.reset()
                assert data_equivalence(ra, rb)
    # A copy made before the first reset is one too, and a finished episode stays finished.
    assert copy.deepcopy(envs.SingleAgentEnv()).position == trisolo.Position()
    env = envs.SingleAgentEnv(opponent="random")
    env.reset(seed=1)
    env.step(env.position.legal_moves()[0])
    env.step(env.position.cells.tolist().index(1))  # a taken cell: -1, over
    with pytest.raises(trisolo.Error, match="call reset"):
        copy.deepcopy(env).step(0)


SAMPLES = [
    (dict(mask=np.array([0, 0, 1, 0, 0, 0, 0, 0, 0], dtype=np.int8)), {2}),
    (dict(mask=np.zeros(9, dtype=np.int8)), {0}),
    (dict(probability=np.eye(9)[5]), {5}),
    (dict(probability=np.array([0.5, 0.5] + [0.0] * 7)), {0, 1}),
]
REFUSED_SAMPLES = [
    (dict(mask=np.ones(9, dtype=np.int8), probability=np.eye(9)[0]), ValueError),
    (dict(mask=np.ones(9, dtype=np.int64)), ValueError),
    (dict(mask=[1] * 9), TypeError),
    (dict(mask=np.full(9, 2, dtype=np.int8)), ValueError),
    (dict(probability=np.full(9, 0.5)), ValueError),
    (dict(probability=np.eye(9, dtype=np.float32)[0]), ValueError),
    (dict(probability=np.array([2.0, -1.0] + [0.0] * 7)), ValueError),
]


def test_discrete_samples_by_a_mask_or_by_probabilities_as_gymnasiums_does():
    space = spaces.Discrete(9, seed=3)
    for given, expected in SAMPLES:
        drawn = {int(space.sample(**given)) for _ in range(200)}
        assert drawn == expected, given
        assert isinstance(space.sample(**given), np.int64)
    for given, error in REFUSED_SAMPLES:
        with pytest.raises(error):
            space.sample(**given)
    with pytest.raises(ValueError):
        spaces.Box(0, 1, (9,), np.int8).sample(mask=np.ones(9, dtype=np.int8))


def test_the_dict_space_is_a_mapping_of_its_spaces():
    space = envs.TwoPlayerEnv().observation_space("player_1")
    assert list(space) == list(space.keys()) == ["observation", "action_mask"]
    assert len(space) == 2 and dict(space.items()) == space.spaces
    assert list(space.values()) == [space["observation"], space["action_mask"]]
    assert "observation" not in space  # membership asks whether it is an observation
    sample = space.sample(mask={"observation": None, "action_mask": None})
    assert sample in space
    assert len(space.seed(4)) == 3


def pettingzoo_api_test(env, num_cycles=1000):
    env.reset(seed=0, options={"options": 1})
    env.reset()
    assert not any(env.terminations.values()) and not any(env.truncations.values())
    assert isinstance(env.num_agents, int) and env.num_agents > 0
    observation_0 = env.last()[0]["observation"]
    assert env.last(observe=False)[0] is None
    for agent in env.agents:
        assert env.observation_space(agent) is env.observation_space(agent)
        assert env.action_space(agent) is env.action_space(agent)
        assert env.observation_space(agent) == env.observation_space(env.agents[0])
    # play_test: the accumulated rewards, the agents leaving, the keys of every dict, the
    # observations in their space.
    env.reset()
    live, finished, generated = set(env.agents), set(), set()
    accumulated = {a: 0 for a in env.possible_agents}
    for agent in env.agent_iter(env.num_agents * num_cycles):
        generated.add(agent)
        assert agent not in finished and isinstance(env.infos[agent], dict)
        observation, reward, terminated, truncated, info = env.last()
        if terminated or truncated:
            action = None
            live.remove(agent)
            finished.add(agent)
        else:
            action = env.action_space(agent).sample(observation["action_mask"])
        assert live <= set(env.agents) and accumulated[agent] == reward
        accumulated[agent] = 0
        env.step(action)
        for a, r in env.rewards.items():
            accumulated[a] += r
        for table in (env.rewards, env.terminations, env.truncations, env.infos):
            assert set(table) == set(env.agents)
        assert set(env.agents) <= set(env.possible_agents) and env.num_agents == len(env.agents)
        if not env.agents:
            break
        assert observation in env.observation_space(agent)
        assert env.observation_space(agent)["observation"].dtype == \
            observation["observation"].dtype == observation_0.dtype
    assert finished == generated
    env.reset()
    for agent in env.agent_iter(env.num_agents * 2):
        observation, reward, terminated, truncated, info = env.last()
        assert (terminated, truncated, info) == (env.terminations[agent],
                                                 env.truncations[agent], env.infos[agent])
        float(env.rewards[agent])
        assert env.step(env.action_space(agent).sample(observation["action_mask"])) is None
    # test_action_flexibility
    env.reset(seed=0)
    action = env.action_space(env.agent_selection).sample(env.last()[0]["action_mask"])
    env.step(action)
    env.reset(seed=0)
    env.step(np.int32(action))
    assert type(env).render is not None and type(env).close is not None


def pettingzoo_seed_test(make, num_cycles=500):
    env1, env2 = make(), make()
    env1.reset(seed=42)
    env2.reset(seed=42)
    for i, agent in enumerate(env1.agents):
        env1.action_space(agent).seed(42 + i)
        env2.action_space(agent).seed(42 + i)
    steps = 0
    for agent1, agent2 in zip(env1.agent_iter(), env2.agent_iter()):
        assert data_equivalence(agent1, agent2)
        last1, last2 = env1.last(), env2.last()
        assert all(data_equivalence(a, b) for a, b in zip(last1, last2))
        if last1[2] or last1[3]:
            break
        action1 = env1.action_space(agent1).sample(last1[0]["action_mask"])
        action2 = env2.action_space(agent2).sample(last2[0]["action_mask"])
        assert data_equivalence(action1, action2)
        env1.step(action1)
        env2.step(action2)
        steps += 1
        if steps >= num_cycles * len(env1.possible_agents):
            break
    assert steps >= 5


def test_two_player_env_passes_pettingzoos_api_test_seed_test_and_play_test():
    for render_mode in (None, "ansi"):
        pettingzoo_api_test(envs.TwoPlayerEnv(render_mode=render_mode))
    pettingzoo_seed_test(envs.TwoPlayerEnv)
    env = envs.TwoPlayerEnv()
    env.reset(seed=3)
    env.step(4)
    copied = copy.deepcopy(env)
    assert copied.position == env.position and copied.agent_selection == "player_2"
