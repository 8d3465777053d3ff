#!/usr/bin/env python3
"""End-to-end tests of what every command of trisolo-tools shares: its statuses, the form of
its errors, its help, and the names of the learning options.

Usage: test_tools_conventions.py PATH_TO_TRISOLO_TOOLS [TEST_CLASS ...]
"""
import os
import re
import sys
import tempfile
import unittest

from support import EXAMPLE, read_bytes, run, write_bytes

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


if __name__ == "__main__":
    TOOLS = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[2:])
