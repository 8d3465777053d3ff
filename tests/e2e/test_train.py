#!/usr/bin/env python3
"""End-to-end tests of trisolo-tools train, and of what eval says exactly about a table: its
shares against the random player and its blunders, each checked against an independent
search written here.

Usage: test_train.py PATH_TO_TRISOLO_TOOLS [TEST_CLASS ...]
Every run has a timeout, so a run that never stops fails instead of hanging.
"""
import fcntl
import functools
import os
import re
import resource
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from fractions import Fraction

import support
from support import (board_id, free, greedy, mark, over, perfect_table, read_values, value,
                     winner, write_table, x_positions)

TOOLS = None
TIMEOUT = 300
EMPTY = (0,) * 9


def run(*args, cwd, seed=None, **kwargs):
    return support.run(TOOLS, args, cwd=cwd, seed=seed, timeout=TIMEOUT, **kwargs)


# The frozen greedy policy of the Q-learning agent in `table`; a position without a record has
# all values 0, as a record the agent creates on first sight.
def policy_move(table, cells):
    return greedy(cells, table.get(cells) or {i: 0.0 for i in free(cells)})


def outcome(cells):
    w = winner(cells)
    return 0 if w == 0 else (1 if w == 1 else -1)


def worst(table, cells, x_to_move):
    if over(cells):
        return outcome(cells)
    if x_to_move:
        return worst(table, mark(cells, policy_move(table, cells), 1), False)
    return min(worst(table, mark(cells, o, 2), True) for o in free(cells))


def shares(table, x_first):
    """Exact probabilities of win, draw and loss against an opponent picking each free cell
    with equal probability."""
    def walk(cells, x_to_move, p):
        if over(cells):
            result[outcome(cells)] += p
        elif x_to_move:
            walk(mark(cells, policy_move(table, cells), 1), False, p)
        else:
            options = free(cells)
            for o in options:
                walk(mark(cells, o, 2), True, p / len(options))
    result = {1: Fraction(0), 0: Fraction(0), -1: Fraction(0)}
    walk(EMPTY, x_first, Fraction(1))
    return result


def share_line(s):
    return "%.2f %% / %.2f %% / %.2f %%" % tuple(float(100 * s[k]) for k in (1, 0, -1))


def reached(table, opponent_moves):
    """The positions, X to move, that opponents choosing among `opponent_moves(cells)` lead X
    into, from both seats."""
    found = set()

    def walk(cells, x_to_move):
        if over(cells):
            return
        if x_to_move:
            if cells not in found:
                found.add(cells)
                walk(mark(cells, policy_move(table, cells), 1), False)
        else:
            for o in opponent_moves(cells):
                walk(mark(cells, o, 2), True)
    walk(EMPTY, True)
    walk(EMPTY, False)
    return found


def best_o_moves(cells):
    values = {o: value(mark(cells, o, 2), 1) for o in free(cells)}
    return [o for o in values if values[o] == min(values.values())]


def faulted_lines(table, faulted, line):
    """The rows eval prints for the reached positions where `faulted(move value, best value)`,
    ascending board id; `line(board, picture, move, its value, best value, best moves, notes)`
    makes each, `notes` the columns trained and perfect."""
    perfect = reached(table, best_o_moves)
    lines = []
    for cells in sorted(reached(table, free), key=board_id):
        move_values = {m: value(mark(cells, m, 1), 2) for m in free(cells)}
        move = policy_move(table, cells)
        best = max(move_values.values())
        if not faulted(move_values[move], best):
            continue
        drawn = "/".join("".join(".XO"[c] for c in cells[r:r + 3]) for r in (0, 3, 6))
        trained = any(v != 0 for v in table.get(cells, {}).values())
        notes = "%-7s  %s" % ("yes" if trained else "no", "yes" if cells in perfect else "no")
        lines.append(line(board_id(cells), drawn, move, move_values[move], best,
                          [m for m in sorted(move_values) if move_values[m] == best], notes))
    return lines


