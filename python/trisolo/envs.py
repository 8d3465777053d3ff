"""Environments of the game, shaped as Gymnasium's and PettingZoo's so that their users' code
runs on them (neither package is needed; numpy is):

SingleAgentEnv   one player against a chosen opponent, Gymnasium's Env API
TwoPlayerEnv     both players in turn, PettingZoo's AEC API

Cells 0 to 8 row by row, as everywhere in trisolo. An observation is an int8 array
(3, 3, 2) from the side of the player it is for: its own marks in plane 0, the other's in
plane 1. X moves first. docs/python.md says where these differ from Gymnasium's, PettingZoo's
and OpenSpiel's games.
"""
from collections.abc import Mapping as _Mapping
from dataclasses import dataclass as _dataclass, field as _field

from . import spaces  # says in one line that numpy is missing
from . import _core
from ._errors import Error as _Error
from .spaces import np as _np

__all__ = ["SingleAgentEnv", "TwoPlayerEnv", "EnvSpec"]

_AGENTS = ("player_1", "player_2")  # X and O
_SIGNS = {"player_1": 1, "player_2": 2}
_RENDER_MODES = ("ansi", "human")


def _board_space():
    return spaces.Box(0, 1, (3, 3, 2), _np.int8)


def _opponent(opponent):
    if isinstance(opponent, str):
        return _core._policy(opponent)
    if not callable(opponent):
        raise TypeError("opponent wants a word (minimax, random, noisy:P) or a policy, not %s"
                        % type(opponent).__name__)
    return opponent


def _render_mode(render_mode):
    if render_mode is not None and render_mode not in _RENDER_MODES:
        raise ValueError("render_mode wants None, 'ansi' or 'human', not %r" % (render_mode,))
    return render_mode


def _options(options):
    # None are read; a mapping of any is taken, as the checkers pass one.
    if options is not None and not isinstance(options, _Mapping):
        raise TypeError("options wants a dict, or None, not %s" % type(options).__name__)


def _render(mode, position):
    """The board of `position` as both environments render it in `mode`."""
    if mode is None:
        return None
    drawing = _core._drawing(position)
    if mode == "human":
        print(drawing)
        return None
    return drawing


@_dataclass(frozen=True)
class EnvSpec:
    """How an environment was made, as Gymnasium's EnvSpec tells it (without a registry):
    `id`, `entry_point`, `kwargs`, and `make(**kwargs)`, another environment of the same
    arguments but those given."""
    id: str
    entry_point: str
    kwargs: dict = _field(default_factory=dict)
    nondeterministic: bool = False
    max_episode_steps: object = None
    reward_threshold: object = None
    order_enforce: bool = True
    disable_env_checker: bool = False

    def make(self, **kwargs):
        return SingleAgentEnv(**dict(self.kwargs, **kwargs))


