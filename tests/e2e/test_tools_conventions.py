#!/usr/bin/env python3
"""End-to-end tests of what every command of trisolo-tools shares: its statuses, the form of
its errors, its help, and the names of the learning options.

Usage: test_tools_conventions.py PATH_TO_TRISOLO_TOOLS [TEST_CLASS ...]
"""
import os
import random
import re
import signal
import subprocess
import sys
import tempfile
import unittest

from support import EXAMPLE, environment, perfect_table, read_bytes, run, write_bytes, write_table

TOOLS = None
COMMANDS = ["show", "export", "check", "eval", "curve", "play", "train", "serve"]


def tools(args, cwd, seed="7", stdin=b""):
    return run(TOOLS, args, stdin, cwd, seed=seed)


class Errors(unittest.TestCase):
    # (arguments, status, the command named at the start of the line)
    CASES = [
        (["frobnicate"], 2, None),
        (["--frobnicate"], 2, None),
        (["help", "frobnicate"], 2, "help"),
        (["show"], 2, "show"),
        (["show", "t.dat", "--frobnicate"], 2, "show"),
        (["show", "t.dat", "nonsense"], 2, "show"),
        (["show", "t.dat", "--all", "0"], 2, "show"),
        (["show", "missing.dat"], 1, "show"),
        (["export", "t.dat", "extra"], 2, "export"),
        (["export", "missing.dat"], 1, "export"),
        (["check"], 2, "check"),
        (["eval", "t.dat", "0"], 2, "eval"),
        (["eval", "t.dat", "many"], 2, "eval"),
        (["eval", "missing.dat"], 1, "eval"),
        (["curve", "--window", "0"], 2, "curve"),
        (["curve", "missing.log"], 1, "curve"),
        (["play", "t.dat", "--opponent", "nobody"], 2, "play"),
        (["play", "t.dat", "--alfa", "0.5"], 2, "play"),
        (["play", "t.dat", "--learn", "--alpha", "2"], 2, "play"),
        (["train", "t.dat", "--gamma", "1.5"], 2, "train"),
        (["train", "t.dat", "--chunk", "x"], 2, "train"),
        (["train", "t.dat", "--learner", "td"], 2, "train"),
        (["train", "t.dat", "--workers", "4"], 2, "train"),
    ]
    SEEDED = ["eval", "play", "train"]

    def check(self, args, status, command, seed="7"):
        with tempfile.TemporaryDirectory() as d:
            write_bytes(os.path.join(d, "t.dat"), EXAMPLE)
            write_bytes(os.path.join(d, "damaged.dat"), EXAMPLE[:-3])
            p = tools(args, d, seed=seed)
            self.assertEqual(p.returncode, status, p.stderr)
            self.assertEqual(p.stdout, b"")
            lines = p.stderr.splitlines()
            self.assertEqual(len(lines), 1, p.stderr)
            prefix = b"trisolo-tools " + command.encode() + b": " if command else \
                b"trisolo-tools: "
            self.assertTrue(lines[0].startswith(prefix), lines[0])
            self.assertNotIn(b'"', lines[0], "a word of the user's is quoted in single quotes")
            # Nothing was written or left behind.
            self.assertEqual(sorted(os.listdir(d)), ["damaged.dat", "t.dat"])
            self.assertEqual(read_bytes(os.path.join(d, "t.dat")), EXAMPLE)

    def test_every_mistake_is_one_line_naming_the_command_and_its_status(self):
        for args, status, command in self.CASES:
            with self.subTest(args=args):
                self.check(args, status, command)

    def test_a_refusal_says_what_is_wrong(self):
        cases = [
            # arguments, TRISOLO_SEED, the whole line
            (["eval", "t.dat", "0"], "7",
             b"trisolo-tools eval: GAMES wants a whole number from 1 to 999999999, not '0'"),
            (["eval", "t.dat"], "x", b"trisolo-tools eval: TRISOLO_SEED must be a whole number "
                                     b"from 0 to 4294967295, not 'x'"),
            (["show", "t.dat", "X4X4"], "7",
             b"trisolo-tools show: 'X4X4' is not a game: X cannot move twice in a row (X4 "
             b"follows X4), and cell 4 is taken by X4"),
            (["show", "t.dat", "X4 O0 X0"], "7",
             b"trisolo-tools show: 'X4 O0 X0' is not a game: X0 cannot be played, cell 0 is "
             b"taken by O0"),
        ]
        for args, seed, line in cases:
            with self.subTest(args=args, seed=seed):
                self.check(args, 2, args[0], seed=seed)
                with tempfile.TemporaryDirectory() as d:
                    write_bytes(os.path.join(d, "t.dat"), EXAMPLE)
                    self.assertEqual(tools(args, d, seed=seed).stderr, line + b"\n")

    def test_a_bad_seed_is_a_usage_error_in_every_command_that_draws(self):
        args = {"eval": ["eval", "t.dat"], "play": ["play", "t.dat"],
                "train": ["train", "t.dat", "--max-games", "1"]}
        for command in self.SEEDED:
            for seed in ("", "x", "-1", "4294967296"):
                with self.subTest(command=command, seed=seed):
                    self.check(args[command], 2, command, seed=seed)


