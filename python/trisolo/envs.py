"""Environments of the game, shaped as Gymnasium's and PettingZoo's so that their users' code
runs on them (neither package is needed):

SingleAgentEnv   one player against a chosen opponent, Gymnasium's Env API
TwoPlayerEnv     both players in turn, PettingZoo's AEC API

Cells 0 to 8 row by row, as everywhere in trisolo. An observation is an int8 array
(3, 3, 2) from the side of the player it is for: its own marks in plane 0, the other's in
plane 1. X moves first. docs/python.md says where these differ from Gymnasium's, PettingZoo's
and OpenSpiel's games.
"""
import numpy as np

from . import _core, spaces
from ._errors import Error

_AGENTS = ("player_1", "player_2")  # X and O
_SIGNS = {"player_1": 1, "player_2": 2}


def _board_space():
    return spaces.Box(0, 1, (3, 3, 2), np.int8)


def _opponent(opponent):
    if isinstance(opponent, str):
        return _core._policy(opponent)
    if not callable(opponent):
        raise TypeError("opponent wants a word (minimax, random, noisy:P) or a policy, not %s"
                        % type(opponent).__name__)
    return opponent


class SingleAgentEnv(_core._SingleAgentEnv):
    """One player against `opponent`, as a Gymnasium Env.

    opponent     'minimax' (default), 'random', 'noisy:P', or a policy: one of trisolo's
                 (GreedyPolicy(table) plays a trained table) or any function of a Position
                 that gives a cell. A policy of trisolo's draws from the environment's own
                 stream, seeded by reset(seed=...), not from its own.
    seat         0 the player moves first (as X), 1 second (as O), 'alternate' first in every
                 other episode from the first after a seeded reset.
    render_mode  None or 'ansi' (render() then gives the board as text).

    reset(seed=None, options=None) -> (observation, info); step(action) -> (observation,
    reward, terminated, truncated, info). Rewards: 1 a win, -1 a loss, 0 a draw or a game
    going on; a taken cell ends the episode with -1 and info["illegal_move"]. The episode is
    never truncated. info["action_mask"] (int8 of 9) marks the legal moves.
    """

    metadata = {"render_modes": ["ansi"], "render_fps": 1}
    reward_range = (-1.0, 1.0)

    def __init__(self, opponent="minimax", seat=0, render_mode=None):
        if seat not in (0, 1, "alternate") or isinstance(seat, bool):
            raise ValueError("seat wants 0, 1 or 'alternate', not %r" % (seat,))
        if render_mode not in (None, "ansi"):
            raise ValueError("render_mode wants None or 'ansi', not %r" % (render_mode,))
        super().__init__(_opponent(opponent))
        self.seat = seat
        self.render_mode = render_mode
        self.action_space = spaces.Discrete(9)
        self.observation_space = _board_space()
        self._np_random = None
        self._episodes = 0

    @property
    def np_random(self):
        """The environment's generator (numpy), seeded by reset(seed=...); the opponent's
        stream for each episode is drawn from it."""
        if self._np_random is None:
            self._np_random = np.random.default_rng()
        return self._np_random

    @np_random.setter
    def np_random(self, generator):
        self._np_random = generator

    @property
    def unwrapped(self):
        return self

    def reset(self, *, seed=None, options=None):
        """Starts an episode: (observation, info). With `seed`, the environment's generator
        starts again from it, so the episodes that follow replay."""
        if options:
            raise ValueError("reset takes no options, not %r" % (options,))
        if seed is not None:
            self._np_random = np.random.default_rng(seed)
            self._episodes = 0
        first = self.seat == 0 if self.seat != "alternate" else self._episodes % 2 == 0
        self._episodes += 1
        return self._begin(int(self.np_random.integers(2 ** 32)), first)

    def render(self):
        """The board as text, its free cells numbered ('ansi'); None without a render mode."""
        if self.render_mode == "ansi":
            return _core._drawing(self.position)
        return None

    def close(self):
        """Nothing to release; may be called any number of times."""

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __repr__(self):
        return "<SingleAgentEnv seat=%r opponent=%r>" % (self.seat, self.opponent)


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
    """

    metadata = {"render_modes": ["ansi"], "name": "trisolo_v0", "is_parallelizable": False,
                "render_fps": 1}
    possible_agents = list(_AGENTS)

    def __init__(self, render_mode=None):
        if render_mode not in (None, "ansi"):
            raise ValueError("render_mode wants None or 'ansi', not %r" % (render_mode,))
        self.render_mode = render_mode
        self.observation_spaces = {a: spaces.Dict({"observation": _board_space(),
                                                   "action_mask": spaces.Box(0, 1, (9,),
                                                                             np.int8)})
                                   for a in _AGENTS}
        self.action_spaces = {a: spaces.Discrete(9) for a in _AGENTS}
        self._np_random = None
        self.agents = []
        self.position = _core.Position()

    @property
    def np_random(self):
        if self._np_random is None:
            self._np_random = np.random.default_rng()
        return self._np_random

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
        """Starts a game from the empty board, player_1 (X) to move. Returns None."""
        if options:
            raise ValueError("reset takes no options, not %r" % (options,))
        if seed is not None:
            self._np_random = np.random.default_rng(seed)
        self.agents = list(_AGENTS)
        self.position = _core.Position()
        self.rewards = {a: 0 for a in self.agents}
        self._cumulative_rewards = {a: 0 for a in self.agents}
        self.terminations = {a: False for a in self.agents}
        self.truncations = {a: False for a in self.agents}
        self.infos = {a: {} for a in self.agents}
        self.agent_selection = _AGENTS[0]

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
        """Plays `action` (a cell 0 to 8) for the agent to act; None for a finished agent, which
        then leaves."""
        if not self.agents:
            raise Error("the game is over and every agent has left: reset() first")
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
        if self.render_mode == "ansi":
            return _core._drawing(self.position)
        return None

    def close(self):
        """Nothing to release; may be called any number of times."""

    def __repr__(self):
        return "<TwoPlayerEnv>"


def _cell(action):
    """A cell as step takes it: a whole number (an int or a numpy integer) from 0 to 8."""
    if isinstance(action, bool) or not isinstance(action, (int, np.integer)):
        if not (isinstance(action, np.ndarray) and action.shape == ()
                and np.issubdtype(action.dtype, np.integer)):
            raise TypeError("a cell is a whole number from 0 to 8, not %r" % (action,))
    cell = int(action)
    if not 0 <= cell <= 8:
        raise ValueError("a cell is a whole number from 0 to 8, not %d" % cell)
    return cell

