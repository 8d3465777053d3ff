#!/usr/bin/env python3
"""End-to-end tests of the program under careless and hostile use: interruptions, a reader that
goes away, a closed standard output, and settings that must be refused.

Usage: test_interrupt.py PATH_TO_TRISOLO [TEST_CLASS ...]
Every run has a timeout, so a program that waits or loops fails instead of hanging.
"""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from support import (BANNER, CLOSING, ENDED, FOREVER, PROMPT, SAVED, STOPPED, TIMEOUT,
                     environment, read_table, record)

PROGRAM = None
SEED = "3"  # the runs that need no particular seed


def wait_for(predicate, what):
    deadline = time.monotonic() + TIMEOUT
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


class Interruptions(unittest.TestCase):
    def start_training(self, d, args, signals, env=None):
        out = open(os.path.join(d, "out.txt"), "wb")
        err = open(os.path.join(d, "err.txt"), "wb")
        proc = subprocess.Popen([PROGRAM] + [str(a) for a in args], stdout=out, stderr=err,
                                stdin=subprocess.DEVNULL, env=env or environment(SEED), cwd=d)
        # Let some games be played: the first buffer of output reaches the file.
        wait_for(lambda: os.path.getsize(out.name) > 0, "the first games")
        for s in signals:
            proc.send_signal(s)
        rc = proc.wait(timeout=TIMEOUT)
        out.close()
        err.close()
        with open(out.name, "rb") as f, open(err.name, "rb") as g:
            return rc, f.read(), g.read()

    def test_a_signal_stops_a_training_run_which_still_sums_up_and_saves(self):
        cases = [
            ("mode 5, SIGINT", [5, "t.dat", FOREVER], signal.SIGINT),
            ("mode 5, SIGTERM", [5, "t.dat", FOREVER], signal.SIGTERM),
            ("mode 6, SIGHUP", [6, "t.dat", FOREVER, 0.3, 0.8, 3], signal.SIGHUP),
            ("mode 2, SIGTERM", [2, "t.dat", FOREVER, 0.8, 0.3, 0.8, 2], signal.SIGTERM),
        ]
        for what, args, sig in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as d:
                rc, out, err = self.start_training(d, args, [sig])
                self.assertEqual(rc, 128 + sig)
                self.assertTrue(err.endswith(SAVED), err[-200:])
                self.assertNotIn(CLOSING, out)
                self.assertTrue(out.endswith(b"AiPlayer::saveData(t.dat)\n"), out[-200:])
                self.assertGreater(len(read_table(os.path.join(d, "t.dat"))), 0)
                # The summary counts exactly the games that were played to their end.
                games = out.count(b"Fine gioco. Ha vinto: ")
                tally = out if args[0] == 5 else err
                counts = [int(line.rsplit(b": ", 1)[1]) for line in tally.split(b"\n")
                          if line.startswith(b"Vittorie ") or line.startswith(b"Parit\xe0: ")]
                self.assertEqual(len(counts), 3)
                self.assertEqual(sum(counts), games)

    def test_an_interrupted_run_whose_save_fails_claims_nothing_and_fails(self):
        with tempfile.TemporaryDirectory() as d:
            # A full device takes the start's look, and then no table.
            rc, out, err = self.start_training(d, [5, "/dev/full", FOREVER], [signal.SIGTERM])
            self.assertEqual(rc, 1)
            self.assertNotIn(SAVED, err)
            self.assertTrue(err.endswith(STOPPED), err[-300:])
            self.assertIn(b"/dev/full", err)  # the save's own message, on both streams

    def test_a_second_signal_ends_at_once_and_the_file_stays_whole(self):
        with tempfile.TemporaryDirectory() as d:
            # Ending at once leaves the workers unjoined on purpose, which ThreadSanitizer
            # would report as a leak; races are still reported.
            env = environment(SEED)
            env["TSAN_OPTIONS"] = env.get("TSAN_OPTIONS", "") + ":report_thread_leaks=0"
            # Two different signals: two of one kind sent together may arrive as one.
            rc, out, err = self.start_training(d, [6, "t.dat", FOREVER, 0.3, 0.8, 2],
                                               [signal.SIGINT, signal.SIGTERM], env)
            # Which of the two is handled second is the kernel's choice; that one ends it.
            self.assertIn(rc, (128 + signal.SIGINT, 128 + signal.SIGTERM))
            self.assertNotIn(SAVED, err)
            path = os.path.join(d, "t.dat")
            if os.path.exists(path):  # the first signal may have let the save finish
                read_table(path)

    def test_a_second_signal_during_the_save_leaves_no_temporary_file(self):
        # A table of every board makes the save last long enough (half a megabyte written and
        # flushed to disk) to send the second signal while its temporary file is there.
        table = b"".join(record(i, empty, [0.5] * len(empty), -1 if empty else 0)
                         for i in range(19683)
                         for empty in [[c for c in range(9) if i // 3 ** c % 3 == 0]])
        hits = 0
        for attempt in range(10):
            with self.subTest(attempt=attempt), tempfile.TemporaryDirectory() as d:
                path = os.path.join(d, "t.dat")
                with open(path, "wb") as f:
                    f.write(table)
                out = open(os.path.join(d, "out.txt"), "wb")
                proc = subprocess.Popen([PROGRAM, "5", "t.dat", str(FOREVER)], stdout=out,
                                        stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                                        env=environment(SEED), cwd=d)
                wait_for(lambda: os.path.getsize(out.name) > 0, "the first games")
                proc.send_signal(signal.SIGINT)
                while proc.poll() is None:
                    if any(n.endswith(".tmp") for n in os.listdir(d)):
                        proc.send_signal(signal.SIGTERM)
                        hits += proc.wait(timeout=TIMEOUT) == 128 + signal.SIGTERM
                        break
                proc.wait(timeout=TIMEOUT)
                out.close()
                self.assertEqual(sorted(os.listdir(d)), ["out.txt", "t.dat", "t.dat.lock"])
                read_table(path)  # the old table or the new one, whole
        # Sent too late every time, the loop would show nothing.
        self.assertGreater(hits, 0)

    def start_game(self, d, args, seed):
        proc = subprocess.Popen([PROGRAM] + [str(a) for a in args], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                env=environment(seed), cwd=d)
        out = b""
        deadline = time.monotonic() + TIMEOUT
        while PROMPT not in out:
            self.assertLess(time.monotonic(), deadline, out)
            chunk = os.read(proc.stdout.fileno(), 4096)
            self.assertTrue(chunk, out)
            out += chunk
        return proc, out

    def test_a_signal_at_the_prompt_ends_like_the_end_of_input(self):
        cases = [
            ("mode 1, Ctrl-C", [1, "q.dat"], signal.SIGINT, SAVED, True),
            ("mode 4, SIGTERM", [4, "s.dat"], signal.SIGTERM, SAVED, True),
            ("mode 3, Ctrl-C", [3], signal.SIGINT, STOPPED, False),
        ]
        for what, args, sig, said, saves in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as d:
                proc, out = self.start_game(d, args, "5")
                proc.send_signal(sig)
                rest, err = proc.communicate(timeout=TIMEOUT)
                out += rest
                self.assertEqual(proc.returncode, 128 + sig)
                self.assertEqual(err, said)
                expected_end = ENDED + (b"AiPlayer::saveData(%s)\n" % args[1].encode()
                                        if saves else b"")
                self.assertTrue(out.endswith(expected_end), out[-200:])
                self.assertEqual(os.listdir(d) != [], saves)

    def test_a_reader_that_goes_away_stops_the_run_which_still_saves(self):
        with tempfile.TemporaryDirectory() as d:
            proc = subprocess.Popen([PROGRAM, "5", "p.dat", str(FOREVER)],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    stdin=subprocess.DEVNULL, env=environment(SEED), cwd=d)
            self.assertTrue(proc.stdout.read(100))
            proc.stdout.close()  # as `| head -c 100` does
            err = proc.stderr.read()
            proc.stderr.close()
            rc = proc.wait(timeout=TIMEOUT)
            self.assertEqual(rc, 141)
            self.assertEqual(err, SAVED)
            self.assertGreater(len(read_table(os.path.join(d, "p.dat"))), 0)

    def test_a_closed_standard_output_is_not_where_the_table_goes(self):
        # With descriptor 1 closed, the first file opened would become standard output and
        # the game lines would be written into it.
        with tempfile.TemporaryDirectory() as d:
            p = subprocess.run(["sh", "-c", 'exec "$0" 5 c.dat 300 >&-', PROGRAM],
                               stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               env=environment(SEED), cwd=d, timeout=TIMEOUT)
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertGreater(len(read_table(os.path.join(d, "c.dat"))), 0)


class RefusedSettings(unittest.TestCase):
    def run_program(self, args, seed, d):
        return subprocess.run([PROGRAM] + [str(a) for a in args], stdin=subprocess.DEVNULL,
                              capture_output=True, env=environment(seed), cwd=d,
                              timeout=TIMEOUT)

    def test_an_unusable_seed_is_refused_before_anything_runs(self):
        for seed in ["", "abc", "12x", "-1", "4294967296", " 5", "0x10"]:
            with self.subTest(seed=seed), tempfile.TemporaryDirectory() as d:
                p = self.run_program([5, "f.dat", 5], seed, d)
                self.assertEqual(p.returncode, 1)
                self.assertEqual(p.stdout, BANNER)
                self.assertEqual(p.stderr,
                                 b'Valore di TRISOLO_SEED non valido: "' + seed.encode() +
                                 b'" (serve un intero decimale da 0 a 4294967295)\n')
                self.assertEqual(os.listdir(d), [])

    def test_the_whole_range_of_seeds_is_accepted(self):
        for seed in ["0", "4294967295", "007"]:
            with self.subTest(seed=seed), tempfile.TemporaryDirectory() as d:
                p = self.run_program([5, "f.dat", 2], seed, d)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertTrue(p.stdout.endswith(CLOSING))

    def test_settings_that_would_spoil_the_table_or_the_run_are_refused_touching_nothing(self):
        finite = b" (serve un numero finito)"
        unit = b" (serve un numero da 0 a 1)"
        cases = [
            ([5, "f.dat", 10, "nan"], b"Parametro epsilon non valido: nan" + finite),
            ([4, "f.dat", "infinity"], b"Parametro epsilon non valido: infinity" + finite),
            ([5, "f.dat", 10, 0.8, "inf"], b"Parametro alfa non valido: inf" + unit),
            ([6, "f.dat", 10, "1e39"], b"Parametro alfa non valido: 1e39" + unit),
            ([6, "f.dat", 10, "1e30"], b"Parametro alfa non valido: 1e30" + unit),
            ([6, "f.dat", 10, "2.5"], b"Parametro alfa non valido: 2.5" + unit),
            ([1, "f.dat", "-0.5"], b"Parametro alfa non valido: -0.5" + unit),
            ([1, "f.dat", "nan"], b"Parametro alfa non valido: nan" + unit),
            ([5, "f.dat", 10, 0.8, 0.3, "3"], b"Parametro delta non valido: 3" + unit),
            ([6, "f.dat", 10, 0.3, "-inf", 1], b"Parametro delta non valido: -inf" + unit),
            ([2, "f.dat", 10, 0.8, 0.3, "NaN", 1], b"Parametro delta non valido: NaN" + unit),
            ([2, "f.dat", 10, 0.8, 0.3, 0.8, 257],
             b"Parametro n_thread non valido: 257 (al massimo 256 thread)"),
            ([6, "f.dat", 10, 0.3, 0.8, 2147483647],
             b"Parametro n_thread non valido: 2147483647 (al massimo 256 thread)"),
            ([5, "", 10], b"Nome del file vuoto: serve il nome del file usato dall'AI"),
            ([1, ""], b"Nome del file vuoto: serve il nome del file usato dall'AI"),
        ]
        for args, said in cases:
            with self.subTest(args=args), tempfile.TemporaryDirectory() as d:
                table = os.path.join(d, "f.dat")
                before = record(19682, [], [], 2)  # the full board O won
                with open(table, "wb") as f:
                    f.write(before)
                p = self.run_program(args, "3", d)
                self.assertEqual(p.returncode, 1)
                self.assertEqual(p.stdout, BANNER)
                self.assertEqual(p.stderr, said + b"\n")
                with open(table, "rb") as f:
                    self.assertEqual(f.read(), before)
                self.assertEqual(os.listdir(d), ["f.dat"])

    def test_the_edges_of_the_ranges_and_the_default_are_learned_with(self):
        for args in ([5, "f.dat", 2, -1, -1, -1], [5, "f.dat", 2, 5, 0, 1], [5, "f.dat", 2, -7, 1, 0],
                     [6, "f.dat", 1, 0.3, 0.8, 256], [1, "f.dat", "0x", "1"]):
            with self.subTest(args=args), tempfile.TemporaryDirectory() as d:
                p = self.run_program(args, "3", d)
                self.assertEqual(p.returncode, 1 if args[0] == 1 else 0, p.stderr)
                self.assertEqual(p.stderr.count(b"non valido"), 0)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[2:])