class Help(unittest.TestCase):
    def helps(self):
        """Every help text a user can ask for, by how it was asked."""
        texts = {"help": tools(["help"], None), "--help": tools(["--help"], None)}
        for command in COMMANDS:
            texts["help " + command] = tools(["help", command], None)
            texts[command + " --help"] = tools([command, "--help"], None)
        return texts

    def test_every_help_fits_80_columns_and_ends_with_the_exit_statuses(self):
        for asked, p in self.helps().items():
            with self.subTest(asked=asked):
                self.assertEqual(p.returncode, 0, p.stderr)
                text = p.stdout.decode("ascii")
                wide = [line for line in text.splitlines() if len(line) > 80]
                self.assertEqual(wide, [])
                self.assertRegex(text, r"Exit status: 0 [^\n]*(\n[^\n]+)*\n*$")
                self.assertNotRegex(text, r"\b(TEXT|FLOAT|UINT|REQUIRED)\b")

    def test_the_learning_options_say_what_they_mean(self):
        for command in ("play", "train"):
            with self.subTest(command=command):
                text = tools(["help", command], None).stdout.decode("ascii")
                self.assertRegex(text, r"--alfa,--alpha")
                self.assertRegex(text, r"--delta,--gamma")
                self.assertIn("chance", text)
                self.assertRegex(re.sub(r"\s+", " ", text), r"100 a win, -50 a draw, -100 a loss")


