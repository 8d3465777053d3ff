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

import support
from support import (BAD_MODE, BANNER, CLOSING, ENDED, PROMPT, REJECT, SANITIZED, TIMEOUT,
                     environment, read_bytes, read_table)

PROGRAM = None
GOLDEN = None


def run(args, stdin=b"", seed=None, cwd=None):
    return support.run(PROGRAM, args, stdin, cwd, seed)


def golden(name):
    return read_bytes(os.path.join(GOLDEN, name))


def ascending_tries(games=5):
    """Input of a person who tries the cells in order until one is free, for every move."""
    return (" ".join(str(c) for c in range(9)) + "\n").encode() * games


class Interactive:
    """Plays the person's side through pipes, answering each prompt as it comes."""

    def __init__(self, args, seed, choose, cwd=None):
        self.proc = subprocess.Popen([PROGRAM] + [str(a) for a in args], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     env=environment(seed), cwd=cwd)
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


class ConventionalFlags(unittest.TestCase):
    """-h, --help and --version as the whole first argument; anything else is a mode."""

    def test_help_and_version_answer_without_the_banner_whatever_the_seed(self):
        usage = golden("usage.txt")
        self.assertTrue(usage.startswith(BANNER))
        usage = usage[len(BANNER):]
        version = re.compile(rb"trisolo [0-9]+\.[0-9]+\.[0-9]+\n")
        cases = [
            (["-h"], usage),
            (["--help"], usage),
            (["--help", "3"], usage),
            (["-h", "--version"], usage),
            (["--version"], version),
            (["--version", "--help"], version),
            (["--version", "6", "q.dat", "10"], version),
        ]
        # A seed the program would refuse, an empty one, and none: the flags never look.
        for args, expected in cases:
            for seed in [None, "abc", ""]:
                with self.subTest(args=args, seed=seed), tempfile.TemporaryDirectory() as d:
                    p = run(args, seed=seed, cwd=d)
                    if isinstance(expected, bytes):
                        self.assertEqual(p.stdout, expected)
                    else:
                        self.assertRegex(p.stdout, expected)
                        self.assertEqual(len(p.stdout.splitlines()), 1)
                    self.assertEqual((p.returncode, p.stderr), (0, b""))
                    self.assertEqual(os.listdir(d), [])

    def test_help_or_version_to_a_reader_that_has_gone_ends_as_a_closed_pipe(self):
        for flag in ["--help", "--version"]:
            with self.subTest(flag=flag):
                r, w = os.pipe()
                os.close(r)
                try:
                    p = subprocess.run([PROGRAM, flag], stdout=w, stderr=subprocess.PIPE,
                                       timeout=TIMEOUT)
                finally:
                    os.close(w)
                self.assertEqual((p.returncode, p.stderr), (141, b""))

    def test_other_first_arguments_keep_their_meaning(self):
        for mode in ["-x", "-help", "--HELP", "-H", "-v", "-V", "-version", "--versio",
                     "--version=1", "--help=1", " --help", "--help ", "-h3", "--", "-"]:
            with self.subTest(mode=mode):
                p = run([mode], seed=5)
                self.assertEqual(p.stdout, BANNER + BAD_MODE)
                self.assertEqual(p.returncode, 1)
        for args in [["3", "--help"], ["3", "-h"], ["3x", "--version"]]:
            with self.subTest(args=args):
                p = run(args, ascending_tries(), seed=5)
                self.assertEqual(p.stdout, golden("mode3_seed5.txt"))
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


RESULT = re.compile(rb"^Fine gioco\. Ha vinto: (.*)$", re.M)
PROGRESS = re.compile(rb"^Thread #(\d+): (\d+)% done!$")
OPEN_FAILED = b"Errore nell'apertura in lettura del file "
SUMMARY_2 = [b"######## Riepilogo: #########", b"Vittorie MinMax: ", b"Vittorie Sarsa: ",
             b"Parit\xe0: ", b"#" * 30]
SUMMARY_6 = [b"######### Riepilogo: #########", b"Vittorie MinMax: ", b"Vittorie Q-Learning: ",
             b"Parit\xe0: ", b"#" * 30]


def fmt(value):
    """A float as the program prints it: six significant digits, no trailing zeros."""
    return ("%g" % value).encode()


def summary_counts(err_lines, heading):
    """The counts of a mode 2 or 6 summary, which must be the last five lines."""
    tail = err_lines[-5:]
    assert len(tail) == 5 and tail[0] == heading[0] and tail[4] == heading[4], tail
    assert all(tail[i].startswith(heading[i]) for i in (1, 2, 3)), tail
    return [int(tail[i][len(heading[i]):]) for i in (1, 2, 3)]