class SingleAgentEnv(_core._SingleAgentEnv):
    """One player against `opponent`, as a Gymnasium Env.

    opponent     'minimax' (default), 'random', 'noisy:P', or a policy: one of trisolo's
                 (GreedyPolicy(table) plays a trained table) or any function of a Position
                 that gives a cell. A policy of trisolo's draws from the environment's own
                 stream, seeded by reset(seed=...), not from its own.
    seat         0 the player moves first (as X), 1 second (as O), 'alternate' first in every
                 other episode from the first after a seeded reset.
    render_mode  None, 'ansi' (render() gives the board as text) or 'human' (each reset and
                 step prints the board).

    reset(seed=None, options=None) -> (observation, info); step(action) -> (observation,
    reward, terminated, truncated, info). Rewards: 1 a win, -1 a loss, 0 a draw or a game
    going on; a taken cell ends the episode with -1 and info["illegal_move"]. The episode is
    never truncated. info["action_mask"] (int8 of 9) marks the legal moves. Copies
    (copy.deepcopy) and pickles hold the episode as it stands.
    """

    metadata = {"render_modes": list(_RENDER_MODES), "render_fps": 1}
    reward_range = (-1.0, 1.0)

    def __init__(self, opponent="minimax", seat=0, render_mode=None):
        if seat not in (0, 1, "alternate") or isinstance(seat, bool):
            raise ValueError("seat wants 0, 1 or 'alternate', not %r" % (seat,))
        super().__init__()
        self._set_opponent(_opponent(opponent))
        self.seat = seat
        self.render_mode = _render_mode(render_mode)
        self.action_space = spaces.Discrete(9)
        self.observation_space = _board_space()
        self._np_random = None
        self._np_random_seed = None
        self._episodes = 0
        if self.render_mode == "human":
            # Only here does a step cost a call in Python more: the core's step is the class's.
            self.step = self._step_shown
        # A word names the opponent the same way in every environment the spec makes; a
        # function's draws are its own, which the environment's seed does not replay.
        self._spec = EnvSpec("trisolo/SingleAgent-v0", "trisolo.envs:SingleAgentEnv",
                             {"opponent": opponent, "seat": seat, "render_mode": render_mode},
                             nondeterministic=not isinstance(opponent, (str, _core.Policy)))

    @property
    def spec(self):
        """How this environment was made (EnvSpec): spec.make(render_mode=...) makes another."""
        return self._spec

    @property
    def np_random(self):
        """The environment's generator (numpy), seeded by reset(seed=...); the opponent's
        stream for each episode is drawn from it."""
        if self._np_random is None:
            self._np_random, self._np_random_seed = spaces.np_random()
        return self._np_random

    @np_random.setter
    def np_random(self, generator):
        self._np_random = generator
        self._np_random_seed = -1

    @property
    def np_random_seed(self):
        """The seed the generator came from (one drawn when it was made without a reset's
        seed), or -1 when the generator was set directly."""
        if self._np_random is None:
            self.np_random  # noqa: B018, makes it
        return self._np_random_seed

    @property
    def unwrapped(self):
        return self

    def reset(self, *, seed=None, options=None):
        """Starts an episode: (observation, info). With `seed`, the environment's generator
        starts again from it, so the episodes that follow replay. `options` are taken and
        none is read."""
        _options(options)
        if seed is not None:
            self._np_random, self._np_random_seed = spaces.np_random(seed)
            self._episodes = 0
        first = self.seat == 0 if self.seat != "alternate" else self._episodes % 2 == 0
        self._episodes += 1
        begun = self._begin(int(self.np_random.integers(2 ** 32)), first)
        if self.render_mode == "human":
            self.render()
        return begun

    def _step_shown(self, action):
        stepped = _core._SingleAgentEnv.step(self, action)
        self.render()
        return stepped

    def render(self):
        """The board as text, its free cells numbered: returned ('ansi'), printed ('human');
        None without a render mode."""
        return _render(self.render_mode, self.position)

    def close(self):
        """Nothing to release; may be called any number of times."""

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __reduce_ex__(self, protocol):
        """For copy.deepcopy and pickle, every protocol: the same arguments and the episode as it
        stands, the opponent copied with them."""
        return (_single_agent_env, (self.opponent, self.seat, self.render_mode),
                {"np_random": self._np_random, "np_random_seed": self._np_random_seed,
                 "episodes": self._episodes, "episode": self._state(), "spec": self._spec})

    def __reduce__(self):
        return self.__reduce_ex__(0)

    def __setstate__(self, state):
        self._np_random = state["np_random"]
        self._np_random_seed = state["np_random_seed"]
        self._episodes = state["episodes"]
        self._spec = state["spec"]
        self._restore(state["episode"])

    def __repr__(self):
        return "<SingleAgentEnv seat=%r opponent=%r>" % (self.seat, self.opponent)


def _single_agent_env(opponent, seat, render_mode):
    return SingleAgentEnv(opponent=opponent, seat=seat, render_mode=render_mode)


