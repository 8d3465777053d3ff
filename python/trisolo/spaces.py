"""The spaces of trisolo's environments, shaped as Gymnasium's (whose package Debian does not
have): `shape`, `dtype`, `sample(mask=None)`, `contains(x)` and `x in space`, `seed(seed)`
and `np_random`, with the attributes of Discrete, Box and Dict."""
import numpy as np


class Space:
    """What every space has; samples come from its own `np_random`."""

    def __init__(self, shape, dtype, seed=None):
        self.shape = None if shape is None else tuple(shape)
        self.dtype = None if dtype is None else np.dtype(dtype)
        self._np_random = None
        if seed is not None:
            self.seed(seed)

    @property
    def np_random(self):
        if self._np_random is None:
            self.seed()
        return self._np_random

    def seed(self, seed=None):
        """Seeds the samples; returns [seed]."""
        self._np_random = np.random.default_rng(seed)
        return [seed]

    def __contains__(self, x):
        return self.contains(x)


class Discrete(Space):
    """The whole numbers start, ..., start + n - 1."""

    def __init__(self, n, start=0, seed=None):
        super().__init__((), np.int64, seed)
        self.n = np.int64(n)
        self.start = np.int64(start)

    def sample(self, mask=None):
        """A number drawn evenly; with `mask` (int8 of n, 1 where allowed) among the allowed,
        `start` when none is."""
        if mask is None:
            return self.start + self.np_random.integers(self.n)
        mask = np.asarray(mask)
        if mask.dtype != np.int8 or mask.shape != (self.n,):
            raise ValueError("the mask wants an int8 array of shape (%d,)" % self.n)
        allowed = np.flatnonzero(mask == 1)
        if allowed.size == 0:
            return self.start
        return self.start + np.int64(self.np_random.choice(allowed))

    def contains(self, x):
        if isinstance(x, (int, np.integer)) and not isinstance(x, bool):
            value = int(x)
        elif isinstance(x, np.ndarray) and x.shape == () and np.issubdtype(x.dtype, np.integer):
            value = int(x)
        else:
            return False
        return bool(self.start <= value < self.start + self.n)

    def __eq__(self, other):
        return isinstance(other, Discrete) and (self.n, self.start) == (other.n, other.start)

    def __repr__(self):
        return "Discrete(%d)" % self.n if self.start == 0 else \
            "Discrete(%d, start=%d)" % (self.n, self.start)


class Box(Space):
    """Arrays of `shape` and `dtype` between `low` and `high`, both included."""

    def __init__(self, low, high, shape, dtype, seed=None):
        super().__init__(shape, dtype, seed)
        self.low = np.full(self.shape, low, dtype=self.dtype)
        self.high = np.full(self.shape, high, dtype=self.dtype)

    def is_bounded(self, manner="both"):
        return True

    def sample(self, mask=None):
        return self.np_random.integers(self.low, self.high, endpoint=True, dtype=self.dtype) \
            if np.issubdtype(self.dtype, np.integer) else \
            self.np_random.uniform(self.low, self.high).astype(self.dtype)

    def contains(self, x):
        return isinstance(x, np.ndarray) and x.shape == self.shape and x.dtype == self.dtype \
            and bool(np.all(x >= self.low)) and bool(np.all(x <= self.high))

    def __eq__(self, other):
        return isinstance(other, Box) and self.shape == other.shape and \
            self.dtype == other.dtype and np.array_equal(self.low, other.low) and \
            np.array_equal(self.high, other.high)

    def __repr__(self):
        return "Box(%s, %s, %s, %s)" % (self.low.min(), self.high.max(), self.shape, self.dtype)


class Dict(Space):
    """A dict of spaces, one per key."""

    def __init__(self, spaces, seed=None):
        self.spaces = dict(spaces)
        super().__init__(None, None, seed)

    def seed(self, seed=None):
        super().seed(seed)
        children = self._np_random.integers(2 ** 32, size=len(self.spaces))
        for space, child in zip(self.spaces.values(), children):
            space.seed(int(child))
        return [seed]

    def sample(self, mask=None):
        return {key: space.sample() for key, space in self.spaces.items()}

    def contains(self, x):
        return isinstance(x, dict) and x.keys() == self.spaces.keys() and \
            all(space.contains(x[key]) for key, space in self.spaces.items())

    def __getitem__(self, key):
        return self.spaces[key]

    def __eq__(self, other):
        return isinstance(other, Dict) and self.spaces == other.spaces

    def __repr__(self):
        return "Dict(%s)" % ", ".join("%r: %r" % item for item in self.spaces.items())