class TrainingRuns(unittest.TestCase):
    def test_progress_lines_of_one_worker(self):
        cases = {
            10: list(range(10, 101, 10)),
            25: [20, 40, 60, 80, 100],
            3: [100],
            200: list(range(0, 101, 10)),
            0: [],
        }
        for games, percents in cases.items():
            with self.subTest(games=games), tempfile.TemporaryDirectory() as d:
                p = run([6, "q.dat", games, 0.3, 0.8, 1], seed=3, cwd=d)
                self.assertEqual(p.returncode, 0)
                lines = p.stderr.splitlines()
                self.assertEqual(lines[:-5], [b"Thread #0: %d%% done!" % q for q in percents])
                self.assertEqual(sum(summary_counts(lines, SUMMARY_6)), games)
                self.assertEqual(len(RESULT.findall(p.stdout)), games)
                self.assertTrue(p.stdout.endswith(b"AiPlayer::saveData(q.dat)\n" + CLOSING))

    def test_progress_line_follows_the_game_that_reaches_it(self):
        with tempfile.TemporaryDirectory() as d:
            env = environment("4")
            p = subprocess.run([PROGRAM, "6", "q.dat", "200", "0.3", "0.8", "1"], cwd=d, env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               timeout=TIMEOUT)
            both = p.stdout
            # 0 % after game 1, 10 % after game 20 and nothing after game 21.
            for game, percent in [(1, 0), (20, 10), (200, 100)]:
                marker = b"### Iterazione numero: %d of 200 ###\n" % game
                start = both.index(marker)
                end = both.index(b"\n", both.index(b"Fine gioco. Ha vinto: ", start))
                self.assertTrue(both[end + 1:].startswith(b"Thread #0: %d%% done!\n" % percent))
            start = both.index(b"### Iterazione numero: 21 of 200 ###\n")
            self.assertNotIn(b"done!", both[start:both.index(b"### Iterazione numero: 22 of")])

    def test_mode_5_plays_and_sums_up_on_standard_output(self):
        for games in [0, 7]:
            with self.subTest(games=games), tempfile.TemporaryDirectory() as d:
                p = run([5, "r.dat", games], seed=5, cwd=d)
                self.assertEqual(p.returncode, 0)
                self.assertEqual(p.stderr, b"")
                results = RESULT.findall(p.stdout)
                self.assertEqual(len(results), games)
                counts = [results.count(b"RandomPlayer"), results.count(b"AI:Sarsa"),
                          results.count(b"Parit\xe0")]
                self.assertEqual(sum(counts), games)
                expected = (b"### Riepilogo: ###\nVittorie RandomPlayer: %d\n"
                            b"Vittorie AI:Sarsa: %d\nParit\xe0: %d\n"
                            b"AiPlayer::saveData(r.dat)\n" % tuple(counts)) + CLOSING
                self.assertTrue(p.stdout.endswith(expected), p.stdout[-200:])
                self.assertTrue(os.path.exists(os.path.join(d, "r.dat")))

    def test_no_worker_or_no_game_still_rewrites_the_file(self):
        for args in [[2, "t.dat", 10, 0.8, 0.3, 0.8, 0], [6, "t.dat", 0, 0.3, 0.8, 3],
                     [5, "t.dat", 0]]:
            with self.subTest(args=args), tempfile.TemporaryDirectory() as d:
                path = os.path.join(d, "t.dat")
                first = run([5, "t.dat", 20], seed=6, cwd=d)
                self.assertEqual(first.returncode, 0)
                before, inode = read_table(path), os.stat(path).st_ino
                p = run(args, seed=7, cwd=d)
                self.assertEqual(p.returncode, 0)
                self.assertNotIn(OPEN_FAILED, p.stdout)
                self.assertEqual(read_table(path), before)
                self.assertNotEqual(os.stat(path).st_ino, inode)  # a new file took its place
                if args[0] == 2:
                    self.assertEqual(summary_counts(p.stderr.splitlines(), SUMMARY_2), [0, 0, 0])
                    self.assertEqual(p.stdout.count(b"threadTrainingSarsaVsMinMax()"), 0)
                if args[0] == 6:
                    self.assertEqual(summary_counts(p.stderr.splitlines(), SUMMARY_6), [0, 0, 0])
                    self.assertEqual(p.stdout.count(b"threadTrainingSarsaVsMinMax()"), 3)

    def test_optional_groups_reach_the_players(self):
        with tempfile.TemporaryDirectory() as d:
            # epsilon 0: the SARSA player always explores.
            p = run([2, "s.dat", 5, 0, 0.3, 0.8, 1], seed=8, cwd=d)
            self.assertNotIn(b"r < epsi", p.stdout)
            self.assertIn(b"r > epsi", p.stdout)
            # alfa 0: no value ever moves.
            p = run([6, "q.dat", 5, 0, 0.8, 1], seed=8, cwd=d)
            updates = re.findall(rb"^Q\(\d+, \d\) : (\S+) --> (\S+)$", p.stdout, re.M)
            self.assertTrue(updates)
            self.assertTrue(all(old == new == b"0" for old, new in updates))
            # delta 0: a step update from 0 stays 0 whatever the next value; wins still count.
            p = run([5, "r.dat", 30, 0.8, 0.3, 0], seed=8, cwd=d)
            self.assertEqual(p.returncode, 0)

    def test_trained_sarsa_loses_less_often_to_the_random_player(self):
        with tempfile.TemporaryDirectory() as d:
            p = run([5, "learn.dat", 10000], seed=1, cwd=d)
            results = RESULT.findall(p.stdout)
            self.assertEqual(len(results), 10000)
            first = results[:1000].count(b"RandomPlayer") / 1000
            last = results[-1000:].count(b"RandomPlayer") / 1000
            self.assertLess(last, first - 0.08, (first, last))

    def test_seeded_single_worker_runs_match_their_transcripts(self):
        for mode, args in [(5, [5, "g.dat", 3]), (6, [6, "g.dat", 2, 0.3, 0.8, 1])]:
            with self.subTest(mode=mode), tempfile.TemporaryDirectory() as d:
                p = run(args, seed=11, cwd=d)
                self.assertEqual(p.stdout, golden("mode%d_seed11.out" % mode))
                self.assertEqual(p.stderr, golden("mode%d_seed11.err" % mode))

    def test_both_streams_in_one_log_keep_their_order(self):
        # Standard output is buffered when it is not a terminal; sent to one file with
        # standard error, every progress line must still follow the game that reached it.
        for mode, args in [(2, [2, "g.dat", 30, 0.8, 0.3, 0.8, 1]),
                           (6, [6, "g.dat", 30, 0.3, 0.8, 1])]:
            with self.subTest(mode=mode), tempfile.TemporaryDirectory() as d:
                env = environment("7")
                p = subprocess.run([PROGRAM] + [str(a) for a in args], stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, timeout=TIMEOUT, env=env, cwd=d)
                self.assertEqual(p.returncode, 0)
                self.assertEqual(p.stdout, golden("mode%d_seed7_both.txt" % mode))

    @unittest.skipIf(SANITIZED, "an address space limit does not suit the sanitizers")
    def test_a_worker_that_cannot_start_leaves_the_others_running(self):
        with tempfile.TemporaryDirectory() as d:
            # Thread stacks soon exhaust a small address space.
            p = subprocess.run(["sh", "-c", 'ulimit -v 300000 && exec "$0" 6 q.dat 3 0.3 0.8 256',
                                PROGRAM], cwd=d, capture_output=True, timeout=TIMEOUT,
                               env=environment("9"))
            self.assertEqual(p.returncode, 0, p.stderr[-300:])
            lines = p.stderr.splitlines()
            refused = [l for l in lines if l.startswith(b"Impossibile creare il thread #")]
            self.assertEqual(len(refused), 1, lines[-8:])
            started = int(re.match(rb"Impossibile creare il thread #(\d+)", refused[0]).group(1))
            self.assertGreater(started, 0)
            self.assertLess(started, 256)
            self.assertEqual(sum(summary_counts(lines, SUMMARY_6)), started * 3)
            self.assertTrue(p.stdout.endswith(b"AiPlayer::saveData(q.dat)\n" + CLOSING))


