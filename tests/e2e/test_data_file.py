#!/usr/bin/env python3
"""End-to-end tests of the data file as the program and its tool meet it: a run owns its file,
odd files are refused without waiting, and a save that fails makes the run fail.

Usage: test_data_file.py PATH_TO_TRISOLO PATH_TO_TRISOLO_TOOLS [TEST_CLASS ...]
Every run has a timeout, so a program that blocks on a file fails instead of hanging.
"""
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import support
from support import BANNER, CLOSING, EXAMPLE, TIMEOUT, busy_line, environment, record

PROGRAM = TOOLS = None

# Every mode that learns, with arguments that finish quickly and input for the interactive ones.
LEARNING_RUNS = [
    ([1, "t.dat"], b""),
    ([2, "t.dat", 3], b""),
    ([4, "t.dat"], b""),
    ([5, "t.dat", 3], b""),
    ([6, "t.dat", 3], b""),
]


def run(args, stdin=b"", cwd=None):
    return support.run(PROGRAM, args, stdin, cwd)


def tools(*args, cwd=None):
    return support.run(TOOLS, args, cwd=cwd)


class SecondRun(unittest.TestCase):
    def test_a_held_file_is_refused_and_left_untouched_in_every_learning_mode(self):
        for args, stdin in LEARNING_RUNS:
            with self.subTest(mode=args[0]), tempfile.TemporaryDirectory() as d:
                path = os.path.join(d, "t.dat")
                with open(path, "wb") as f:
                    f.write(EXAMPLE)
                before = os.stat(path)
                with open(path + ".lock", "wb") as held:
                    fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    p = run(args, stdin, cwd=d)
                self.assertEqual(p.returncode, 1)
                self.assertEqual(p.stdout, BANNER)
                self.assertEqual(p.stderr, busy_line("t.dat"))
                after = os.stat(path)
                self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns))
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), EXAMPLE)
                self.assertEqual(sorted(os.listdir(d)), ["t.dat", "t.dat.lock"])

    def test_mode_3_and_a_free_file_take_no_notice_of_the_lock(self):
        with tempfile.TemporaryDirectory() as d:
            p = run([5, "t.dat", 2], cwd=d)
            self.assertEqual(p.returncode, 0)
            self.assertTrue(p.stdout.endswith(CLOSING))
            self.assertEqual(p.stderr.count(b"in uso"), 0)
            # The lock file stays, with nothing else beside the data file.
            self.assertEqual(sorted(os.listdir(d)), ["t.dat", "t.dat.lock"])
            with open(os.path.join(d, "t.dat.lock"), "wb") as held:
                fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
                p = run([3], b"", cwd=d)
            self.assertNotIn(b"in uso", p.stderr)


class LongNames(unittest.TestCase):
    def test_the_longest_names_are_saved_reloaded_and_locked(self):
        # 250 bytes leave room for "<name>.lock"; 255 leave none, so its lock name is shortened.
        for size in [250, 255]:
            with self.subTest(size=size), tempfile.TemporaryDirectory() as d:
                name = "n" * size
                first = run([5, name, 2], cwd=d)
                self.assertEqual(first.returncode, 0, first.stderr)
                second = run([5, name, 2], cwd=d)
                self.assertEqual(second.returncode, 0, second.stderr)
                self.assertNotIn(b"Errore", second.stdout)
                others = sorted(n for n in os.listdir(d) if n != name)
                self.assertEqual(len(others), 1, others)
                self.assertTrue(others[0].endswith(".lock"), others)
                self.assertLessEqual(len(others[0]), 255)
                if size == 250:
                    self.assertEqual(others[0], name + ".lock")


