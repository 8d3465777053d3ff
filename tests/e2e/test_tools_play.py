#!/usr/bin/env python3
"""End-to-end tests of trisolo-tools play: a person, through pipes, against the agents.

Usage: test_tools_play.py PATH_TO_TRISOLO_TOOLS GOLDEN_DIR
"""
import ctypes
import fcntl
import os
import re
import resource
import select
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from support import (LINES, TIMEOUT, board_id, environment, free, mark, perfect_table,
                     read_table, run, value, winner, write_table)

TOOLS = GOLDEN = None
PROMPT = b"Your move: "
AGAIN = b"Play again? [Y/n] "
EVERY_CELL = b"".join(b"%d\n" % c for c in range(9))  # finishes any game: taken cells are refused
TRACES = [b"Q(", b"SarsaPlayer", b"AiPlayer::", b"r:", b"Tocca", b"Fine gioco", b"Errore"]


def play(args, typed, cwd, seed=7, **kwargs):
    return run(TOOLS, ["play"] + args, typed, cwd, seed, **kwargs)


def f32(x):
    """`x` rounded to single precision, as the table holds its values."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def agent_moves(out):
    """The cells (0..8) the agent played, in order."""
    return [int(m) for m in re.findall(rb"^The agent plays (\d)\.$", out, re.M)]


# A row of a drawn board: in each cell X, O or the free cell's number, maybe in brackets.
FACES = re.compile(rb"^ *(\[?[XO0-8]\]?) *\| *(\[?[XO0-8]\]?) *\| *(\[?[XO0-8]\]?)$")


def pictures(out):
    """Every board drawn, as (cells, {cell: the value written under it}, cells in brackets),
    cells 0 free, 1 X, 2 O. A free cell shows its own number; a value line follows a row whose
    free cells carry values."""
    lines = out.split(b"\n")
    drawn, rows = [], []
    for at, line in enumerate(lines):
        faces = FACES.match(line)
        if not faces:
            continue
        under = lines[at + 1] if at + 1 < len(lines) else b""
        notes = under.split(b"|") if under.count(b"|") == 2 and not FACES.match(under) else []
        rows.append((faces.groups(), [n.strip() for n in notes] or [b""] * 3))
        if len(rows) == 3:
            cells, values, marked = [], {}, set()
            for i, (face, note) in enumerate((f, n) for fs, ns in rows for f, n in zip(fs, ns)):
                bare = face.strip(b"[]")
                cells.append(1 if bare == b"X" else 2 if bare == b"O" else 0)
                if bare.isdigit():
                    assert int(bare) == i, (bare, i)  # every free cell shows its number
                if note:
                    values[i] = note
                if face != bare:
                    marked.add(i)
            drawn.append((tuple(cells), values, marked))
            rows = []
    return drawn


def boards(out):
    """Every board drawn, as a tuple of 9 cells (0 free, 1 X, 2 O)."""
    return [cells for cells, _, _ in pictures(out)]


def held(cells, sign):
    """The lines `sign` holds on `cells`, in the order the game tests them."""
    return [line for line in LINES if all(cells[c] == sign for c in line)]


def result_line(cells):
    """What play says when a game ends on `cells`."""
    def lines(sign):
        found = held(cells, sign)
        return (b"s: " if len(found) > 1 else b": ") + b" and ".join(
            b" ".join(b"%d" % c for c in line) for line in found)
    if winner(cells) == 2:
        return b"You win! Your line" + lines(2) + b"."
    if winner(cells) == 1:
        return b"You lose. The agent's line" + lines(1) + b"."
    return b"Draw."


def losing_lines(path, cwd):
    """{"first" or "second": the line eval prints where the policy in that seat loses}."""
    p = subprocess.run([TOOLS, "eval", path, "1"], capture_output=True, timeout=TIMEOUT, cwd=cwd)
    assert p.returncode == 0, p.stderr
    return {seat.decode(): line.split() for seat, line in
            re.findall(rb"^  moving (first|second): +worst outcome loss, e\.g\. (.*)$",
                       p.stdout, re.M)}


def empty_table_choice(cells):
    """The Q-learning agent on a table of zeros: an immediate win, else the lowest free cell."""
    for m in free(cells):
        if winner(mark(cells, m, 1)) == 1:
            return m
    return free(cells)[0]


def every_move(table):
    """`table` with each free cell of its positions a move, at 0 where it has no value."""
    return {cells: {m: values.get(m, 0.0) for m in free(cells)} for cells, values in table.items()}


def exported_values(path, cwd):
    """{(board id, move): value} of a data file, through trisolo-tools export."""
    p = subprocess.run([TOOLS, "export", path], capture_output=True, timeout=TIMEOUT, cwd=cwd)
    assert p.returncode == 0, p.stderr
    rows = [line.split(",") for line in p.stdout.decode().splitlines()[1:]]
    return {(int(r[0]), int(r[10])): float(r[11]) for r in rows}


class Screen(unittest.TestCase):
    def assert_clean(self, out):
        """A person's screen: English, no traces of the program's players."""
        self.assertTrue(out.isascii(), out)
        for trace in TRACES:
            self.assertNotIn(trace, out)


class WholeGames(Screen):
    def test_a_win_and_a_loss_against_the_q_agent_on_an_empty_table(self):
        cases = [
            # --first, moves typed, who wins (2 the person), score line
            ("agent", b"4\n2\n6\nn\n", 2, b"you 1, the agent 0, draws 0"),
            ("me", b"4\n2\n6\nn\n", 2, b"you 1, the agent 0, draws 0"),
            ("agent", b"8\n6\nn\n", 1, b"you 0, the agent 1, draws 0"),
        ]
        for first, typed, won, score in cases:
            with self.subTest(first=first, typed=typed), tempfile.TemporaryDirectory() as d:
                p = play(["none.dat", "--first", first], typed, d)
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                self.assert_clean(p.stdout)
                self.assertIn(b"You are O", p.stdout)
                self.assertIn(b"No file none.dat yet", p.stdout)
                shown = pictures(p.stdout)
                last = shown[-1][0]
                self.assertIn(b"\n" + result_line(last) + b"\nScore: " + score + b".\n", p.stdout)
                self.assertTrue(p.stdout.endswith(AGAIN + b"Final score: " + score + b".\n"))
                # The board at the end marks the winning line, and no board before it has a mark.
                self.assertEqual(shown[-1][2], {c for line in held(last, won) for c in line})
                self.assertEqual([marked for _, _, marked in shown[:-1]], [set()] * (len(shown) - 1))
                # Every move of the agent is the greedy choice of a table of zeros.
                drawn = boards(p.stdout)
                for before, after in zip(drawn, drawn[1:]):
                    placed = [i for i in range(9) if before[i] != after[i]]
                    self.assertEqual(len(placed), 1)
                    if after[placed[0]] == 1:
                        self.assertEqual(placed[0], empty_table_choice(before))
                self.assertEqual(winner(drawn[-1]), won)
                self.assertEqual(os.listdir(d), [], "learning off writes nothing")

    def test_perfect_play_draws_against_the_minimax_player(self):
        for first in ["me", "agent"]:
            with self.subTest(first=first), tempfile.TemporaryDirectory() as d:
                # No FILE: the minimax player reads none.
                game = Interactive(["--opponent", "minimax", "--first", first], d)
                try:
                    chunk = game.read_until(PROMPT, AGAIN)
                    while chunk.endswith(PROMPT):
                        cells = boards(chunk)[-1]
                        # The move that keeps X, the minimax player, from more than a draw.
                        move = min(free(cells), key=lambda i: value(mark(cells, i, 2), 1))
                        game.type(b"%d\n" % move)
                        chunk = game.read_until(PROMPT, AGAIN)
                    self.assertIn(b"\nDraw.\nScore: you 0, the agent 0, draws 1.\n", chunk)
                    cells, _, marked = pictures(chunk)[-1]
                    self.assertEqual((cells.count(0), marked), (0, set()))
                    game.type(b"n\n")
                    status, rest = game.finish()
                finally:
                    game.kill()
                self.assertEqual(status, 0)
                self.assertEqual(rest, b"Final score: you 0, the agent 0, draws 1.\n")
                self.assert_clean(game.seen)
                self.assertNotIn(b"Certified", game.seen)


class Input(Screen):
    def test_bad_input_repeats_the_prompt_with_the_free_cells(self):
        typed = b"abc\n9\n10\n\n4.5\n-1\n4 5\n0\n 4 \n2\n6\nn\n"
        with tempfile.TemporaryDirectory() as d:
            p = play(["none.dat", "--first", "agent"], typed, d)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assert_clean(p.stdout)
        complaints = re.findall(rb"Not a move: (.*)\.$", p.stdout, re.M)
        self.assertEqual(complaints, [b"'abc' is not a number", b"there is no cell 9: the cells are 0 to 8",
                                      b"there is no cell 10: the cells are 0 to 8",
                                      b"the line is empty: type the number of a free cell",
                                      b"'4.5' is not a number",
                                      b"there is no cell -1: the cells are 0 to 8",
                                      b"'4 5' holds more than one number; type one cell at a time",
                                      b"cell 0 is taken"])
        # The first turn asked nine times, listing the same free cells, before " 4 " was taken.
        turn = b"Your turn (O). Free cells: 1 2 3 4 5 6 7 8\n" + PROMPT
        self.assertEqual(p.stdout.count(turn), 9)
        self.assertIn(b"You win!", p.stdout)

    def test_end_of_input_ends_cleanly_with_the_score(self):
        cases = [
            (b"", b"you 0, the agent 0, draws 0"),  # before the first move
            (b"4\n", b"you 0, the agent 0, draws 0"),  # mid-game: the game is not counted
            (b"4\n2\n6\n", b"you 1, the agent 0, draws 0"),  # at "Play again?"
        ]
        for typed, score in cases:
            with self.subTest(typed=typed), tempfile.TemporaryDirectory() as d:
                p = play(["none.dat", "--first", "agent"], typed, d)
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                self.assertTrue(p.stdout.endswith(b"\nEnd of input.\nFinal score: " + score + b".\n"),
                                p.stdout[-200:])

    def test_play_again_keeps_a_running_score(self):
        # A win, an answer it does not take, an empty answer (yes), a loss, and no.
        typed = b"4\n2\n6\nmaybe\n\n8\n6\nNo\n"
        with tempfile.TemporaryDirectory() as d:
            p = play(["none.dat", "--first", "agent"], typed, d)
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertEqual(re.findall(rb"^Score: (.*)\.$", p.stdout, re.M),
                         [b"you 1, the agent 0, draws 0", b"you 1, the agent 1, draws 0"])
        self.assertEqual(p.stdout.count(AGAIN), 3)
        self.assertIn(b"Please answer y or n.\n", p.stdout)
        self.assertIn(b"\nGame 2: the agent opens.\n", p.stdout)
        self.assertTrue(p.stdout.endswith(b"Final score: you 1, the agent 1, draws 0.\n"))

    def test_ctrl_c_at_the_prompt_prints_the_score_and_ends_with_130(self):
        with tempfile.TemporaryDirectory() as d:
            game = Interactive(["none.dat", "--first", "agent"], d)
            try:
                game.read_until(PROMPT)
                for move in [b"4\n", b"2\n", b"6\n"]:
                    game.type(move)
                    game.read_until(PROMPT, AGAIN)
                game.type(b"y\n")
                game.read_until(PROMPT)
                game.process.send_signal(signal.SIGINT)
                status, rest = game.finish()
            finally:
                game.kill()
        self.assertEqual(status, 130)
        self.assertEqual(rest, b"\nInterrupted.\nFinal score: you 1, the agent 0, draws 0.\n")

    def test_who_opens(self):
        for first, opener in [("me", b"you open"), ("agent", b"the agent opens")]:
            with self.subTest(first=first), tempfile.TemporaryDirectory() as d:
                other = "agent" if first == "me" else "me"
                p = play(["none.dat", "--first", other, "--first", first], b"", d)  # the last counts
                self.assertIn(b"\nGame 1: " + opener + b".\n", p.stdout)
                self.assertEqual(len(agent_moves(p.stdout)), 0 if first == "me" else 1)
        # The default draws the opener afresh for every game, reproducibly for a seed.
        openers = set()
        with tempfile.TemporaryDirectory() as d:
            for seed in range(1, 11):
                p = play(["--opponent", "random"], b"", d, seed=seed)
                again = play(["--opponent", "random"], b"", d, seed=seed)
                self.assertEqual(p.stdout, again.stdout)
                openers.add(re.search(rb"Game 1: (.*)\.", p.stdout).group(1))
        self.assertEqual(openers, {b"you open", b"the agent opens"})


class Tables(Screen):
    EMPTY = (0,) * 9
    # X opens in cell 0, O answers 4, X plays 1, O answers 8: X may now win in cell 2, but the
    # table values cell 3 more.
    OPENING = {EMPTY: {0: 14.18, 8: -0.125},
               (1, 0, 0, 0, 2, 0, 0, 0, 0): {1: 123456.0},
               (1, 1, 0, 0, 2, 0, 0, 0, 2): {2: 0.0, 3: 10.0}}

    def test_each_agent_plays_from_the_file_and_shows_its_values_on_request(self):
        cases = [
            # opponent, the agent's third move: q takes the win, SARSA follows the values
            ("q", 2),
            ("sarsa", 3),
        ]
        for opponent, third in cases:
            with self.subTest(opponent=opponent), tempfile.TemporaryDirectory() as d:
                write_table(os.path.join(d, "t.dat"), every_move(self.OPENING))
                args = ["t.dat", "--opponent", opponent, "--first", "agent", "--show-values"]
                p = play(args, b"4\n8\n", d)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assert_clean(p.stdout)
                self.assertIn(b"Table t.dat: 3 records.\n", p.stdout)
                self.assertEqual(agent_moves(p.stdout)[:3], [0, 1, third])
                # The board before each agent move carries its values, three significant digits
                # and signed, and marks the largest, which q passes over for a win at once.
                valued = [(values, marked) for _, values, marked in pictures(p.stdout) if values]
                zeros = lambda *cells: {c: b"+0" for c in cells}
                self.assertEqual(valued[:3], [
                    ({**zeros(1, 2, 3, 4, 5, 6, 7), 0: b"+14.2", 8: b"-0.125"}, {0}),
                    ({**zeros(2, 3, 5, 6, 7, 8), 1: b"+1.23e+05"}, {1}),
                    ({**zeros(2, 5, 6, 7), 3: b"+10"}, {3})])
                self.assertEqual(p.stdout.count(b"The agent's turn (X). Its values are under the "
                                                b"free cells, the best in [ ].\n"), len(valued))
                quiet = play(args[:-1], b"4\n8\n", d)
                self.assertNotIn(b"values", quiet.stdout)
                self.assertEqual([values for _, values, _ in pictures(quiet.stdout)
                                  if values], [])
                self.assertEqual(agent_moves(quiet.stdout), agent_moves(p.stdout))

    def test_learning_off_leaves_the_file_byte_for_byte(self):
        for opponent in ["q", "sarsa"]:
            with self.subTest(opponent=opponent), tempfile.TemporaryDirectory() as d:
                path = os.path.join(d, "t.dat")
                write_table(path, every_move(self.OPENING))
                with open(path, "rb") as f:
                    before = f.read()
                stamp = os.stat(path).st_mtime_ns
                p = play(["t.dat", "--opponent", opponent], (EVERY_CELL * 2 + b"y\n") * 3, d)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertIn(b"Learning is off", p.stdout)
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), before)
                self.assertEqual(os.stat(path).st_mtime_ns, stamp)
                self.assertEqual(os.listdir(d), ["t.dat"])

    def test_the_file_is_read_once(self):
        libc = ctypes.CDLL(None, use_errno=True)
        # Each open is followed by its close, so that the kernel does not fold two opens in a
        # row into one event.
        in_open, in_close_nowrite = 0x20, 0x10
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "t.dat")
            write_table(path, every_move(self.OPENING))
            watch = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
            self.assertGreaterEqual(watch, 0)
            try:
                self.assertGreaterEqual(
                    libc.inotify_add_watch(watch, path.encode(), in_open | in_close_nowrite), 0)
                p = play(["t.dat", "--opponent", "q"], EVERY_CELL + b"n\n", d)
                self.assertEqual(p.returncode, 0, p.stderr)
                events = os.read(watch, 4096)
            finally:
                os.close(watch)
            # Each event is 16 bytes with no name, for a watch on the file itself.
            masks = [struct.unpack_from("iIII", events, at)[1] for at in range(0, len(events), 16)]
            self.assertEqual(masks, [in_open, in_close_nowrite])

    def test_learning_saves_a_valid_table_after_every_game(self):
        # On an empty table X, the agent, wins: X 0, O 8, X 1, O 6, X 2. Only the winning move
        # learns, by alfa times the reward of 100, which it gets only as the player of sign 1.
        last = board_id((1, 1, 0, 0, 0, 0, 2, 0, 2))
        for alfa, expected in [([], f32(f32(0.3) * 100)), (["--alfa", "0.5"], 50.0)]:
            with self.subTest(alfa=alfa), tempfile.TemporaryDirectory() as d:
                p = play(["t.dat", "--first", "agent", "--learn"] + alfa, b"8\n6\nn\n", d)
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                self.assert_clean(p.stdout)
                self.assertIn(b"You lose. The agent's line: 0 1 2.\n"
                              b"Score: you 0, the agent 1, draws 0.\n\n"
                              b"What this game taught the agent", p.stdout)
                self.assertIn(b"SARSA.\nSaved what the agent learned to t.dat.\n", p.stdout)
                # What it shows is what it saved, update by update.
                taught = re.findall(rb"^  ([XO.]{3}/[XO.]{3}/[XO.]{3}) +(\d) +(\S+) +(\S+) +"
                                    rb"(\S+) +(\S+)$", p.stdout, re.M)
                self.assertEqual([t[0] for t in taught], [b".../.../...", b"X../.../..O",
                                                          b"XX./.../O.O"])
                self.assertEqual([t[4] for t in taught], [b"0", b"0", b"end"])
                self.assertEqual(taught[-1][5], b"%g" % expected)  # as update lines print it
                # Only the game's own positions are saved: none the opening check looked at.
                self.assertEqual(len(read_table(os.path.join(d, "t.dat"))), 3)
                self.assertEqual(sorted(os.listdir(d)), ["t.dat", "t.dat.lock"])
                check = subprocess.run([TOOLS, "check", "t.dat"], capture_output=True, cwd=d,
                                       timeout=TIMEOUT)
                self.assertEqual(check.returncode, 0, check.stdout)
                learned = {k: f32(v) for k, v in exported_values("t.dat", d).items() if v != 0}
                self.assertEqual(learned, {(last, 2): expected})
        # SARSA learns too, and a second session starts from what the first saved.
        with tempfile.TemporaryDirectory() as d:
            for session in range(2):
                p = play(["t.dat", "--opponent", "sarsa", "--learn"], EVERY_CELL * 2, d)
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                self.assert_clean(p.stdout)
                if session == 1:
                    self.assertRegex(p.stdout, rb"Table t\.dat: [1-9]\d* records\.\n")
            self.assertEqual(subprocess.run([TOOLS, "check", "t.dat"], capture_output=True,
                                            cwd=d, timeout=TIMEOUT).returncode, 0)

    def test_a_failed_save_is_told_and_ends_with_status_1(self):
        with tempfile.TemporaryDirectory() as d:
            # A file-size limit of one byte: the save looks possible, and every one fails.
            p = play(["t.dat", "--first", "agent", "--learn"], b"8\n6\ny\n8\n6\nn\n", d,
                     preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (1, 1)))
            self.assertEqual(p.returncode, 1)
            self.assert_clean(p.stdout)
            self.assertEqual(p.stderr, b"trisolo-tools play: could not save the table to "
                                       b"t.dat: writing failed (File too large)\n" * 2)
            self.assertNotIn(b"Saved", p.stdout)
            self.assertTrue(p.stdout.endswith(b"Final score: you 0, the agent 2, draws 0.\n"))
            self.assertEqual(os.listdir(d), ["t.dat.lock"])

    def test_the_lock_follows_each_save_so_that_removing_the_lock_file_lets_no_one_in(self):
        with tempfile.TemporaryDirectory() as d:
            session = Interactive(["t.dat", "--learn", "--first", "me"], d)
            try:
                for game in range(2):  # the first save makes t.dat, the second replaces it
                    while True:
                        said = session.read_until(PROMPT, AGAIN)
                        if said.endswith(AGAIN):
                            break
                        cells = re.findall(rb"Free cells: ([0-9 ]+)\n", said)[-1]
                        session.type(cells.split()[0] + b"\n")
                    self.assertIn(b"Saved what the agent learned to t.dat.", said)
                    os.remove(os.path.join(d, "t.dat.lock"))
                    for command in (["play", "t.dat", "--learn"], ["train", "t.dat"]):
                        with self.subTest(game=game, command=command[0]):
                            p = run(TOOLS, command, b"4\n", d)
                            self.assertEqual((p.returncode, p.stdout), (1, b""))
                            self.assertEqual(p.stderr, b"trisolo-tools %s: t.dat is in use by "
                                             b"another run\n" % command[0].encode())
                    session.type(b"y\n")
            finally:
                session.kill()

    def test_learning_holds_the_data_file_against_other_runs(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "t.dat")
            write_table(path, every_move(self.OPENING))
            with open(path, "rb") as f:
                before = f.read()
            with open(path + ".lock", "w") as held:
                fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
                p = play(["t.dat", "--learn"], b"4\n", d)
                self.assertEqual((p.returncode, p.stdout.count(b"Game")), (1, 0))
                self.assertEqual(p.stderr, b"trisolo-tools play: t.dat is in use by another run\n")
                # Only reading, it plays on: a save replaces the file whole.
                p = play(["t.dat", "--first", "agent"], b"", d)
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                self.assertEqual(agent_moves(p.stdout), [0])
                # Learning, it holds the lock itself from before the first game.
                fcntl.flock(held, fcntl.LOCK_UN)
                session = Interactive(["t.dat", "--learn", "--first", "me"], d)
                try:
                    session.read_until(PROMPT)
                    with self.assertRaises(BlockingIOError):
                        fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
                finally:
                    session.kill()
            with open(path, "rb") as f:
                self.assertEqual(f.read(), before)

    def test_a_damaged_file_is_never_learned_into(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "t.dat")
            write_table(path, every_move(self.OPENING))
            with open(path, "ab") as f:
                f.write(struct.pack("<I", 7))
            with open(path, "rb") as f:
                before = f.read()
            p = play(["t.dat", "--learn"], b"4\n", d)
            self.assertEqual(p.returncode, 1)
            # Refused before the session announces that it learns and saves, in one line.
            self.assertEqual(p.stdout, b"")
            self.assertEqual(p.stderr, b"trisolo-tools play: t.dat is damaged, and learning would "
                                       b"replace it; see trisolo-tools check\n")
            with open(path, "rb") as f:
                self.assertEqual(f.read(), before)
            self.assertEqual(sorted(os.listdir(d)), ["t.dat", "t.dat.lock"])
            # Without learning it plays from the records before the damage.
            p = play(["t.dat", "--first", "agent"], b"", d)
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertIn(b"Table t.dat: 3 records.\n", p.stdout)
            self.assertEqual(agent_moves(p.stdout), [0])

    def test_usage_mistakes_are_refused_in_one_line(self):
        cases = [
            ["t.dat", "--opponent", "alphazero"],
            ["t.dat", "--first", "you"],
            ["t.dat", "--alfa", "0.5"],
            ["t.dat", "--learn", "--alfa", "nan"],
            ["t.dat", "--learn", "--delta", "x"],
            ["t.dat", "--opponent", "minimax", "--learn"],
            ["t.dat", "--opponent", "random", "--show-values"],
            ["t.dat", "--learn", "--epsilon", "0.5"],
            ["t.dat", "--fast"],
            ["t.dat", "u.dat"],
            [],
            ["--opponent", "sarsa", "--learn"],
        ]
        with tempfile.TemporaryDirectory() as d:
            for args in cases:
                with self.subTest(args=args):
                    p = play(args, b"4\n", d)
                    self.assertEqual((p.returncode, p.stdout), (2, b""))
                    self.assertTrue(p.stderr.startswith(b"trisolo-tools play: "), p.stderr)
                    self.assertEqual(p.stderr.count(b"\n"), 1, p.stderr)
            self.assertEqual(os.listdir(d), [])
            p = subprocess.run([TOOLS, "play", "t.dat"], input=b"4\n", capture_output=True,
                               timeout=TIMEOUT, cwd=d, env=environment("x"))
            self.assertEqual((p.returncode, p.stdout), (2, b""))
            self.assertIn(b"TRISOLO_SEED", p.stderr)


def spoiled(cells, move):
    """The table of perfect play with `move` made the choice in `cells`, where it loses."""
    table = perfect_table()
    table[cells][move] = 5.0
    return table


# Tables beatable from one seat only, as the check finds them.
O_OPENED_IN_A_CORNER = (2,) + (0,) * 8  # only the centre holds the draw; 1 loses
X_OPENED_AT_0_O_AT_2 = (1, 0, 2) + (0,) * 6  # the perfect table opens at 0; 1 loses here


class Verdicts(Screen):
    def test_the_opening_says_whether_the_table_is_certified_and_which_seat_to_try(self):
        cases = [
            # table, the opponent and its options, the line
            ({}, ["--opponent", "q"], b"Certified unbeatable: no, beatable whoever opens.\n"),
            (perfect_table(), ["--learn"], b"Certified unbeatable: yes, from both seats.\n"),
            (spoiled(O_OPENED_IN_A_CORNER, 1), ["--learn"],
             b"Certified unbeatable: no, beatable when you open.\n"),
            (spoiled(X_OPENED_AT_0_O_AT_2, 1), [],
             b"Certified unbeatable: no, beatable when it opens.\n"),
            # The check judges the Q-learning agent's choice, the one that takes a win first.
            (perfect_table(), ["--opponent", "sarsa", "--learn"],
             b"Certified unbeatable as the Q-learning agent: yes, from both seats.\n"),
        ]
        for table, args, line in cases:
            with self.subTest(args=args, line=line), tempfile.TemporaryDirectory() as d:
                write_table(os.path.join(d, "t.dat"), table)
                p = play(["t.dat"] + args, b"", d)
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                opening = p.stdout.split(b"\nGame 1")[0]
                self.assertTrue(opening.endswith(b" records.\n" + line), opening)

    def test_a_losing_line_from_eval_typed_into_play_wins_the_same_way(self):
        # The frozen greedy policy is deterministic: the person plays O's moves of the line.
        for name, table in [("empty", {}), ("spoiled moving first", spoiled(X_OPENED_AT_0_O_AT_2, 1)),
                            ("spoiled moving second", spoiled(O_OPENED_IN_A_CORNER, 1))]:
            with tempfile.TemporaryDirectory() as d:
                write_table(os.path.join(d, "t.dat"), table)
                lines = losing_lines("t.dat", d)
                self.assertTrue(lines)
                for seat, line in lines.items():
                    with self.subTest(table=name, seat=seat, line=line):
                        cells = [0] * 9
                        for move in line:
                            cells[int(move[1:])] = 1 if move[:1] == b"X" else 2
                        typed = b"".join(m[1:] + b"\n" for m in line if m[:1] == b"O")
                        first = "agent" if seat == "first" else "me"
                        p = play(["t.dat", "--first", first], typed + b"n\n", d)
                        self.assertEqual((p.returncode, p.stderr), (0, b""))
                        self.assertEqual(agent_moves(p.stdout),
                                         [int(m[1:]) for m in line if m[:1] == b"X"])
                        self.assertEqual(boards(p.stdout)[-1], tuple(cells))
                        self.assertIn(b"\nYou win! ", p.stdout)


class Interactive:
    """A session driven a prompt at a time, for play that depends on what the tool shows."""

    def __init__(self, args, cwd, seed=7):
        self.process = subprocess.Popen([TOOLS, "play"] + args, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        cwd=cwd, env=environment(seed))
        self.pending = b""
        self.seen = b""
        self.deadline = time.monotonic() + TIMEOUT

    def read_until(self, *markers):
        """What the tool wrote up to one of `markers`, which it then waits at."""
        while not any(self.pending.endswith(m) for m in markers):
            left = self.deadline - time.monotonic()
            ready, _, _ = select.select([self.process.stdout], [], [], max(left, 0))
            if not ready:
                raise AssertionError("no prompt in time; got %r" % self.pending[-300:])
            data = os.read(self.process.stdout.fileno(), 65536)
            if not data:
                raise AssertionError("output ended; got %r" % self.pending[-300:])
            self.pending += data
            self.seen += data
        chunk, self.pending = self.pending, b""
        return chunk

    def type(self, line):
        self.process.stdin.write(line)
        self.process.stdin.flush()

    def finish(self):
        self.process.stdin.close()
        rest = self.pending + self.process.stdout.read()
        self.seen += rest
        return self.process.wait(timeout=TIMEOUT), rest

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdin, self.process.stdout):
            if not stream.closed:
                stream.close()


if __name__ == "__main__":
    TOOLS = os.path.abspath(sys.argv[1])
    GOLDEN = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:])
