#!/usr/bin/env python3
"""End-to-end tests of trisolo-tools: show, export, check and eval.

Usage: test_tools.py PATH_TO_TRISOLO_TOOLS PATH_TO_TRISOLO GOLDEN_DIR
"""
import os
import re
import struct
import sys
import tempfile
import unittest

from support import greedy, over, perfect_table, read_bytes, record, run, winner, write_table

TOOLS = PROGRAM = GOLDEN = None
TIMEOUT = 120


def tools(*args, cwd=None, seed=5):
    return run(TOOLS, args, cwd=cwd, seed=seed, timeout=TIMEOUT)


def golden(name):
    return read_bytes(os.path.join(GOLDEN, name))


class ShowAndExport(unittest.TestCase):
    def test_fixture_is_drawn_and_exported_byte_for_byte(self):
        path = os.path.join(GOLDEN, "small.dat")
        cases = [(["show", path, "--all"], "small-show.txt"),
                 (["show", path, 15784], "small-show-15784.txt"),
                 (["export", path], "small-export.csv")]
        for args, expected in cases:
            with self.subTest(args=args):
                p = tools(*args)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(p.stdout, golden(expected))

    def test_a_position_in_each_notation_shows_its_record(self):
        path = os.path.join(GOLDEN, "small.dat")
        whole = golden("small-show.txt")  # boards 0, 15784 and 19682
        cases = [
            # Board 15784, XOX/OOX/.XO: by its id, the moves that reach it (as eval prints a
            # line, or run together), and its picture (as --blunders prints one, either case).
            (["15784"], golden("small-show-15784.txt")),
            (["O1 X0 O3 X2 O4 X5 O8 X7"], golden("small-show-15784.txt")),
            (["O1X0O3X2O4X5O8X7"], golden("small-show-15784.txt")),
            (["XOX/OOX/.XO"], golden("small-show-15784.txt")),
            (["xox/oox/.xo", "15784"], golden("small-show-15784.txt")),
            # Several, in the file's order whatever the order asked.
            (["XOX/OOX/.XO", "19682", ".../.../..."], whole),
        ]
        for positions, expected in cases:
            with self.subTest(positions=positions):
                p = tools("show", path, *positions)
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                self.assertEqual(p.stdout, expected)
        # A position the file lacks is named as it was given, with why it has no record when
        # the position tells; the others are still shown.
        held = b": O is to move there, and the table holds the positions where the agent, X, moves"
        for missing, said in [("X4", b"board 81 (X4) is not in %s" + held),
                              ("X4O0X8", b"board 6644 (X4O0X8) is not in %s" + held),
                              ("X.O/X../...", b"board 46 (X.O/X../...) is not in %s" + held),
                              ("X4 O0", b"board 83 (X4 O0) is not in %s"),
                              ("13", b"board 13 is not in %s: no game reaches it (X has 3 marks "
                                     b"and O 0, but they take turns)")]:
            with self.subTest(missing=missing):
                p = tools("show", path, missing, "0")
                self.assertEqual(p.returncode, 1)
                self.assertEqual(p.stderr,
                                 b"trisolo-tools show: " + said % path.encode() + b"\n")
                self.assertEqual(p.stdout, whole.split(b"\n\n")[0] + b"\n\n")
        # What names no position is a usage error, in one line, and shows nothing.
        for bad, reason in [("X4 O4", b"'X4 O4' is not a game: O4 cannot be played, cell 4 is "
                                      b"taken by X4"),
                            ("XXX/X../O..", b"no game reaches 'XXX/X../O..'")]:
            with self.subTest(bad=bad):
                p = tools("show", path, "0", bad)
                self.assertEqual((p.returncode, p.stdout), (2, b""))
                self.assertTrue(p.stderr.startswith(b"trisolo-tools show: " + reason), p.stderr)
                self.assertEqual(p.stderr.count(b"\n"), 1)

    def test_without_a_position_it_sums_up_as_check_and_eval_judge(self):
        spoiled = perfect_table()
        spoil(spoiled)
        for name, table, unbeatable in [("perfect", perfect_table(), "yes"),
                                        ("spoiled", spoiled, "no"), ("empty", {}, "no")]:
            with self.subTest(table=name), tempfile.TemporaryDirectory() as d:
                write_table(os.path.join(d, "t.dat"), table)
                p = tools("show", "t.dat", cwd=d)
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                lines = p.stdout.decode().splitlines()
                checked = tools("check", "t.dat", cwd=d).stdout.decode()
                records, learned = re.findall(r"^records.*: (\d+)$", checked, re.M)
                judged = tools("eval", "t.dat", 1, cwd=d).stdout.decode()
                reach = re.search(r"positions it reaches: (\d+), where its move is not "
                                  r"minimax-optimal: (\d+)", judged).groups()
                worst = re.findall(r"moving (?:first|second): +worst outcome (\w+)", judged)
                verdict = ("yes, from both seats" if "unbeatable: yes" in judged else
                           "no (worst outcome moving first: %s, moving second: %s)" % tuple(worst))
                away = sum(int(n) for n in re.findall(r"\): (\d+) positions? gives? wins away",
                                                      judged))
                self.assertEqual(lines[:5], [
                    "file: t.dat",
                    "records: %s, of which %s hold a learned value" % (records, learned),
                    "its greedy policy reaches %s positions, %s with a move not "
                    "minimax-optimal" % reach,
                    "and %d with a move that gives wins away against random play" % away,
                    "unbeatable: " + verdict])
                # Then how to see more: each command named with the file, and nothing else.
                self.assertEqual([l.split(":", 1)[0] for l in lines[5:] if not l.startswith(" ")],
                                 ["one position", "every record", "as CSV", "judged in full"])
                for command in ["show t.dat POSITION", "show t.dat --all", "export t.dat",
                                "eval t.dat"]:
                    self.assertIn("trisolo-tools " + command + "\n", p.stdout.decode())
                self.assertLessEqual(len(lines), 11)
                self.assertTrue(verdict.startswith(unbeatable), judged)

    def test_errors(self):
        path = os.path.join(GOLDEN, "small.dat")
        cases = [(["show"], 2), (["show", path, "x"], 2), (["show", path, 19683], 2),
                 (["show", path, 13], 1), (["export"], 2), (["export", "missing.dat"], 1),
                 (["frobnicate"], 2), ([], 2)]
        for args, status in cases:
            with self.subTest(args=args), tempfile.TemporaryDirectory() as d:
                p = tools(*args, cwd=d)
                self.assertEqual(p.returncode, status)
                self.assertTrue(p.stderr.strip(), "an error says why")

    def test_help_lists_every_command(self):
        p = tools("help")
        self.assertEqual(p.returncode, 0)
        for word in [b"show FILE", b"export FILE", b"check FILE", b"eval FILE", b"curve", b"play [FILE]"]:
            self.assertIn(word, p.stdout)