# The update lines of the learners, and every other line a training run of modes 2 and 6 prints
# on standard output: a torn line matches none of them.
UPDATE = re.compile(rb"^Q\((\d+), (-?\d+)\) : (\S+) --> (\S+)$", re.M)
TRAINING_LINE = re.compile(
    rb"(Inizio programma|Errore nell'apertura in lettura del file [qs]\.dat"
    rb"|threadTrainingSarsaVsMinMax\(\)|### Iterazione numero: \d+ of \d+ ###|r:\S+"
    rb"| -------  Tocca a: (AI:QLearning|AI:Sarsa|Min-Max algorithm) -------"
    rb"|[ XO]\|[ XO]\|[ XO]|-----|Q\(\d+, -?\d+\) : \S+ --> \S+"
    rb"|SarsaPlayer::getAction\(\d+\)|Azioni disponibili: (Q\(\d\)=\S+, )+"
    rb"|r [<>] epsi --> Azione: \d|SarsaPlayer::takeAction\(\.\.\)|SarsaPlayer::gameEnded\(\)"
    rb"|Fine gioco\. Ha vinto: (AI:QLearning|AI:Sarsa|Min-Max algorithm|Parit\xe0)"
    rb"|AiPlayer::saveData\([qs]\.dat\)|Programma concluso correttamente|)")