KEY = "trained: a value was learned there; perfect: a perfect opponent can lead there"
BLUNDERS = "blunders (reached positions where its move loses by force, another not): "
SUBOPTIMAL = "not minimax-optimal (reached positions where a better move exists): "
AWAY = "giving wins away (reached positions, its move not a best unbeatable one): "
AWAY_KEY = "wins: the chance to win against random play, best unbeatable moves after it"
AWAY_COLUMNS = "  board  picture      move      wins      best moves         wins      trained"


def listing(heading, columns, rows):
    """A list as eval prints it: the heading with the count, and the key and the columns'
    names above the rows when there are any."""
    return [heading + str(len(rows))] + ([KEY, columns] + rows if rows else [])


def blunder_lines(table):
    """The rows eval --blunders should print for `table`."""
    return faulted_lines(table, lambda move, best: move < 0 <= best,
                         lambda board, drawn, move, _, __, ___, notes:
                         "  %5d  %s  %-4d  %s" % (board, drawn, move, notes))


def blunder_list(table):
    return listing(BLUNDERS, "  board  picture      move  trained  perfect", blunder_lines(table))


OUTCOME = {1: "win", 0: "draw", -1: "loss"}


def suboptimal_lines(table):
    """The rows eval --suboptimal should print for `table`."""
    return faulted_lines(table, lambda move, best: move < best,
                         lambda board, drawn, move, its, best, moves, notes:
                         "  %5d  %s  %-8s  %-18s  %s" % (
                             board, drawn, "%d (%s)" % (move, OUTCOME[its]),
                             "%s (%s)" % (" ".join(map(str, moves)), OUTCOME[best]), notes))


def suboptimal_list(table):
    return listing(SUBOPTIMAL, "  board  picture      move      best moves          trained  perfect",
                   suboptimal_lines(table))


@functools.lru_cache(maxsize=None)
def best_play(cells, x_to_move):
    """(wins, draws, moves) of the best unbeatable X against an opponent picking each free cell
    with equal probability: at each move X keeps the minimax value and, among such moves, wins
    most often, then draws most; wins and draws as Fractions, and with X to move the moves that
    do so. Written here apart from the tool's search."""
    if over(cells):
        result = outcome(cells)
        return Fraction(result == 1), Fraction(result == 0), ()
    if x_to_move:
        keeps = value(cells, 1)
        options = {m: best_play(mark(cells, m, 1), False)[:2] for m in free(cells)
                   if value(mark(cells, m, 1), 2) == keeps}
        top = max(options.values())
        return top + (tuple(m for m in options if options[m] == top),)
    replies = [best_play(mark(cells, o, 2), True) for o in free(cells)]
    return (sum(r[0] for r in replies) / len(replies), sum(r[1] for r in replies) / len(replies),
            ())


def best_table():
    """A table whose greedy policy plays a best unbeatable move everywhere."""
    table = {}
    for cells in x_positions():
        best = best_play(cells, True)[2]
        table[cells] = {m: 1.0 if m in best else 0.0 for m in free(cells)}
    return table


def away_positions(table):
    """The reached positions where the policy's move is not a best unbeatable one, ascending
    board id."""
    return [cells for cells in sorted(reached(table, free), key=board_id)
            if policy_move(table, cells) not in best_play(cells, True)[2]]


def away_list(table):
    """The lines eval --gives-away should print for `table`, after its heading line."""
    rows = []
    for cells in away_positions(table):
        move = policy_move(table, cells)
        drawn = "/".join("".join(".XO"[c] for c in cells[r:r + 3]) for r in (0, 3, 6))
        trained = any(v != 0 for v in table.get(cells, {}).values())
        rows.append("  %5d  %s  %-8s  %-8s  %-17s  %-8s  %s" % (
            board_id(cells), drawn, "%d (%s)" % (move, OUTCOME[value(mark(cells, move, 1), 2)]),
            "%.2f %%" % (100 * best_play(mark(cells, move, 1), False)[0]),
            " ".join(map(str, best_play(cells, True)[2])),
            "%.2f %%" % (100 * best_play(cells, True)[0]), "yes" if trained else "no"))
    heading = AWAY + str(len(rows))
    return [heading] + ([AWAY_KEY, AWAY_COLUMNS] + rows if rows else [])


