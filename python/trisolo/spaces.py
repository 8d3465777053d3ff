"""The spaces of trisolo's environments, shaped as Gymnasium's (whose package Debian does not
have): `shape`, `dtype`, `sample(mask=None, probability=None)`, `contains(x)` and `x in space`,
`seed(seed)` and `np_random`, with the attributes of Discrete, Box and Dict; a Dict is a
mapping of its spaces. Needs numpy."""
from collections.abc import Mapping as _Mapping

try:
    import numpy as np
except ImportError:
    import os as _os
    import sys as _sys
    _where = ""
    try:
        from ._build import PYTHON as _built_for
        if _os.path.realpath(_built_for) != _os.path.realpath(_sys.executable):
            _where = ", or run trisolo under %s, the interpreter it was built for" % _built_for
    except ImportError:
        pass
    raise ImportError("trisolo's environments and spaces need numpy, which %s cannot import: "
                      "install numpy for that interpreter%s" % (_sys.executable, _where)) from None


def _seed_of(seed):
    """A seed as the environments and spaces take one: None or a whole number from 0 (an int or a
    numpy integer, never a bool), any size."""
    if seed is None:
        return None
    if isinstance(seed, (bool, np.bool_)) or not isinstance(seed, (int, np.integer)):
        raise TypeError("seed wants a whole number from 0, or None, not %s"
                        % type(seed).__name__)
    if seed < 0:
        raise ValueError("seed wants a whole number from 0, or None, not %d" % seed)
    return int(seed)


def np_random(seed=None):
    """(generator, seed): numpy's Generator from `seed`, as Gymnasium's seeding makes it; with
    no seed, from fresh entropy, which the seed returned then tells."""
    sequence = np.random.SeedSequence(_seed_of(seed))
    return np.random.Generator(np.random.PCG64(sequence)), sequence.entropy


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
        """Seeds the samples; returns [the seed used], one drawn when none is given."""
        self._np_random, used = np_random(seed)
        return [used]

    def __contains__(self, x):
        return self.contains(x)


class Discrete(Space):
    """The whole numbers start, ..., start + n - 1."""

    def __init__(self, n, start=0, seed=None):
        super().__init__((), np.int64, seed)
        self.n = np.int64(n)
        self.start = np.int64(start)

    def sample(self, mask=None, probability=None):
        """A number drawn evenly; with `mask` (int8 of n, 1 where allowed, 0 elsewhere) evenly
        among the allowed, `start` when none is; with `probability` (float64 of n, from 0 to
        1, summing to 1) by those chances. Not both."""
        if mask is not None and probability is not None:
            raise ValueError("give mask or probability, not both")
        if mask is not None:
            _check_array("mask", mask, np.int8, (int(self.n),))
            allowed = mask == 1
            if not np.all(allowed | (mask == 0)):
                raise ValueError("a mask holds 0 and 1 only, not %s" % (mask,))
            if not allowed.any():
                return self.start
            return self.start + np.int64(self.np_random.choice(np.flatnonzero(allowed)))
        if probability is not None:
            _check_array("probability", probability, np.float64, (int(self.n),))
            if not np.all((probability >= 0) & (probability <= 1)):
                raise ValueError("a probability is from 0 to 1, not %s" % (probability,))
            if not np.isclose(np.sum(probability), 1):
                raise ValueError("the probabilities sum to 1, not %s" % np.sum(probability))
            return self.start + np.int64(self.np_random.choice(
                np.arange(int(self.n)), p=probability / np.sum(probability)))
        return self.start + self.np_random.integers(self.n)

    def contains(self, x):
        if isinstance(x, (int, np.integer)) and not isinstance(x, (bool, np.bool_)):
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


def _check_array(name, given, dtype, shape):
    if not isinstance(given, np.ndarray):
        raise TypeError("%s wants a numpy array, not %s" % (name, type(given).__name__))
    if given.dtype != dtype or given.shape != shape:
        raise ValueError("%s wants an array of %s and shape %s, not %s of shape %s"
                         % (name, np.dtype(dtype), shape, given.dtype, given.shape))


class Box(Space):
    """Arrays of `shape` and `dtype` between `low` and `high`, both included."""

    def __init__(self, low, high, shape, dtype, seed=None):
        super().__init__(shape, dtype, seed)
        self.low = np.full(self.shape, low, dtype=self.dtype)
        self.high = np.full(self.shape, high, dtype=self.dtype)

    def is_bounded(self, manner="both"):
        return True

    def sample(self, mask=None, probability=None):
        """An array drawn evenly between low and high; a Box takes no mask or probability."""
        if mask is not None or probability is not None:
            raise ValueError("a Box samples without a mask or probability")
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


class Dict(Space, _Mapping):
    """A dict of spaces, one per key, and a mapping of them: keys(), items(), values(), len(),
    iteration and space[key]. `x in space` asks whether x is a member, as for every space."""

    def __init__(self, spaces, seed=None):
        self.spaces = dict(spaces)
        super().__init__(None, None, seed)

    def seed(self, seed=None):
        """Seeds this space and, from its generator, each of its spaces; returns the seeds."""
        used = super().seed(seed)
        children = self._np_random.integers(2 ** 32, size=len(self.spaces))
        return used + [space.seed(int(child))[0]
                       for space, child in zip(self.spaces.values(), children)]

    def sample(self, mask=None, probability=None):
        """A dict of one sample per key; `mask` or `probability`, when given, a dict of what
        each key's space takes."""
        if mask is not None and probability is not None:
            raise ValueError("give mask or probability, not both")
        given, name = (mask, "mask") if mask is not None else (probability, "probability")
        if given is None:
            return {key: space.sample() for key, space in self.spaces.items()}
        if not isinstance(given, _Mapping) or given.keys() != self.spaces.keys():
            raise ValueError("a Dict's %s is a dict of the keys %s" % (name, list(self.spaces)))
        return {key: space.sample(**{name: given[key]}) for key, space in self.spaces.items()}

    def contains(self, x):
        return isinstance(x, dict) and x.keys() == self.spaces.keys() and \
            all(space.contains(x[key]) for key, space in self.spaces.items())

    __contains__ = Space.__contains__

    def __getitem__(self, key):
        return self.spaces[key]

    def __iter__(self):
        return iter(self.spaces)

    def __len__(self):
        return len(self.spaces)

    def __eq__(self, other):
        return isinstance(other, Dict) and self.spaces == other.spaces

    __hash__ = None

    def __repr__(self):
        return "Dict(%s)" % ", ".join("%r: %r" % item for item in self.spaces.items())