def update_chain(stdout):
    """The update lines of a run that starts from an empty table: how many there are, how many
    of them do not start from the value the previous line of the same Q(s, a) left (0 for its
    first line), and the value the last line of each Q(s, a) left, as printed."""
    last, lines, breaks = {}, 0, 0
    for m in UPDATE.finditer(stdout):
        key = (int(m.group(1)), int(m.group(2)))
        lines += 1
        breaks += last.get(key, b"0") != m.group(3)
        last[key] = m.group(4)
    return lines, breaks, last


class ThreadedTraining(unittest.TestCase):
    """Runs of several workers; CI runs these under ThreadSanitizer too."""

    def check(self, p, folder, args, heading, workers, games):
        """The progress lines, the tally, the games and the saved table of a finished run."""
        self.assertEqual(p.returncode, 0, p.stderr[-2000:])
        self.assertNotIn(b"ThreadSanitizer", p.stderr)
        lines = p.stderr.splitlines()
        seen = {}
        for line in lines[:-5]:
            m = PROGRESS.match(line)
            self.assertTrue(m, line)
            seen.setdefault(int(m.group(1)), []).append(int(m.group(2)))
        self.assertEqual(sorted(seen), list(range(workers)))
        for percents in seen.values():
            self.assertEqual(percents, sorted(set(percents)))
            self.assertEqual(percents[-1], 100)
        counts = summary_counts(lines, heading)
        self.assertEqual(sum(counts), workers * games)
        results = RESULT.findall(p.stdout)
        self.assertEqual(len(results), workers * games)
        self.assertEqual(results.count(b"Min-Max algorithm"), counts[0])
        self.assertEqual(p.stdout.count(b"threadTrainingSarsaVsMinMax()\n"), workers)
        self.assertTrue(p.stdout.endswith(CLOSING))
        table = read_table(os.path.join(folder, args[1]))
        self.assertTrue(table)
        self.assertEqual(list(table), sorted(table))
        return table

    def test_two_and_four_workers(self):
        games = 12 if SANITIZED else 40
        for workers in [2, 4]:
            runs = [(2, SUMMARY_2, [2, "s.dat", games, 0.8, 0.3, 0.8, workers]),
                    (6, SUMMARY_6, [6, "q.dat", games, 0.3, 0.8, workers])]
            for mode, heading, args in runs:
                with self.subTest(mode=mode, workers=workers), tempfile.TemporaryDirectory() as d:
                    self.check(run(args, seed=12, cwd=d), d, args, heading, workers, games)

    def test_every_update_line_holds_the_value_the_table_had(self):
        # Eight workers learn into one table at once, each writing its lines into a buffer of
        # its own. Whether standard output is a file or a pipe, every line stays whole, each
        # line of a Q(s, a) starts from the value the line before it left, and the saved table
        # holds the value its last line left.
        games = 400 if SANITIZED else 1500
        workers = 8
        for mode, heading, args in [(6, SUMMARY_6, [6, "q.dat", games, 0.3, 0.8, workers]),
                                    (2, SUMMARY_2, [2, "s.dat", games, 0.8, 0.3, 0.8, workers])]:
            for sink in ["file", "pipe"]:
                with self.subTest(mode=mode, sink=sink), tempfile.TemporaryDirectory() as d:
                    if sink == "pipe":
                        p = run(args, seed=13, cwd=d)
                    else:
                        with open(os.path.join(d, "out.txt"), "w+b") as out:
                            p = support.run(PROGRAM, args, cwd=d, seed=13, stdout=out,
                                            stderr=subprocess.PIPE)
                            out.seek(0)
                            p.stdout = out.read()
                    table = self.check(p, d, args, heading, workers, games)
                    torn = [l for l in p.stdout.split(b"\n") if not TRAINING_LINE.fullmatch(l)]
                    self.assertEqual(torn, [])
                    lines, breaks, last = update_chain(p.stdout)
                    self.assertGreater(lines, workers * games)
                    self.assertEqual(breaks, 0)
                    for (board, move), value in last.items():
                        moves, values, _ = table[board]
                        self.assertEqual(b"%g" % values[moves.index(move)], value, (board, move))