class CommandLine(unittest.TestCase):
    COMMANDS = {
        # command: words its help must show
        "show": [b"FILE", b"POSITION"],
        "export": [b"FILE"],
        "check": [b"FILE"],
        "eval": [b"FILE", b"GAMES"],
        "curve": [b"LOG", b"--window", b"--svg"],
        "play": [b"FILE", b"--opponent", b"--first", b"--show-values", b"--learn", b"--alfa",
                 b"--delta", b"--epsilon"],
    }

    def assert_one_line_refusal(self, p, command):
        self.assertEqual(p.returncode, 2, p.stderr)
        self.assertEqual(p.stdout, b"")
        speaker = command if command == "trisolo-tools" else "trisolo-tools " + command
        self.assertTrue(p.stderr.startswith(speaker.encode() + b": "), p.stderr)
        self.assertTrue(p.stderr.endswith(b"\n") and p.stderr.count(b"\n") == 1, p.stderr)

    def test_every_command_answers_help_on_standard_output(self):
        for command, words in self.COMMANDS.items():
            with self.subTest(command=command):
                p = tools(command, "--help")
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                self.assertIn(b"trisolo-tools " + command.encode(), p.stdout)
                for word in words + [b"--help"]:
                    self.assertIn(word, p.stdout)
                self.assertEqual(tools("help", command).stdout, p.stdout)

    def test_unknown_options_and_words_too_many_are_refused_in_one_line(self):
        path = os.path.join(GOLDEN, "small.dat")
        cases = [
            (["show", path, "--bogus"], "show", b"unknown option '--bogus'"),
            (["export", "-x", path], "export", b"unknown option '-x'"),
            (["check", path, "--all"], "check", b"unknown option '--all'"),
            (["check", path, path], "check", b"unexpected argument"),
            (["eval", path, "--games=5"], "eval", b"unknown option '--games=5'"),
            (["eval", path, "5", "6"], "eval", b"unexpected argument '6'"),
            (["curve", "--bogus"], "curve", b"unknown option '--bogus'"),
            (["play", path, "--bogus"], "play", b"unknown option '--bogus'"),
            (["show"], "show", b"FILE"),
            (["frobnicate", path], "trisolo-tools", b"unknown command 'frobnicate'\n"),
            (["trian", path], "trisolo-tools", b"unknown command 'trian'; did you mean train?"),
            (["help", "shwo"], "help", b"no command 'shwo'; did you mean show?"),
            (["--frobnicate"], "trisolo-tools", b"unknown option '--frobnicate'"),
        ]
        for args, command, message in cases:
            with self.subTest(args=args):
                p = tools(*args)
                self.assert_one_line_refusal(p, command)
                self.assertIn(message, p.stderr)

    def test_numbers_are_whole_decimal_digits_only(self):
        path = os.path.join(GOLDEN, "small.dat")
        cases = [(["show", path, bad], "show") for bad in ["x", "-1", "+5", "0x10", "1.5", " 5", ""]]
        cases += [(["eval", path, bad], "eval") for bad in ["0", "ten", "+5", "1e3", "0x10", "-3"]]
        cases += [(["curve", "--window", bad], "curve") for bad in ["0x10", "1e3", "-0"]]
        with tempfile.TemporaryDirectory() as d:
            for args, command in cases:
                with self.subTest(args=args):
                    p = tools(*args, cwd=d)
                    self.assert_one_line_refusal(p, command)
                    self.assertIn(b"'%s'" % args[-1].encode(), p.stderr)
            self.assertEqual(os.listdir(d), [])

    def test_help_bare_call_and_version(self):
        listing = tools("help")
        self.assertEqual((listing.returncode, listing.stderr), (0, b""))
        self.assertTrue(listing.stdout.startswith(b"usage: trisolo-tools COMMAND"))
        for args in [["--help"], ["-h"]]:
            with self.subTest(args=args):
                p = tools(*args)
                self.assertEqual((p.returncode, p.stdout, p.stderr), (0, listing.stdout, b""))
        # Help of a command that does not exist is a usage mistake, not the list.
        unknown = tools("help", "anything")
        self.assertEqual((unknown.returncode, unknown.stdout), (2, b""))
        self.assertEqual(unknown.stderr, b"trisolo-tools help: no command 'anything'; "
                                         b"trisolo-tools help lists them\n")
        bare = tools()
        self.assertEqual((bare.returncode, bare.stdout, bare.stderr), (2, b"", listing.stdout))
        version = tools("--version")
        self.assertEqual((version.returncode, version.stderr), (0, b""))
        self.assertRegex(version.stdout.decode(), r"^trisolo-tools \d+\.\d+\.\d+\n$")