def beside_lines(table):
    """The lines eval and train print after the shares: each seat's wins beside the best
    unbeatable player's and how many positions of that seat give wins away."""
    lines = ["wins against it beside the best an unbeatable player has:"]
    away = away_positions(table)
    for first, name in ((True, "first"), (False, "second")):
        count = sum((sum(1 for c in cells if c) % 2 == 0) == first for cells in away)
        lines.append("  moving %s %.2f %% (best unbeatable %.2f %%): %d %s wins away" % (
            name, 100 * shares(table, first)[1], 100 * best_play(EMPTY, first)[0], count,
            "position gives" if count == 1 else "positions give"))
    return lines


def exact_lines(out):
    """The shares that eval or train printed, first seat then second."""
    return re.findall(r"^  moving (?:first|second): +(\S+ % / \S+ % / \S+ %)$", out, re.M)


CHECK = re.compile(r"^games (\d+)  worst first (\w+), second (\w+)  reached \d+  not optimal \d+\n"
                   r"  vs random, exact % W/D/L: first (\S+), second (\S+)$", re.M)
SEED_LINE = re.compile(r"seed (\d+): --seed \1 and the same options replay this run\n")


def check_lines(out):
    """(games, worst first, worst second) of every check."""
    return [m.groups()[:3] for m in CHECK.finditer(out)]


def check_shares(out):
    """The exact shares of every check, first seat then second, as "W/D/L"."""
    return [m.groups()[3:] for m in CHECK.finditer(out)]


def compact(s):
    return "/".join("%.2f" % float(100 * s[k]) for k in (1, 0, -1))


def widest(text):
    return max(len(line) for line in text.splitlines())