class TwoPlayerEnv:
    """Both players in turn, as a PettingZoo AEC environment: agents 'player_1' (X, moves
    first) and 'player_2' (O).

    reset(seed=None, options=None) returns None; then, as in PettingZoo,

        for agent in env.agent_iter():
            observation, reward, termination, truncation, info = env.last()
            action = None if termination or truncation else policy(observation, agent)
            env.step(action)

    An observation is {"observation": int8 (3, 3, 2) from the agent's side, "action_mask":
    int8 (9), its legal moves, none when it is not to move}. Rewards: 1 to the winner, -1 to
    the loser, 0 in a draw; a taken cell ends the game with -1 to the player that chose it, 0
    to the other, and info["illegal_move"]. A finished agent is stepped with None to leave.
    render_mode None, 'ansi' (render() gives the board) or 'human' (each reset and step prints
    it).
    """

    metadata = {"render_modes": list(_RENDER_MODES), "name": "trisolo_v0",
                "is_parallelizable": False, "render_fps": 1}
    possible_agents = list(_AGENTS)

    def __init__(self, render_mode=None):
        self.render_mode = _render_mode(render_mode)
        self.observation_spaces = {a: spaces.Dict({"observation": _board_space(),
                                                   "action_mask": spaces.Box(0, 1, (9,),
                                                                             _np.int8)})
                                   for a in _AGENTS}
        self.action_spaces = {a: spaces.Discrete(9) for a in _AGENTS}
        self._np_random = None
        self._np_random_seed = None
        self.agents = []
        self.position = _core.Position()

    @property
    def np_random(self):
        if self._np_random is None:
            self._np_random, self._np_random_seed = spaces.np_random()
        return self._np_random

    @property
    def np_random_seed(self):
        """The seed of the generator (one drawn when no reset gave one)."""
        if self._np_random is None:
            self.np_random  # noqa: B018, makes it
        return self._np_random_seed

    @property
    def unwrapped(self):
        return self

    @property
    def num_agents(self):
        return len(self.agents)

    @property
    def max_num_agents(self):
        return len(self.possible_agents)

    def observation_space(self, agent):
        return self.observation_spaces[agent]

    def action_space(self, agent):
        return self.action_spaces[agent]

    def reset(self, seed=None, options=None):
        """Starts a game from the empty board, player_1 (X) to move. Returns None. `options`
        are taken and none is read."""
        _options(options)
        if seed is not None:
            self._np_random, self._np_random_seed = spaces.np_random(seed)
        self.agents = list(_AGENTS)
        self.position = _core.Position()
        self.rewards = {a: 0 for a in self.agents}
        self._cumulative_rewards = {a: 0 for a in self.agents}
        self.terminations = {a: False for a in self.agents}
        self.truncations = {a: False for a in self.agents}
        self.infos = {a: {} for a in self.agents}
        self.agent_selection = _AGENTS[0]
        if self.render_mode == "human":
            self.render()

    def observe(self, agent):
        sign = _SIGNS[agent]
        return {"observation": _core._planes(self.position, sign),
                "action_mask": _core._mask(self.position, sign)}

    def last(self, observe=True):
        """(observation, cumulative reward, termination, truncation, info) of the agent to
        act."""
        agent = self.agent_selection
        return (self.observe(agent) if observe else None, self._cumulative_rewards[agent],
                self.terminations[agent], self.truncations[agent], self.infos[agent])

    def agent_iter(self, max_iter=2 ** 63):
        """The agent to act, turn after turn, until every agent has left."""
        for _ in range(max_iter):
            if not self.agents:
                return
            yield self.agent_selection

    def step(self, action):
        """Plays `action` (a cell 0 to 8, an int or a numpy integer) for the agent to act; None
        for a finished agent, which then leaves."""
        if not self.agents:
            raise _Error("the game is over and every agent has left: reset() first")
        agent = self.agent_selection
        if self.terminations[agent] or self.truncations[agent]:
            if action is not None:
                raise ValueError("%s is done: step(None) lets it leave" % agent)
            self._leave(agent)
            return
        if action is None:
            raise ValueError("%s is to move: step wants a cell 0 to 8, not None" % agent)
        other = _AGENTS[1 - _AGENTS.index(agent)]
        self._cumulative_rewards[agent] = 0
        self.rewards = {a: 0 for a in self.agents}
        cell = _cell(action)
        if cell not in self.position.legal_moves():
            self.rewards[agent] = -1
            self.infos[agent] = {"illegal_move": True}
            self._end()
        else:
            self.position = self.position.play(cell)
            if self.position.is_terminal():
                winner = self.position.winner
                if winner is not None:
                    won = "player_1" if winner == "X" else "player_2"
                    self.rewards[won] = 1
                    self.rewards[_AGENTS[1 - _AGENTS.index(won)]] = -1
                self._end()
        self.agent_selection = other
        for a in self.agents:
            self._cumulative_rewards[a] += self.rewards[a]
        if self.render_mode == "human":
            self.render()

    def _end(self):
        for a in self.agents:
            self.terminations[a] = True

    def _leave(self, agent):
        for table in (self.rewards, self._cumulative_rewards, self.terminations,
                      self.truncations, self.infos):
            del table[agent]
        self.agents.remove(agent)
        if self.agents:
            self.agent_selection = self.agents[0]
        self.rewards = {a: 0 for a in self.agents}

    def render(self):
        """The board as text: returned ('ansi'), printed ('human'); None without a render
        mode."""
        return _render(self.render_mode, self.position)

    def close(self):
        """Nothing to release; may be called any number of times."""

    def __repr__(self):
        return "<TwoPlayerEnv>"


def _cell(action):
    """A cell as step takes it: a whole number (an int or a numpy integer, never a bool) from 0
    to 8."""
    whole = isinstance(action, (int, _np.integer)) or (
        isinstance(action, _np.ndarray) and action.shape == ()
        and _np.issubdtype(action.dtype, _np.integer))
    if isinstance(action, (bool, _np.bool_)) or not whole:
        raise TypeError("action wants a whole number, not %s" % type(action).__name__)
    cell = int(action)
    if not 0 <= cell <= 8:
        raise ValueError("action wants a whole number from 0 to 8, not %d" % cell)
    return cell