class InteractiveLearning(unittest.TestCase):
    def play(self, args, seed, cwd):
        rng = random.Random(seed)
        env_seed = 2000 + seed
        game = Interactive(args, env_seed, lambda moves: rng.choice(moves), cwd=cwd)
        return game.play()

    def test_new_file_then_the_same_file_again(self):
        for mode, name in [(1, b"AI:Q-Learning"), (4, b"AI:Sarsa")]:
            with self.subTest(mode=mode), tempfile.TemporaryDirectory() as d:
                path = os.path.join(d, "agent.dat")
                rc, out = self.play([mode, "agent.dat"], 1, d)
                self.assertEqual(rc, 0, out[-300:])
                self.assertTrue(out.startswith(BANNER + OPEN_FAILED + b"agent.dat\n"), out[:200])
                m = re.search(b"Fine gioco. Ha vinto: (Umano|" + re.escape(name) +
                              b"|Parit\xe0)\nAiPlayer::saveData\\(agent.dat\\)\n" + CLOSING + b"$", out)
                self.assertTrue(m, out[-300:])
                saved = read_table(path)
                self.assertTrue(saved)
                # Play again until a game meets a position the first one saved.
                for seed in range(2, 40):
                    rc, out = self.play([mode, "agent.dat"], seed, d)
                    self.assertEqual(rc, 0)
                    self.assertNotIn(OPEN_FAILED, out)
                    if self.check_starts_from(out, saved, mode):
                        break
                    saved = read_table(path)
                else:
                    self.fail("no later game met a saved position")

    def check_starts_from(self, out, saved, mode):
        """True when the run showed a saved value, after checking that it showed it right."""
        met = False
        if mode == 1:
            # The first update of a saved pair starts from the saved value.
            done = set()
            for board_id, move, old in re.findall(rb"^Q\((\d+), (\d)\) : (\S+) -->", out, re.M):
                key = (int(board_id), int(move))
                if key in done or key[0] not in saved:
                    continue
                done.add(key)
                moves, values, _ = saved[key[0]]
                self.assertEqual(old, fmt(values[moves.index(key[1])]))
                met = True
        else:
            # The SARSA trace lists the values of each position when it first meets it.
            seen = set()
            for board_id, listing in re.findall(
                    rb"^SarsaPlayer::getAction\((\d+)\)\nAzioni disponibili: (.*)$", out, re.M):
                board_id = int(board_id)
                if board_id in seen or board_id not in saved:
                    continue
                seen.add(board_id)
                moves, values, _ = saved[board_id]
                self.assertEqual(listing, b"".join(b"Q(%d)=%s, " % (m, fmt(v))
                                                   for m, v in zip(moves, values)))
                met = True
        return met

    def test_seeded_games_match_their_transcripts(self):
        # The person tries the cells in ascending order at every move, from a new file.
        for mode in [1, 4]:
            with self.subTest(mode=mode), tempfile.TemporaryDirectory() as d:
                p = run([mode, "g.dat"], ascending_tries(), seed=5, cwd=d)
                self.assertEqual(p.returncode, 0)
                self.assertEqual(p.stdout, golden("mode%d_seed5.txt" % mode))
                self.assertEqual(p.stderr, b"")

    def test_missing_file_name_means_out_dat(self):
        with tempfile.TemporaryDirectory() as d:
            rc, out = self.play([4], 3, d)
            self.assertEqual(rc, 0)
            self.assertIn(OPEN_FAILED + b"out.dat\n", out)
            self.assertTrue(os.path.exists(os.path.join(d, "out.dat")))

    def test_epsilon_zero_from_the_command_line_always_explores(self):
        with tempfile.TemporaryDirectory() as d:
            rc, out = self.play([4, "s.dat", "abc", "0.3", "0.8"], 4, d)
            self.assertEqual(rc, 0)
            self.assertNotIn(b"r < epsi", out)

    def test_end_of_input_keeps_what_was_learned(self):
        with tempfile.TemporaryDirectory() as d:
            p = run([1, "q.dat"], b"", seed=5, cwd=d)  # the person opens with this seed
            self.assertEqual(p.returncode, 1)
            self.assertTrue(p.stdout.endswith(ENDED + b"AiPlayer::saveData(q.dat)\n"), p.stdout)
            self.assertTrue(os.path.exists(os.path.join(d, "q.dat")))


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv[1])
    GOLDEN = os.path.abspath(sys.argv[2])
    # Further arguments name the test classes to run (all of them by default).
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:])