class Train(unittest.TestCase):
    def test_a_seeded_run_certifies_a_table_that_eval_and_an_independent_search_call_unbeatable(
            self):
        with tempfile.TemporaryDirectory() as d:
            p = run("train", "t.dat", "--seed", 7, cwd=d)
            out = p.stdout.decode()
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertTrue(out.startswith("seed 7: --seed 7 and the same options replay this "
                                           "run\n"), out[:100])
            self.assertNotIn("to try next", out)
            self.assertLessEqual(widest(out), 80)
            checks = check_lines(out)
            games = [int(c[0]) for c in checks]
            self.assertEqual(games, list(range(0, games[-1] + 1, 500)), "a check every chunk")
            self.assertNotIn("loss", checks[-1])
            # It stops at the first check that finds it unbeatable with the best shares.
            best = (compact({1: best_play(EMPTY, True)[0], 0: best_play(EMPTY, True)[1], -1: 0}),
                    compact({1: best_play(EMPTY, False)[0], 0: best_play(EMPTY, False)[1],
                             -1: 0}))
            self.assertEqual(check_shares(out)[-1], best)
            self.assertTrue(all("loss" in c or s != best
                                for c, s in zip(checks[:-1], check_shares(out)[:-1])),
                            "it stops at the first")
            self.assertIn("certified: yes, unbeatable from both seats; games %d," % games[-1], out)
            self.assertNotIn(b"\r", p.stdout + p.stderr, "no bar off a terminal")

            table = read_values(os.path.join(d, "t.dat"))
            self.assertGreaterEqual(worst(table, EMPTY, True), 0)
            self.assertGreaterEqual(worst(table, EMPTY, False), 0)
            e = run("eval", "t.dat", 10, cwd=d, seed=1)
            self.assertIn("  unbeatable: yes\n", e.stdout.decode())
            expected = [share_line(shares(table, True)), share_line(shares(table, False))]
            self.assertEqual(exact_lines(out), expected)
            self.assertEqual(exact_lines(e.stdout.decode()), expected)
            self.assertEqual(away_positions(table), [])
            self.assertTrue(out.endswith("\n".join(beside_lines(table)) + "\n"), out[-300:])
            # The last check judged the table that was saved.
            self.assertEqual(check_shares(out)[-1], (compact(shares(table, True)),
                                                     compact(shares(table, False))))

    def test_a_terminal_on_standard_error_gets_a_bar_that_is_wiped_before_each_line(self):
        master, slave = os.openpty()
        with tempfile.TemporaryDirectory() as d:
            # The bar is drawn at most every 100 ms: a chunk long enough for a few of them.
            p = subprocess.run([TOOLS, "train", "t.dat", "--opponent", "random", "--chunk",
                                "400000", "--max-games", "400000", "--seed", "1"], cwd=d,
                               stdout=subprocess.PIPE, stderr=slave, timeout=TIMEOUT)
        os.close(slave)
        screen = b""
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the terminal's other end is closed: everything is read
                break
            if not chunk:
                break
            screen += chunk
        os.close(master)
        self.assertEqual(p.returncode, 3)
        self.assertRegex(screen, rb"^\r\[#*\.*\] \d+/400000 games of this chunk")
        self.assertTrue(screen.endswith(b"\r" + b" " * 80 + b"\r"), screen[-100:])
        self.assertLessEqual(max(len(bar) for bar in screen.split(b"\r")), 80)
        self.assertEqual(len(check_lines(p.stdout.decode())), 2, "the lines stay on stdout")

    def test_the_seed_on_the_first_line_replays_the_run(self):
        with tempfile.TemporaryDirectory() as d:
            words = ["--max-games", 3000, "--chunk", 1000]
            # No TRISOLO_SEED: the seed is drawn from the time.
            drawn = run("train", "drawn.dat", *words, cwd=d, seed=None)
            seed = SEED_LINE.match(drawn.stdout.decode()).group(1)
            given = run("train", "given.dat", *words, "--seed", seed, cwd=d, seed=None)
            for p in (drawn, given):
                self.assertIn(p.returncode, (0, 3), p.stderr)
            outs = [p.stdout.decode() for p in (drawn, given)]
            self.assertEqual(outs[0].splitlines()[0], outs[1].splitlines()[0])
            self.assertEqual(len(check_lines(outs[0])), 4)
            self.assertEqual(CHECK.findall(outs[0]), CHECK.findall(outs[1]))
            self.assertEqual(read_values(os.path.join(d, "drawn.dat")),
                             read_values(os.path.join(d, "given.dat")))

    def test_one_worker_replays_its_seed(self):
        with tempfile.TemporaryDirectory() as d:
            for name in ["a.dat", "b.dat"]:
                p = run("train", name, "--max-games", 3000, "--chunk", 1000, cwd=d, seed=11)
                self.assertIn(p.returncode, (0, 3), p.stderr)
            with open(os.path.join(d, "a.dat"), "rb") as a, open(os.path.join(d, "b.dat"),
                                                                  "rb") as b:
                self.assertEqual(a.read(), b.read())

    def test_max_games_stops_uncertified_and_saves(self):
        with tempfile.TemporaryDirectory() as d:
            p = run("train", "t.dat", "--opponent", "random", "--max-games", 20, "--chunk", 8,
                    "--seed", 3, cwd=d)
            out = p.stdout.decode()
            self.assertEqual(p.returncode, 3, p.stderr)
            self.assertEqual([int(c[0]) for c in check_lines(out)], [0, 8, 16, 20])
            self.assertIn("certified: no; games 20,", out)
            advice = out.split("\nto try next:\n")[1].splitlines()
            self.assertTrue(advice[0].startswith("  more games: "), advice)
            self.assertTrue(any("--opponent sparring:1" in step for step in advice), advice)
            self.assertLessEqual(widest(out), 80)
            table = read_values(os.path.join(d, "t.dat"))
            self.assertTrue(any(v != 0 for vs in table.values() for v in vs.values()))
            self.assertLess(min(worst(table, EMPTY, True), worst(table, EMPTY, False)), 0)

    def test_every_learner_and_opponent_learns_into_the_shared_table(self):
        cases = [["--learner", "sarsa"], ["--opponent", "minimax"], ["--opponent", "random"],
                 ["--opponent", "noisy:1"], ["--opponent", "sparring:0"], ["--second", "0"],
                 ["--second", "1"], ["--alfa", "0.5", "--delta", "0.9", "--epsilon", "0.5"]]
        for extra in cases:
            with self.subTest(extra=extra), tempfile.TemporaryDirectory() as d:
                p = run("train", "t.dat", "--max-games", 300, "--chunk", 100, "--seed", 5,
                        *extra, cwd=d)
                self.assertEqual(p.returncode, 3, p.stderr)
                self.assertEqual([int(c[0]) for c in check_lines(p.stdout.decode())],
                                 [0, 100, 200, 300])
                self.assertLessEqual(widest(p.stdout.decode()), 80)
                self.assertNotIn(b"Tocca a", p.stdout, "no game is printed")
                table = read_values(os.path.join(d, "t.dat"))
                self.assertTrue(any(v != 0 for vs in table.values() for v in vs.values()))

    def test_a_seeded_run_is_replayed_exactly(self):
        runs = []
        for _ in range(2):
            with tempfile.TemporaryDirectory() as d:
                p = run("train", "t.dat", "--chunk", 1000, "--seed", 2, cwd=d)
                self.assertEqual(p.returncode, 0, p.stderr)
                games = [int(c[0]) for c in check_lines(p.stdout.decode())]
                self.assertEqual(games, list(range(0, games[-1] + 1, 1000)))
                with open(os.path.join(d, "t.dat"), "rb") as f:
                    runs.append((games, f.read()))
        self.assertEqual(runs[0], runs[1])
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "t.dat")
            with open(path, "wb") as f:
                f.write(runs[0][1])
            table = read_values(path)
            self.assertGreaterEqual(min(worst(table, EMPTY, True), worst(table, EMPTY, False)), 0)

    def test_a_table_at_its_target_is_not_trained_further(self):
        # The best unbeatable player's table by default, a certified one with --until certified.
        for table, extra in [(best_table(), []), (perfect_table(), ["--until", "certified"])]:
            with self.subTest(extra=extra), tempfile.TemporaryDirectory() as d:
                path = os.path.join(d, "t.dat")
                write_table(path, table)
                with open(path, "rb") as f:
                    before = f.read()
                p = run("train", "t.dat", "--seed", 1, *extra, cwd=d)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertIn("certified: yes, unbeatable from both seats; games 0,",
                              p.stdout.decode())
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), before)

    def test_a_certified_table_short_of_the_best_trains_on_to_the_best(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "t.dat")
            table = perfect_table()
            self.assertTrue(away_positions(table), "minimax values alone give wins away")
            write_table(path, table)
            p = run("train", "t.dat", "--seed", 1, cwd=d)
            self.assertEqual(p.returncode, 0, p.stderr)
            checks = check_lines(p.stdout.decode())
            self.assertGreater(len(checks), 1)
            self.assertEqual(away_positions(read_values(path)), [])
            # Where the games run out first (and nothing is learned), it is certified short of
            # the best: status 3.
            write_table(path, table)
            p = run("train", "t.dat", "--seed", 1, "--max-games", 10, "--alfa", 0, cwd=d)
            self.assertEqual(p.returncode, 3, p.stderr)
            out = p.stdout.decode()
            self.assertIn("certified: yes, unbeatable from both seats; games 10,", out)
            self.assertIn("\nto try next:\n", out)
            self.assertIn("--until certified", out)

    def test_ctrl_c_stops_checks_saves_and_ends_with_130(self):
        with tempfile.TemporaryDirectory() as d:
            env = dict(os.environ, TRISOLO_SEED="4")
            proc = subprocess.Popen([TOOLS, "train", "t.dat", "--opponent", "random",
                                     "--chunk", "999999999", "--max-games", "999999999"], cwd=d,
                                    env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.assertTrue(SEED_LINE.fullmatch(proc.stdout.readline().decode()))
            first = proc.stdout.readline()  # the check before the first game
            self.assertTrue(first.startswith(b"games 0  "), first)
            time.sleep(0.3)
            proc.send_signal(signal.SIGINT)
            out, err = proc.communicate(timeout=TIMEOUT)
            self.assertEqual(proc.returncode, 130, err)
            checks = check_lines(out.decode())
            self.assertEqual(len(checks), 1, "checked once more after the stop")
            self.assertGreater(int(checks[0][0]), 0)
            self.assertIn("certified: no; games %s," % checks[0][0], out.decode())
            self.assertIn(b"stopped; what was learned is saved in t.dat", err)
            self.assertTrue(read_values(os.path.join(d, "t.dat")))

    def test_a_reader_that_goes_away_stops_the_run_with_the_table_saved(self):
        with tempfile.TemporaryDirectory() as d:
            env = dict(os.environ, TRISOLO_SEED="4")
            proc = subprocess.Popen([TOOLS, "train", "t.dat", "--opponent", "random", "--chunk",
                                     "1000", "--max-games", "999999999"], cwd=d, env=env,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.assertTrue(SEED_LINE.fullmatch(proc.stdout.readline().decode()))
            self.assertTrue(proc.stdout.readline().startswith(b"games 0  "))
            proc.stdout.close()
            err = proc.stderr.read()
            self.assertEqual(proc.wait(timeout=TIMEOUT), 141, err)
            self.assertIn(b"stopped; what was learned is saved in t.dat", err)
            self.assertTrue(read_values(os.path.join(d, "t.dat")))

    def test_bad_words_give_status_2_and_touch_nothing(self):
        cases = [[], ["t.dat", "extra"], ["t.dat", "--learner", "td"], ["t.dat", "--opponent", "x"],
                 ["t.dat", "--opponent", "noisy:1.5"], ["t.dat", "--opponent", "noisy:"],
                 ["t.dat", "--opponent", "sparring:-0.1"], ["t.dat", "--opponent", "sparring"],
                 ["t.dat", "--second", "1.01"], ["t.dat", "--second", "half"],
                 ["t.dat", "--second", "nan"],
                 ["t.dat", "--alfa", "nan"], ["t.dat", "--delta", "inf"],
                 ["t.dat", "--epsilon", "1e40"], ["t.dat", "--alfa", "0.3x"],
                 ["t.dat", "--chunk", "0"], ["t.dat", "--chunk", "-5"], ["t.dat", "--workers", "0"],
                 ["t.dat", "--max-games", "1.5"], ["t.dat", "--seed", "4294967296"],
                 ["t.dat", "--seed", ""], ["t.dat", "--frobnicate"], ["t.dat", "--chunk"],
                 ["t.dat", "--until", "never"], ["t.dat", "--until"]]
        for args in cases:
            with self.subTest(args=args), tempfile.TemporaryDirectory() as d:
                p = run("train", *args, cwd=d)
                self.assertEqual(p.returncode, 2, p.stdout)
                self.assertEqual(len(p.stderr.splitlines()), 1, p.stderr)
                self.assertEqual(os.listdir(d), [])
        with tempfile.TemporaryDirectory() as d:
            p = run("train", "t.dat", cwd=d, seed="seven")
            self.assertEqual(p.returncode, 2)
            self.assertEqual(os.listdir(d), [])

    def test_help_says_which_policy_is_checked(self):
        with tempfile.TemporaryDirectory() as d:
            p = run("train", "--help", cwd=d)
            self.assertEqual(p.returncode, 0)
            self.assertIn(b"also when the learner is SARSA", p.stdout)
            self.assertEqual(os.listdir(d), [])

    def test_file_problems_give_status_1(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "t.dat")
            with open(path, "wb"):
                pass
            with open(path + ".lock", "a") as held:
                fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
                p = run("train", "t.dat", "--max-games", 10, cwd=d, seed=1)
                self.assertEqual(p.returncode, 1)
                self.assertIn(b"t.dat is in use by another run", p.stderr)
                self.assertEqual(os.path.getsize(path), 0)
            os.mkdir(os.path.join(d, "dir.dat"))
            p = run("train", "dir.dat", "--max-games", 10, cwd=d, seed=1)
            self.assertEqual(p.returncode, 1)
            self.assertIn(b"cannot open dir.dat: it is a directory", p.stderr)
            self.assertEqual(p.stdout, b"")  # refused before any game
            # A save that cannot happen is refused before any game.
            p = run("train", "no/such/t.dat", "--max-games", 10, cwd=d, seed=1)
            self.assertEqual((p.returncode, p.stdout), (1, b""))
            self.assertEqual(p.stderr, b"trisolo-tools train: cannot save to no/such/t.dat: its "
                                       b"folder no/such takes no new file (No such file or "
                                       b"directory)\n")
            # One that fails all the same (a file-size limit of one byte) fails the run.
            p = run("train", "new.dat", "--max-games", 10, cwd=d, seed=1,
                    preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (1, 1)))
            self.assertEqual(p.returncode, 1)
            self.assertIn(b"certified: ", p.stdout)
            self.assertIn(b"could not save the table to new.dat: writing failed (File too "
                          b"large)\n", p.stderr)


def spoiled_table():
    """The perfect table with one bad move at a position the perfect policy reaches as the
    second player: a move that loses, where no immediate win exists. Returns (table, cells,
    move)."""
    table = perfect_table()
    for cells in sorted(reached(table, free), key=board_id):
        if sum(1 for c in cells if c) != 1:
            continue
        losing = [m for m, v in table[cells].items() if v < 0]
        if losing:
            table[cells][losing[0]] = 5.0
            return table, cells, losing[0]
    raise AssertionError("no position to spoil")


class ExactFigures(unittest.TestCase):
    def evaluate(self, table, *extra):
        with tempfile.TemporaryDirectory() as d:
            write_table(os.path.join(d, "t.dat"), table)
            p = run("eval", "t.dat", *(extra or [20]), cwd=d, seed=1)
            self.assertEqual(p.returncode, 0, p.stderr)
            return p.stdout.decode()

    def test_shares_against_random_match_an_independent_computation(self):
        certified = perfect_table()
        beatable, _, _ = spoiled_table()
        for name, table in [("certified", certified), ("beatable", beatable), ("empty", {})]:
            with self.subTest(table=name):
                out = self.evaluate(table)
                expected = [share_line(shares(table, True)), share_line(shares(table, False))]
                self.assertEqual(exact_lines(out), expected)
                self.assertIn("exact shares against a uniformly random player, wins / draws / "
                              "losses:\n  moving first:  " + expected[0] +
                              "\n  moving second: " + expected[1] + "\n", out)
        self.assertTrue(exact_lines(self.evaluate(certified))[0].endswith(" / 0.00 %"))

    def test_blunders_list_exactly_the_spoiled_position(self):
        table, cells, move = spoiled_table()
        out = self.evaluate(table, "--blunders")
        lines = out.splitlines()
        self.assertEqual(lines[1:], blunder_list(table))
        self.assertEqual(len(blunder_lines(table)), 1)
        self.assertRegex(lines[4], r"^  +%d  \S+  %d     yes      yes$" % (board_id(cells), move))
        self.assertEqual(self.evaluate(perfect_table(), "--blunders").splitlines()[1:],
                         [BLUNDERS + "0"])

    def certified_by_train(self):
        """A table train certified against the noisy minimax player with a coin for who opens,
        stopped there: such tables still miss wins."""
        with tempfile.TemporaryDirectory() as d:
            p = run("train", "t.dat", "--seed", 7, "--opponent", "noisy:0.45", "--second", 0.5,
                    "--until", "certified", cwd=d)
            self.assertEqual(p.returncode, 0, p.stderr)
            return read_values(os.path.join(d, "t.dat"))

    def test_suboptimal_positions_match_an_independent_search(self):
        trained = self.certified_by_train()
        spoiled, cells, move = spoiled_table()
        for name, table in [("perfect", perfect_table()), ("spoiled", spoiled), ("empty", {}),
                            ("certified by train", trained)]:
            with self.subTest(table=name):
                expected = suboptimal_lines(table)
                out = self.evaluate(table, "--suboptimal").splitlines()
                self.assertEqual(out[1:], suboptimal_list(table))
                counted = re.search(r"where its move is not minimax-optimal: (\d+)\n",
                                    self.evaluate(table)).group(1)
                self.assertEqual(int(counted), len(expected))
        self.assertEqual(len(suboptimal_lines(perfect_table())), 0)
        self.assertIn("  %5d  " % board_id(cells), "\n".join(suboptimal_lines(spoiled)))
        self.assertGreater(len(suboptimal_lines(trained)), 0,
                           "a certified table can still miss a win: the case the list is for")
        self.assertTrue(all("(loss)" not in line for line in suboptimal_lines(trained)),
                        "no blunder once certified")

    def test_the_best_unbeatable_player_and_what_gives_wins_away_match_an_independent_search(
            self):
        self.assertEqual(best_play(EMPTY, True)[0], Fraction(191, 192))
        self.assertEqual(best_play(EMPTY, False)[0], Fraction(866, 945))
        trained = self.certified_by_train()
        spoiled, _, _ = spoiled_table()
        for name, table in [("best", best_table()), ("minimax values", perfect_table()),
                            ("spoiled", spoiled), ("empty", {}), ("certified by train", trained)]:
            with self.subTest(table=name):
                out = self.evaluate(table)
                self.assertTrue(out.endswith("\n".join(beside_lines(table)) + "\n"), out[-300:])
                self.assertLessEqual(widest(out), 80)
                listed = self.evaluate(table, "--gives-away")
                self.assertEqual(listed.splitlines()[1:], away_list(table))
                self.assertLessEqual(widest(listed), 80)
        self.assertEqual(away_positions(best_table()), [])
        for first in (True, False):
            self.assertEqual(shares(best_table(), first)[1], best_play(EMPTY, first)[0])
        self.assertTrue(away_positions(trained), "a certified table can still give wins away")

    def test_lists_take_no_game_count_and_go_together(self):
        with tempfile.TemporaryDirectory() as d:
            write_table(os.path.join(d, "t.dat"), {})
            for flag in ["--blunders", "--suboptimal", "--gives-away"]:
                p = run("eval", "t.dat", 5, flag, cwd=d)
                self.assertEqual(p.returncode, 2)
                self.assertEqual(len(p.stderr.splitlines()), 1, p.stderr)
                self.assertIn(flag.encode() + b" plays no games", p.stderr)
            p = run("eval", "t.dat", "--suboptimal", "--blunders", "--gives-away", cwd=d)
            out = p.stdout.decode().splitlines()
            self.assertEqual(out[1:], blunder_list({}) + suboptimal_list({}) + away_list({}))

    def test_blunders_of_an_untrained_table_match_an_independent_search(self):
        out = self.evaluate({}, "--blunders").splitlines()
        expected = blunder_lines({})
        self.assertTrue(expected)
        self.assertEqual(out[1:], blunder_list({}))
        self.assertTrue(all(line.split()[-2] == "no" for line in expected))


if __name__ == "__main__":
    TOOLS = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[2:])
