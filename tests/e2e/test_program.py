#!/usr/bin/env python3
"""End-to-end tests of the built program, driven through pipes like a user would.

Usage: test_program.py PATH_TO_TRISOLO GOLDEN_DIR
Every run has a timeout, so a program that waits or loops fails instead of hanging.
"""
import os
import random
import re
import selectors
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAM = None
GOLDEN = None
TIMEOUT = 60

BANNER = b"Inizio programma\n"
CLOSING = b"Programma concluso correttamente\n"
BAD_MODE = b"Errore parametro <modalit\xe0>\n"
PROMPT = b"Selezionare la mossa da fare tra le seguenti: "
REJECT = b"La mossa inserita non \xe8 tra quelle possibili!\n"
ENDED = b"Input terminato: partita interrotta\n"


def run(args, stdin=b"", seed=None, cwd=None):
    env = dict(os.environ)
    env.pop("TRISOLO_SEED", None)
    if seed is not None:
        env["TRISOLO_SEED"] = str(seed)
    return subprocess.run([PROGRAM] + [str(a) for a in args], input=stdin, capture_output=True,
                          timeout=TIMEOUT, env=env, cwd=cwd)


def golden(name):
    with open(os.path.join(GOLDEN, name), "rb") as f:
        return f.read()


def ascending_tries(games=5):
    """Input of a person who tries the cells in order until one is free, for every move."""
    return (" ".join(str(c) for c in range(9)) + "\n").encode() * games


class Interactive:
    """Plays the person's side through pipes, answering each prompt as it comes."""

    def __init__(self, args, seed, choose, cwd=None):
        env = dict(os.environ)
        env["TRISOLO_SEED"] = str(seed)
        self.proc = subprocess.Popen([PROGRAM] + [str(a) for a in args], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                                     cwd=cwd)
        self.choose = choose

    def play(self):
        deadline = time.monotonic() + TIMEOUT
        sel = selectors.DefaultSelector()
        sel.register(self.proc.stdout, selectors.EVENT_READ)
        out = b""
        pending = b""
        try:
            while True:
                left = deadline - time.monotonic()
                if left <= 0 or not sel.select(timeout=left):
                    raise AssertionError("no output before the timeout:\n" + out.decode("latin-1"))
                chunk = os.read(self.proc.stdout.fileno(), 65536)
                if not chunk:
                    break
                out += chunk
                pending += chunk
                while b"\n" in pending:
                    line, pending = pending.split(b"\n", 1)
                    if line.startswith(PROMPT):
                        moves = [int(m) for m in line[len(PROMPT):].split()]
                        self.proc.stdin.write(b"%d\n" % self.choose(moves))
                        self.proc.stdin.flush()
            self.proc.stdin.close()
            rc = self.proc.wait(timeout=max(1, deadline - time.monotonic()))
            return rc, out
        finally:
            if self.proc.poll() is None:
                self.proc.kill()
                self.proc.wait()
            self.proc.stdout.close()
            self.proc.stderr.close()


BOARD = re.compile(rb"([ XO])\|([ XO])\|([ XO])\n-----\n([ XO])\|([ XO])\|([ XO])\n-----\n"
                   rb"([ XO])\|([ XO])\|([ XO])\n\n")


def parse_game(out):
    """Splits a printed game into its first-mover draw, its turns and its result line."""
    m = re.match(rb"Inizio programma\nr:([0-9.e+-]+)\n", out)
    assert m, out[:80]
    r = float(m.group(1))
    rest = out[m.end():]
    turns = []
    turn = re.compile(rb" -------  Tocca a: (Umano|Min-Max) -------\n")
    while True:
        t = turn.match(rest)
        if not t:
            break
        rest = rest[t.end():]
        if t.group(1) == b"Umano":
            prompt_end = rest.index(b"\n") + 1
            assert rest.startswith(PROMPT)
            rest = rest[prompt_end:]
            while rest.startswith(REJECT):
                rest = rest[len(REJECT):]
        b = BOARD.match(rest)
        assert b, rest[:80]
        turns.append((t.group(1), b.groups()))
        rest = rest[b.end():]
    return r, turns, rest