class Check(unittest.TestCase):
    def test_clean_file(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "t.dat")
            with open(path, "wb") as f:
                f.write(record(0, list(range(9)), [0, 0, 1.5, 0, 0, 0, 0, 0, 0], -1) +
                        record(1, list(range(1, 9)), [0.0] * 8, -1) +
                        record(15784, [6], [7.2], -1))
            p = tools("check", path)
            self.assertEqual(p.returncode, 0)
            self.assertEqual(p.stdout, b"file: %s\nrecords: 3\nrecords with a learned value: 2\n"
                                       b"first problem: none\n" % path.encode())

    def test_damaged_files_name_the_first_problem_and_its_offset(self):
        good = record(0, list(range(9)), [0.0] * 9, -1) + record(15784, [6], [7.2], -1)  # 74 bytes
        cases = [
            (record(15784, [6], [7.2], -1)[:12], "record cut short"),
            # Board 2 (O on cell 0) is not among the good ones, so no bad record repeats one.
            (record(2, [0] * 10, [0.0] * 10, -1), "move count 10 above 9"),
            (struct.pack("<Ii", 2, -2 ** 31), "move count 2147483648 above 9"),
            (record(2, [9], [0.0], -1), "move 9 off the board"),
            (record(2, [-1], [0.0], -1), "move -1 off the board"),
            (record(2, [4, 4], [0.0, 0.0], -1), "move 4 listed twice"),
            (record(1, [0], [0.0], -1), "move 0 on an occupied cell"),
            (record(2, [1], [0.0], 7), "winner code 7 not in -1..2"),
            (record(19683, [], [], 0), "board id 19683 above 19682"),
            (record(19682, [], [], -1), "game not over but no move listed"),
            (record(15784, [6], [1.0], -1), "board id 15784 listed twice"),
            (record(2, [1, 3], [0.0, float("nan")], -1), "board 2, move 3: value nan is not finite"),
        ]
        for bad, reason in cases:
            with self.subTest(reason=reason), tempfile.TemporaryDirectory() as d:
                path = os.path.join(d, "bad.dat")
                with open(path, "wb") as f:
                    f.write(good + bad)
                p = tools("check", path)
                self.assertEqual(p.returncode, 1)
                self.assertEqual(p.stdout, b"file: %s\nrecords: 2\nrecords with a learned value: 1\n"
                                           b"first problem: at byte 74: %s\n"
                                           % (path.encode(), reason.encode()))

    def test_missing_file(self):
        with tempfile.TemporaryDirectory() as d:
            p = tools("check", "none.dat", cwd=d)
            self.assertEqual(p.returncode, 1)
            self.assertIn(b"cannot open none.dat", p.stderr)


