#!/usr/bin/env python3
"""End-to-end tests of what happens when memory runs out: serve, train and the program's mode 5
under an address-space limit (prlimit --as). Whatever the limit, nothing aborts: a run either
ends as usual, or says it ran out of memory in one line and ends with status 1, and what it says
it saved is a whole data file.

The limits are found on the machine itself, since what a process needs depends on its
libraries: from the least in which the program starts at all, upwards in small steps until a
run no longer runs out. One arena for malloc, so that the steps are the program's own needs
rather than the C library's reservations for each thread.

Usage: test_memory.py PATH_TO_TRISOLO PATH_TO_TRISOLO_TOOLS
"""
import http.client
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from support import SANITIZED, environment

PROGRAM = TOOLS = None
STEP = 256 * 1024
TIMEOUT = 60
SAVED = re.compile(rb"(trisolo-tools \w+: out of memory; what was learned is saved in \S+|"
                   rb"Memoria esaurita: quanto appreso \xe8 stato salvato)\n$")
OUT_OF_MEMORY = re.compile(rb"(trisolo-tools( \w+)?: (out of memory|could not save the table "
                           rb"to \S+: out of memory)|Memoria esaurita)")


def limited(limit, command, **kwargs):
    env = environment(seed="1", MALLOC_ARENA_MAX="1")
    return subprocess.run(["prlimit", "--as=%d" % limit] + command, env=env,
                          capture_output=True, timeout=TIMEOUT, **kwargs)


def lowest_start(binary):
    """The least limit, in steps, under which `binary --version` runs."""
    limit = 4 * 1024 * 1024
    while limit < 256 * 1024 * 1024:
        if limited(limit, [binary, "--version"]).returncode == 0:
            return limit
        limit += STEP
    raise AssertionError("%s never starts under a limit" % binary)


def check_file(test, path):
    p = subprocess.run([TOOLS, "check", path], capture_output=True, timeout=TIMEOUT)
    test.assertEqual(p.returncode, 0, p.stdout + p.stderr)


@unittest.skipIf(SANITIZED, "the sanitizers need their own address space")
class Sweep:
    def sweep(self, binary, run, finished, start=None, step=STEP, steps=16):
        """Runs `run(limit, folder)` at each of `steps` limits from `start` (the least under
        which `binary` starts) up; checks that each run either says it ran out of memory in one
        line, its file whole when it says it saved it, or ends as `finished` says a run ends;
        and that some run ran out of memory and saved. What a run needs does not grow evenly
        with the limit (the memory kept for the save is there, or not), so the steps go on past
        the first run that finishes."""
        if not shutil.which("prlimit"):
            self.skipTest("no prlimit on this machine")
        limit = start or lowest_start(binary)
        outcomes = []
        for _ in range(steps):
            with tempfile.TemporaryDirectory() as d:
                status, err, path = run(limit, d)
                with self.subTest(limit=limit):
                    self.assertNotIn(status, (-6, -11, 134, 139), err)  # an abort, a crash
                    if status == 1 and OUT_OF_MEMORY.search(err):
                        # The last line says why the run ended; a failed save said so before it.
                        self.assertRegex(err.splitlines()[-1], OUT_OF_MEMORY, err)
                        if SAVED.search(err):
                            check_file(self, path)
                            outcomes.append("saved")
                        else:
                            outcomes.append("refused")
                    else:
                        self.assertTrue(finished(status, err), (status, err))
                        outcomes.append("finished")
            limit += step
        self.assertIn("saved", outcomes)


class Train(Sweep, unittest.TestCase):
    def test_train_never_aborts_and_saves_what_it_learned(self):
        def run(limit, d):
            path = os.path.join(d, "t.dat")
            p = limited(limit, [TOOLS, "train", path, "--seed", "1", "--opponent", "random",
                                "--max-games", "20000"])
            return p.returncode, p.stderr, path
        self.sweep(TOOLS, run, lambda status, err: status == 3 and err == b"")


class Program(Sweep, unittest.TestCase):
    def test_mode_5_never_aborts_and_saves_what_it_learned(self):
        def run(limit, d):
            path = os.path.join(d, "m.dat")
            p = limited(limit, [PROGRAM, "5", path, "3000"])
            return p.returncode, p.stderr, path
        self.sweep(PROGRAM, run,
                   lambda status, err: status == 0 and err == b"")


class Serve(Sweep, unittest.TestCase):
    def test_serve_never_aborts_and_saves_what_it_learned(self):
        def run(limit, d):
            path = os.path.join(d, "s.dat")
            env = environment(seed="1", MALLOC_ARENA_MAX="1")
            p = subprocess.Popen(["prlimit", "--as=%d" % limit, TOOLS, "serve", path,
                                  "--port", "0", "--learn"], env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            opened = re.search(rb":(\d+)/\S*token=([0-9a-f]{64})", p.stdout.readline())
            if opened:
                load(int(opened.group(1)), opened.group(2).decode(), p)
            if p.poll() is None:
                p.send_signal(signal.SIGINT)
            status = p.wait(TIMEOUT)
            err = p.stderr.read()
            p.stdout.close()
            p.stderr.close()
            return status, err, path, bool(opened)

        def opens(limit):
            with tempfile.TemporaryDirectory() as d:
                return run(limit, d)[3]

        def stopped(status, err):
            # Stopped by the test, or refused a thread for the training run (no memory for its
            # stack), which is no failure of serve's.
            return status == 130 and err.startswith(b"trisolo-tools serve: stopped")

        # serve needs its threads: from the least limit under which it opens, a window of
        # limits in which its load runs out, or not, at every kind of place.
        low, high = 4 * 1024 * 1024, 512 * 1024 * 1024
        while high - low > STEP:
            middle = (low + high) // 2
            low, high = (low, middle) if opens(middle) else (middle, high)
        self.sweep(TOOLS, lambda limit, d: run(limit, d)[:3], stopped, start=high,
                   step=1024 * 1024, steps=24)


def load(port, token, server):
    """A training run and learning games, with judgements, for a second."""
    headers = {"Authorization": "Bearer " + token, "Content-Type": "application/json"}

    def ask(method, path, body=None):
        try:
            c = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
            c.request(method, path, json.dumps(body) if body is not None else None, headers)
            c.getresponse().read()
            c.close()
        except OSError:
            pass

    ask("POST", "/api/train", {"chunk": 500, "maxGames": 5000000, "opponent": "random"})
    end = time.monotonic() + 1
    while time.monotonic() < end and server.poll() is None:
        ask("POST", "/api/games", {"opponent": "q", "learn": True})
        ask("GET", "/api/eval")


if __name__ == "__main__":
    PROGRAM, TOOLS = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:])