class CommandLine(unittest.TestCase):
    def test_no_argument_prints_the_usage_text(self):
        p = run([])
        self.assertEqual(p.stdout, golden("usage.txt"))
        self.assertEqual(p.returncode, 1)
        self.assertEqual(p.stderr, b"")

    def test_a_mode_outside_one_to_six_is_a_parameter_error(self):
        for mode in ["0", "7", "-1", "abc", "", "x3", "99999999999"]:
            with self.subTest(mode=mode):
                p = run([mode])
                self.assertEqual(p.stdout, BANNER + BAD_MODE)
                self.assertEqual(p.returncode, 1)

    def test_missing_file_name_or_count_of_a_training_mode_prints_the_usage_text(self):
        for args in [["2"], ["2", "f.dat"], ["5", "f.dat"], ["6"]]:
            with self.subTest(args=args), tempfile.TemporaryDirectory() as d:
                p = run(args, cwd=d)
                self.assertEqual(p.stdout, golden("usage.txt"))
                self.assertEqual(p.returncode, 1)
                self.assertEqual(os.listdir(d), [])

    def test_modes_without_a_game_yet_end_with_the_closing_line(self):
        for args in [["1", "q.dat"], ["2", "s.dat", "10"], ["4"], ["5", "r.dat", "10"],
                     ["6", "q.dat", "10", "0.3", "0.8", "2"]]:
            with self.subTest(args=args):
                p = run(args, seed=1)
                self.assertEqual(p.stdout, BANNER + CLOSING)
                self.assertEqual(p.returncode, 0)


class MinimaxGame(unittest.TestCase):
    def test_seeded_games_match_their_transcripts(self):
        for seed in [1, 5]:
            with self.subTest(seed=seed):
                p = run([3], ascending_tries(), seed=seed)
                self.assertEqual(p.stdout, golden("mode3_seed%d.txt" % seed))
                self.assertEqual(p.returncode, 0)

    def test_mode_argument_with_trailing_text_or_extra_arguments_runs_mode_3(self):
        reference = run([3], ascending_tries(), seed=5).stdout
        for args in [["3x"], ["3", "file.dat", "12", "0.5"], [" 3"], ["+3"]]:
            with self.subTest(args=args):
                p = run(args, ascending_tries(), seed=5)
                self.assertEqual(p.stdout, reference)
                self.assertEqual(p.returncode, 0)

    def test_person_never_beats_the_minimax_player_and_no_file_is_touched(self):
        outcomes = set()
        first_movers = set()
        for seed in range(40):
            rng = random.Random(seed)
            with self.subTest(seed=seed), tempfile.TemporaryDirectory() as d:
                game = Interactive([3], 1000 + seed, lambda moves: rng.choice(moves), cwd=d)
                rc, out = game.play()
                self.assertEqual(rc, 0, out)
                r, turns, rest = parse_game(out)
                self.assertTrue(1 <= len(turns) <= 9)
                first = turns[0][0]
                first_movers.add(first)
                self.assertEqual(first, b"Umano" if r < 0.5 else b"Min-Max")
                for (a, _), (b, _) in zip(turns, turns[1:]):
                    self.assertNotEqual(a, b)
                m = re.fullmatch(b"Fine gioco. Ha vinto: (Min-Max|Parit\xe0)\n" + CLOSING, rest)
                self.assertTrue(m, rest)
                outcomes.add(m.group(1))
                self.assertEqual(os.listdir(d), [])
        self.assertEqual(first_movers, {b"Umano", b"Min-Max"})
        self.assertIn(b"Min-Max", outcomes)

    def test_mode_3_writes_no_file(self):
        with tempfile.TemporaryDirectory() as d:
            p = run([3, "x.dat"], ascending_tries(), seed=2, cwd=d)
            self.assertEqual(p.returncode, 0)
            self.assertEqual(os.listdir(d), [])

    def test_bad_input_is_refused_and_the_end_of_input_stops_the_program(self):
        cases = [
            # input, rejections expected before the end
            (b"", 0),
            (b"abc\n", 1),
            (b"\n\n   \n", 0),
            (b"99999999999\n-4\n9\n", 3),
            (b"x y z\n4 4 4", 3),
        ]
        for stdin, rejects in cases:
            with self.subTest(stdin=stdin):
                p = run([3], stdin, seed=5)  # the person moves first with this seed
                self.assertEqual(p.returncode, 1)
                self.assertTrue(p.stdout.endswith(ENDED), p.stdout[-120:])
                self.assertNotIn(CLOSING, p.stdout)
                self.assertEqual(p.stdout.count(REJECT), rejects)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv[1])
    GOLDEN = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], "-v"])