class Widths(unittest.TestCase):
    """Every command's own output fits 80 columns, on tables that fill its lists.

    Exempt: export and curve, whose output is data only, CSV or SVG (a row cannot wrap and
    stay a row), and serve's address line, one URL whose 64-digit token a terminal must
    keep whole to let it be clicked or copied. Errors and warnings are one line on standard
    error by the tools' rule, naming files, and are held to that rule instead."""

    def wide_lines(self, out):
        return [line for line in out.decode("ascii").splitlines() if len(line) > 80]

    def test_every_command_fits_80_columns(self):
        rng = random.Random(27)
        # Values at random: the policy blunders from both seats, on boards of every size of id.
        noisy = {cells: {m: rng.uniform(-100, 100) for m in moves}
                 for cells, moves in perfect_table().items()}
        with tempfile.TemporaryDirectory() as d:
            write_table(os.path.join(d, "noisy.dat"), noisy)
            write_table(os.path.join(d, "perfect.dat"), perfect_table())
            write_bytes(os.path.join(d, "damaged.dat"), EXAMPLE + EXAMPLE[:5])
            runs = [
                ["show", "noisy.dat"], ["show", "perfect.dat"], ["show", "damaged.dat"],
                ["show", "noisy.dat", "--all"], ["show", "noisy.dat", "0", ".O./.../...", "X4"],
                ["check", "noisy.dat"], ["check", "damaged.dat"],
                ["eval", "noisy.dat", "20"], ["eval", "perfect.dat", "20", "--exit-code"],
                ["eval", "noisy.dat", "--blunders"], ["eval", "noisy.dat", "--suboptimal"],
                ["eval", "noisy.dat", "--blunders", "--suboptimal", "--exit-code"],
                ["train", "weak.dat", "--seed", "1", "--opponent", "random", "--chunk", "250",
                 "--max-games", "500", "--second", "0.5"],
                ["train", "strong.dat", "--seed", "1"],
            ]
            typed = b"x\n9\n4\n4\n0\n8\n2\n6\n1\n3\n5\n7\nmaybe\ny\n" * 3 + b"n\n"
            sessions = [["play", "noisy.dat", "--show-values", "--first", "me"],
                        ["play", "learned.dat", "--learn", "--opponent", "sarsa", "--first",
                         "agent", "--show-values"],
                        ["play", "--opponent", "minimax"], ["play", "damaged.dat"]]
            for args in runs + sessions:
                with self.subTest(args=args):
                    p = tools(args, d, stdin=typed if args[0] == "play" else b"")
                    self.assertIn(p.returncode, (0, 1, 3), p.stderr)
                    self.assertTrue(p.stdout)
                    self.assertEqual(self.wide_lines(p.stdout), [])

    def test_serve_says_no_more_than_its_address(self):
        with tempfile.TemporaryDirectory() as d:
            write_table(os.path.join(d, "t.dat"), perfect_table())
            process = subprocess.Popen([TOOLS, "serve", "t.dat", "--port", "0"], cwd=d,
                                       env=environment("7"), stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                first = process.stdout.readline()
                process.send_signal(signal.SIGINT)
                rest, err = process.communicate(timeout=30)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
            self.assertRegex(first, rb"^Open http://\S+ in a browser\n$")
            self.assertEqual(self.wide_lines(rest), [])
            self.assertEqual(len(err.splitlines()), 1, err)


class LearningNames(unittest.TestCase):
    def test_alpha_and_gamma_are_alfa_and_delta(self):
        runs = {}
        for names in (("--alfa", "--delta"), ("--alpha", "--gamma")):
            with tempfile.TemporaryDirectory() as d:
                p = tools(["train", "t.dat", names[0], "0.4", names[1], "0.7", "--seed", "3",
                           "--max-games", "500", "--chunk", "250"], d)
                self.assertIn(p.returncode, (0, 3), p.stderr)
                runs[names] = read_bytes(os.path.join(d, "t.dat"))
        self.assertEqual(runs[("--alfa", "--delta")], runs[("--alpha", "--gamma")])


class Names(unittest.TestCase):
    """A file name is the user's: in every message its control characters are escapes, so that
    a newline cannot split a line and an escape sequence cannot drive the terminal."""
    NAME = "odd\n\x1b[31mname.dat"
    SHOWN = rb"odd\n\x1b[31mname.dat"
    CASES = [
        (["show", NAME], b""),
        (["check", NAME], b""),
        (["eval", NAME], b""),
        (["play", NAME], b""),
        (["play", NAME, "--learn"], b"4\n"),
    ]

    def test_every_command_escapes_the_name_it_says(self):
        with tempfile.TemporaryDirectory() as d:
            for args, typed in self.CASES:
                with self.subTest(args=args[0:1] + args[2:]):
                    write_bytes(os.path.join(d, self.NAME), EXAMPLE)
                    p = tools(args, d, stdin=typed)
                    said = p.stdout + p.stderr
                    self.assertIn(self.SHOWN, said)
                    self.assertNotIn(b"\x1b", said)
                    self.assertNotIn(b"odd\n", said)

    def test_a_stopped_train_says_where_it_saved_in_one_line(self):
        with tempfile.TemporaryDirectory() as d:
            p = subprocess.Popen([TOOLS, "train", self.NAME, "--opponent", "random",
                                  "--max-games", "999999999", "--seed", "4"], cwd=d,
                                 env=environment(), stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
            p.stdout.readline()  # the seed's line: the run has begun
            p.send_signal(signal.SIGINT)
            out, err = p.communicate(timeout=60)
            self.assertEqual(p.returncode, 130, err)
            self.assertEqual(err, b"trisolo-tools train: stopped; what was learned is saved in "
                             + self.SHOWN + b"\n")


if __name__ == "__main__":
    TOOLS = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[2:])