class ConcurrentRuns(unittest.TestCase):
    def test_a_second_program_waits_for_nobody_while_the_first_plays(self):
        with tempfile.TemporaryDirectory() as d:
            # The first run sits at its prompt, holding the file, until its input ends.
            first = subprocess.Popen([PROGRAM, "1", "t.dat"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=d,
                                     env=environment("7"))
            try:
                prompt = b""
                while b"Selezionare la mossa" not in prompt:
                    chunk = first.stdout.read1(4096)
                    self.assertTrue(chunk, "first run ended early")
                    prompt += chunk
                second = run([5, os.path.join(d, "t.dat"), 2], cwd=d)
                self.assertEqual(second.returncode, 1)
                self.assertEqual(second.stdout, BANNER)
                self.assertEqual(second.stderr, busy_line(os.path.join(d, "t.dat")))
                self.assertFalse(os.path.exists(os.path.join(d, "t.dat")))
            finally:
                rest, _ = first.communicate(b"", timeout=TIMEOUT)
            self.assertTrue(rest.endswith(b"AiPlayer::saveData(t.dat)\n"), rest)
            self.assertTrue(os.path.exists(os.path.join(d, "t.dat")))
            # Once the first is done, the file is free again.
            self.assertEqual(run([5, "t.dat", 2], cwd=d).returncode, 0)


class OddFiles(unittest.TestCase):
    def test_a_fifo_is_refused_at_load_and_at_save_without_waiting(self):
        with tempfile.TemporaryDirectory() as d:
            os.mkfifo(os.path.join(d, "pipe"))
            # Where a person plays, since a training run would not start at all.
            p = run([1, "pipe"], cwd=d)
            self.assertEqual(p.returncode, 1)
            self.assertIn(b"Il file pipe \xe8 una FIFO: non viene letto\n", p.stdout)
            refused = b"Il file pipe \xe8 una FIFO: non viene scritto\n"
            self.assertTrue(p.stdout.endswith(b"AiPlayer::saveData(pipe)\n" + refused), p.stdout)
            self.assertEqual(p.stderr.splitlines(True)[-1:], [refused])
            self.assertEqual(os.listdir(d), ["pipe"])

    def test_the_tool_refuses_a_fifo_and_a_folder_in_every_command(self):
        with tempfile.TemporaryDirectory() as d:
            os.mkfifo(os.path.join(d, "pipe"))
            os.mkdir(os.path.join(d, "folder"))
            for name, kind in [("pipe", b"a FIFO"), ("folder", b"a directory")]:
                for command in ["check", "show", "export", "eval"]:
                    with self.subTest(name=name, command=command):
                        p = tools(command, name, cwd=d)
                        self.assertEqual(p.returncode, 1)
                        self.assertEqual(p.stdout, b"")
                        self.assertIn(b"cannot open %s: it is %s, not a data file\n"
                                      % (name.encode(), kind), p.stderr)


class FailedSave(unittest.TestCase):
    def test_a_save_that_does_not_complete_fails_the_run(self):
        full = b"Errore nel salvataggio del file /dev/full: scrittura non riuscita ("
        missing = b"Errore nell'apertura in scrittura del file no/such/t.dat\n"
        # A person who leaves before the agent moves gives it an empty table, which even a full
        # device takes: the interactive cases use the missing folder, which a training run
        # refuses before its first game.
        cases = [([5, "/dev/full", 2], full), ([6, "/dev/full", 1], full),
                 ([4, "no/such/t.dat"], missing), ([1, "no/such/t.dat"], missing)]
        for args, message in cases:
            with self.subTest(args=args), tempfile.TemporaryDirectory() as d:
                p = run(args, cwd=d)
                self.assertEqual(p.returncode, 1)
                self.assertNotIn(CLOSING, p.stdout)
                last = p.stdout.splitlines(True)[-1]
                self.assertTrue(last.startswith(message), p.stdout)
                self.assertEqual(p.stderr.splitlines(True)[-1], last)

    def test_a_save_to_dev_null_completes(self):
        p = run([5, "/dev/null", 2])
        self.assertEqual(p.returncode, 0)
        self.assertTrue(p.stdout.endswith(b"AiPlayer::saveData(/dev/null)\n" + CLOSING))
        self.assertEqual(p.stderr.count(b"Errore"), 0)


class SaveAtStart(unittest.TestCase):
    """A run that learns on its own and already knows that it could not save plays no game:
    modes 2, 5 and 6, train, play --learn and serve. Where a person plays, the run goes on as before
    and fails at its save. A folder nobody may write is made as it would be for the user: as
    root, root's folder with the program run as an ordinary user; otherwise a folder of mode
    555."""

    TAIL = b": non si potrebbe salvare quanto appreso, nessuna partita giocata\n"
    # The name, the program's reason and the tool's line.
    CASES = [
        ("dir", b"Il file dir \xe8 una cartella",
         b"cannot open dir: it is a directory, not a data file"),
        ("pipe", b"Il file pipe \xe8 una FIFO", b"cannot open pipe: it is a FIFO, not a data file"),
        ("ro/t.dat",
         b"Il file ro/t.dat sta nella cartella ro, che non accetta nuovi file (Permission denied)",
         b"cannot save to ro/t.dat: its folder ro takes no new file (Permission denied)"),
        ("no/such/t.dat", b"Il file no/such/t.dat sta nella cartella no/such, che non accetta "
                          b"nuovi file (No such file or directory)",
         b"cannot save to no/such/t.dat: its folder no/such takes no new file (No such file or "
         b"directory)"),
        ("kept.dat", b"Il file kept.dat non si pu\xf2 scrivere (Permission denied)",
         b"cannot save to kept.dat: it cannot be written (Permission denied)"),
    ]

    def prepare(self, folder):
        os.mkdir(os.path.join(folder, "dir"))
        os.mkfifo(os.path.join(folder, "pipe"))
        os.mkdir(os.path.join(folder, "ro"))
        kept = os.path.join(folder, "kept.dat")
        with open(kept, "wb") as f:
            f.write(EXAMPLE)
        if not support.IS_ROOT:  # as root, the user may write neither: they are root's
            os.chmod(os.path.join(folder, "ro"), 0o555)
            os.chmod(kept, 0o444)

    def contents(self, folder):
        """Every file but the lock files, with its bytes."""
        found = {}
        for top, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(top, name)
                if not name.endswith(".lock") and os.path.isfile(path):
                    with open(path, "rb") as f:
                        found[path] = f.read()
        return found

    @unittest.skipIf(support.IS_ROOT and not shutil.which("setpriv"),
                     "as root, a folder the user cannot write needs setpriv to run as another "
                     "user")
    def test_a_run_that_could_not_save_plays_no_game(self):
        with support.UserFolder(PROGRAM, TOOLS) as f:
            self.prepare(f.dir)
            before = self.contents(f.dir)
            as_user = support.IS_ROOT

            def run_as_user(index, args, stdin=b""):
                return subprocess.run(f.command(index, as_user) + [str(a) for a in args],
                                      input=stdin, capture_output=True, cwd=f.dir,
                                      env=environment("7"), timeout=TIMEOUT)

            for name, reason, tool_line in self.CASES:
                for args in ([2, name, 3], [5, name, 3], [6, name, 3]):
                    with self.subTest(args=args):
                        p = run_as_user(0, args)
                        self.assertEqual((p.returncode, p.stdout), (1, BANNER))
                        self.assertEqual(p.stderr, reason + self.TAIL)
                # serve names its way out where the file can still be read.
                remedy = b"" if tool_line.startswith(b"cannot open") else \
                    b"; start serve with --read-only to play without saving"
                for command, tail in ((["train", name, "--max-games", 10], b""),
                                      (["play", name, "--learn"], b""),
                                      (["serve", name, "--port", 0], remedy)):
                    with self.subTest(command=command):
                        p = run_as_user(1, command, b"4\n")
                        self.assertEqual((p.returncode, p.stdout), (1, b""))
                        self.assertEqual(p.stderr, b"trisolo-tools %s: %s%s\n"
                                         % (command[0].encode(), tool_line, tail))
            self.assertEqual(self.contents(f.dir), before)
            # Where a person plays, the games come first and the save fails at the end.
            for mode in (1, 4):
                with self.subTest(mode=mode):
                    p = run_as_user(0, [mode, "ro/t.dat"])
                    self.assertEqual(p.returncode, 1)
                    self.assertTrue(p.stdout.endswith(
                        b"Errore nell'apertura in scrittura del file ro/t.dat\n"), p.stdout)
            # Without --learn, play reads what it can and saves nothing.
            p = run_as_user(1, ["play", "ro/t.dat", "--opponent", "q"], b"")
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertIn(b"No file ro/t.dat yet", p.stdout)


class ToolCheck(unittest.TestCase):
    def test_values_that_are_not_finite_are_a_problem_naming_board_and_move(self):
        good = record(0, list(range(9)), [0.0] * 9, -1)  # 57 bytes
        for value, text in [(float("nan"), b"nan"), (float("inf"), b"inf"),
                            (float("-inf"), b"-inf")]:
            with self.subTest(value=text), tempfile.TemporaryDirectory() as d:
                path = os.path.join(d, "t.dat")
                with open(path, "wb") as f:
                    f.write(good + record(15784, [6], [value], -1) + good[:5])
                p = tools("check", path)
                self.assertEqual(p.returncode, 1)
                self.assertTrue(p.stdout.endswith(
                    b"first problem: at byte 57: board 15784, move 6: value %s is not finite\n"
                    % text), p.stdout)
                # The program loads what comes before it and keeps the file as it was.
                q = run([5, path, 1], cwd=d)
                self.assertIn(b"danneggiato al byte 57: tabellone 15784, mossa 6: valore %s non "
                              b"finito; tenuti i 1 record" % text, q.stdout)
                with open(path + ".damaged", "rb") as f:
                    self.assertEqual(f.read(), good + record(15784, [6], [value], -1) + good[:5])
                self.assertEqual(tools("check", path).returncode, 0)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv[1])
    TOOLS = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:])