def spoil(table):
    """Spoils `table` at the first position the perfect policy reaches as the second player
    that has a losing move which is not an immediate win: that move gets the best value.
    Returns the position and the move."""
    frontier = [(0,) * 9]
    while frontier:
        cells = frontier.pop(0)
        if over(cells):
            continue
        for o in [i for i in range(9) if cells[i] == 0]:
            after = cells[:o] + (2,) + cells[o + 1:]
            if over(after):
                continue
            losing = [m for m, v in table[after].items() if v < 0]
            wins = [m for m in table[after] if winner(after[:m] + (1,) + after[m + 1:]) == 1]
            if losing and not wins:
                table[after][losing[0]] = 5.0
                return after, losing[0]
            m = greedy(after, table[after])
            frontier.append(after[:m] + (1,) + after[m + 1:])
    raise AssertionError("no position to spoil")


class Eval(unittest.TestCase):
    def evaluate(self, table, games=200, extra=(), status=0):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "policy.dat")
            write_table(path, table)
            with open(path, "rb") as f:
                before = f.read()
            stamp = os.stat(path).st_mtime_ns
            p = tools("eval", path, *([games] if games else []), *extra, cwd=d)
            self.assertEqual(p.returncode, status, p.stderr)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), before, "eval never writes the table")
            self.assertEqual(os.stat(path).st_mtime_ns, stamp)
            self.assertEqual(sorted(os.listdir(d)), ["policy.dat"])
            return p.stdout.decode()

    def test_a_table_of_perfect_play_is_unbeatable(self):
        out = self.evaluate(perfect_table())
        self.assertIn("moving first:  worst outcome draw", out)
        self.assertIn("moving second: worst outcome draw", out)
        self.assertIn("unbeatable: yes", out)
        self.assertIn("where its move is not minimax-optimal: 0\n", out)
        for seat in ["vs minimax, moving first:  ", "vs minimax, moving second: "]:
            self.assertIn(seat + "0 / 200 / 0\n", out)
        for seat in ["vs random, moving first:   ", "vs random, moving second:  "]:
            line = next(l for l in out.splitlines() if l.strip().startswith(seat.strip()))
            self.assertTrue(line.endswith(" / 0"), line)

    def test_a_hole_in_the_table_is_found(self):
        table = perfect_table()
        cells, bad = spoil(table)
        out = self.evaluate(table)
        self.assertIn("moving first:  worst outcome draw", out)
        self.assertIn("moving second: worst outcome loss, e.g. ", out)
        self.assertIn("unbeatable: no", out)
        self.assertIn("where its move is not minimax-optimal: 1\n", out)
        # The losing line it shows passes through the spoiled position and its bad move.
        line = out.split("moving second: worst outcome loss, e.g. ")[1].splitlines()[0].split()
        board = [0] * 9
        passed = False
        for mark in line:
            board[int(mark[1])] = 1 if mark[0] == "X" else 2
            if tuple(board) == cells[:bad] + (1,) + cells[bad + 1:]:
                passed = True
        self.assertTrue(passed, line)
        self.assertEqual(winner(tuple(board)), 2)
        self.assertIn("vs minimax, moving first:  0 / 200 / 0\n", out)

    def test_exit_code_makes_the_verdict_the_status(self):
        spoiled = perfect_table()
        spoil(spoiled)
        cases = [
            # table, words, status
            (perfect_table(), ["--exit-code"], 0),
            (spoiled, ["--exit-code"], 3),
            (spoiled, [], 0),
            ({}, ["--exit-code"], 3),
            (perfect_table(), ["--suboptimal", "--exit-code"], 0),
            (spoiled, ["--suboptimal", "--exit-code"], 3),
            (spoiled, ["--blunders", "--exit-code"], 3),
        ]
        for table, words, status in cases:
            with self.subTest(words=words, table=len(table)):
                games = None if {"--blunders", "--suboptimal"} & set(words) else 20
                out = self.evaluate(table, games, words, status)
                # The verdict is only in the status: what is printed is the same without it, but
                # for the name of the file's temporary folder on the first line.
                plain = self.evaluate(table, games, [w for w in words if w != "--exit-code"])
                self.assertEqual(out.split("\n", 1)[1], plain.split("\n", 1)[1])
        with tempfile.TemporaryDirectory() as d:
            self.assertEqual(tools("eval", "missing.dat", "--exit-code", cwd=d).returncode, 1)

    def test_an_empty_table_plays_the_lowest_free_cell_and_loses(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "empty.dat")
            open(path, "wb").close()
            p = tools("eval", path, 50, cwd=d)
            out = p.stdout.decode()
            self.assertIn("(0 records)", out)
            # Lowest free cell first: O wins down the middle column against 0, 2, 3.
            self.assertIn("moving first:  worst outcome loss", out)
            self.assertIn("unbeatable: no", out)
            self.assertEqual(os.path.getsize(path), 0)

    def test_usage_errors(self):
        for args in [["eval"], ["eval", "a.dat", "0"], ["eval", "a.dat", "ten"],
                     ["eval", "a.dat", "5", "6"]]:
            with self.subTest(args=args):
                self.assertEqual(tools(*args).returncode, 2)
        with tempfile.TemporaryDirectory() as d:
            self.assertEqual(tools("eval", "missing.dat", cwd=d).returncode, 1)


if __name__ == "__main__":
    TOOLS, PROGRAM, GOLDEN = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[4:])
