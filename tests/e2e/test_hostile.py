#!/usr/bin/env python3
"""End-to-end tests of the program and its tool under hostile and careless use: values that
would poison the table, lock files that cannot serve, files changed behind a run's back,
readers that stall, limits and full disks, names that are empty or hold a newline.

Usage: test_hostile.py PATH_TO_TRISOLO PATH_TO_TRISOLO_TOOLS [TEST_CLASS ...]
Every run has a timeout, so a program that blocks fails instead of hanging.
"""
import fcntl
import os
import re
import resource
import select
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest

from support import (BANNER, CLOSING, ENDED, EXAMPLE, FOREVER, IS_ROOT, PROMPT, SANITIZED, SAVED,
                     TIMEOUT, UserFolder, busy_line, environment, read_bytes, read_table, record,
                     run, write_bytes)

PROGRAM = TOOLS = None
GOOD = record(0, list(range(9)), [0.0] * 9, -1)  # the empty board's record, 57 bytes


def program(args, stdin=b"", cwd=None, **kwargs):
    return run(PROGRAM, args, stdin, cwd, **kwargs)


def tools(args, stdin=b"", cwd=None, **kwargs):
    return run(TOOLS, args, stdin, cwd, **kwargs)


def start(args, cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, **kwargs):
    return subprocess.Popen([PROGRAM] + [str(a) for a in args], stdin=stdin, stdout=stdout,
                            stderr=subprocess.PIPE, cwd=cwd, env=environment("7"), **kwargs)


def read_until(stream, marker):
    """What `stream` gives until `marker` has appeared."""
    got = b""
    deadline = time.monotonic() + TIMEOUT
    while marker not in got:
        ready, _, _ = select.select([stream], [], [], max(0, deadline - time.monotonic()))
        if not ready:
            raise AssertionError("no %r before the timeout: %r" % (marker, got[-200:]))
        chunk = os.read(stream.fileno(), 65536)
        if not chunk:
            raise AssertionError("ended before %r: %r" % (marker, got[-200:]))
        got += chunk
    return got


class RefusedValues(unittest.TestCase):
    def test_the_tools_refuse_what_the_program_refuses_and_touch_nothing(self):
        cases = [
            (["train", "t.dat", "--alfa", "2.5"], b"--alfa"),
            (["train", "t.dat", "--alfa", "-0.5"], b"--alfa"),
            (["train", "t.dat", "--alfa", "1e30"], b"--alfa"),
            (["train", "t.dat", "--delta", "3"], b"--delta"),
            (["train", "t.dat", "--epsilon", "nan"], b"--epsilon"),
            (["train", "t.dat", "--epsilon", "3.5e38"], b"--epsilon"),
            (["train", "t.dat", "--alfa", "0.3x"], b"--alfa"),
            # The tools take a value as the value: -1 is out of range, not the default.
            (["train", "t.dat", "--alfa", "-1"], b"--alfa"),
            (["train", "t.dat", "--gamma", "-1"], b"--delta"),
            (["play", "t.dat", "--learn", "--alfa", "3e38"], b"--alfa"),
            (["play", "t.dat", "--learn", "--delta", "inf"], b"--delta"),
            (["play", "t.dat", "--learn", "--opponent", "sarsa", "--epsilon", "-inf"],
             b"--epsilon"),
            (["train", ""], b"FILE"),
            (["play", "", "--learn"], b"FILE"),
        ]
        for args, option in cases:
            with self.subTest(args=args), tempfile.TemporaryDirectory() as d:
                write_bytes(os.path.join(d, "t.dat"), EXAMPLE)
                p = tools(args, b"", d)
                self.assertEqual(p.returncode, 2, p.stderr)
                self.assertEqual(p.stdout, b"")
                self.assertEqual(p.stderr.count(b"\n"), 1, p.stderr)
                self.assertIn(option, p.stderr)
                self.assertEqual(os.listdir(d), ["t.dat"])
                self.assertEqual(read_bytes(os.path.join(d, "t.dat")), EXAMPLE)

    def test_the_edges_of_the_ranges_are_taken(self):
        for args in (["train", "t.dat", "--alfa", "1", "--delta", "0", "--max-games", "10"],
                     ["train", "t.dat", "--alfa", "0", "--epsilon", "3.4e38", "--max-games", "10"],
                     ["train", "t.dat", "--epsilon", "-1", "--max-games", "10"]):
            with self.subTest(args=args), tempfile.TemporaryDirectory() as d:
                p = tools(args, b"", d)
                self.assertIn(p.returncode, (0, 3), p.stderr)


class LockFiles(unittest.TestCase):
    """A lock file that cannot serve stops the run, as root and as an ordinary user alike;
    only a folder where none can exist lets the run go on without one."""

    def check(self, as_user, prepare, refused):
        with UserFolder(PROGRAM) as f:
            data = os.path.join(f.dir, "t.dat")
            write_bytes(data, EXAMPLE)
            if IS_ROOT:
                os.chown(data, 65534, 65534)  # the ordinary user's table
            lock = data + ".lock"
            prepare(lock, f.dir)
            before = os.lstat(lock) if os.path.lexists(lock) else None
            p = subprocess.run(f.command(0, as_user) + ["5", "t.dat", "2"], cwd=f.dir,
                               capture_output=True, timeout=TIMEOUT, env=environment("7"))
            if refused is None:
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertTrue(p.stdout.endswith(CLOSING))
            else:
                self.assertEqual(p.returncode, 1)
                self.assertEqual(p.stdout, BANNER)
                self.assertRegex(p.stderr, rb"^Il file di blocco t\.dat\.lock " + refused +
                                 rb": il file t\.dat non viene usato; se nessun'altra esecuzione "
                                 rb"del programma lo usa, t\.dat\.lock si pu\xf2 rimuovere\n$")
                self.assertEqual(read_bytes(data), EXAMPLE)
            if before is not None:
                after = os.lstat(lock)
                # A lock file the run did not create is never changed.
                self.assertEqual((after.st_mode, after.st_uid, after.st_gid),
                                 (before.st_mode, before.st_uid, before.st_gid))

    def test_lock_files_that_cannot_serve(self):
        def owned(uid, mode):
            def make(lock, _):
                write_bytes(lock, b"")
                os.chmod(lock, mode)
                if IS_ROOT:
                    os.chown(lock, uid, uid)
            return make

        def a_socket(lock, _):
            s = socket.socket(socket.AF_UNIX)
            s.bind(lock)
            s.close()

        def hard_link(lock, folder):
            other = os.path.join(folder, "secret")
            write_bytes(other, b"root's own")
            os.chmod(other, 0o644)  # readable, so that its links are what refuses it
            os.link(other, lock)

        users = [False, True] if IS_ROOT else [False]
        for as_user in users:
            cases = [
                ("a socket", a_socket, rb"non \xe8 un file regolare"),
                ("a hard link", hard_link, rb"ha 2 collegamenti invece di uno"),
                ("a folder", lambda lock, _: os.mkdir(lock), rb"non \xe8 un file regolare"),
            ]
            if IS_ROOT:
                cases += [
                    ("a stranger's", owned(12345, 0o644),
                     rb"appartiene a un altro utente \(uid 12345\)"),
                    # Root reads anything; the ordinary user cannot open it.
                    ("root's, mode 000", owned(0, 0o000),
                     rb"non si pu\xf2 aprire \(Permission denied\)" if as_user else None),
                    # Readable, so that it cannot lock the user out for good.
                    ("root's, readable", owned(0, 0o644), None),
                    ("the data file owner's", owned(65534, 0o600), None),
                ]
            for what, prepare, refused in cases:
                with self.subTest(what=what, as_user=as_user):
                    self.check(as_user, prepare, refused)

    def test_a_lock_file_the_run_creates_gets_the_owner_and_the_read_bits_of_the_table(self):
        with tempfile.TemporaryDirectory() as d:
            data = os.path.join(d, "t.dat")
            write_bytes(data, EXAMPLE)
            os.chmod(data, 0o640)
            if IS_ROOT:
                os.chown(data, 12345, 12346)
            self.assertEqual(program([5, "t.dat", 1], cwd=d).returncode, 0)
            st = os.stat(data + ".lock")
            self.assertEqual(stat.S_IMODE(st.st_mode), 0o640)
            if IS_ROOT:
                self.assertEqual((st.st_uid, st.st_gid), (12345, 12346))

    def test_two_names_of_one_file_are_one_run_at_a_time(self):
        with tempfile.TemporaryDirectory() as d:
            os.mkdir(os.path.join(d, "a"))
            write_bytes(os.path.join(d, "a", "t.dat"), EXAMPLE)
            os.link(os.path.join(d, "a", "t.dat"), os.path.join(d, "u.dat"))
            first = start([1, "a/t.dat"], d)
            try:
                read_until(first.stdout, PROMPT)
                second = program([5, "u.dat", 3], cwd=d)
                self.assertEqual(second.returncode, 1)
                self.assertEqual(second.stdout, BANNER)
                self.assertEqual(second.stderr, busy_line("u.dat"))
            finally:
                first.communicate(b"", timeout=TIMEOUT)
            self.assertEqual(read_bytes(os.path.join(d, "u.dat")), EXAMPLE)


class ChangedFiles(unittest.TestCase):
    def test_a_file_replaced_during_a_run_is_kept_as_changed(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "t.dat")
            write_bytes(path, EXAMPLE)
            backup = record(6561, list(range(8)), [1.0] * 8, -1)
            first = start([1, "t.dat"], d)
            read_until(first.stdout, PROMPT)
            write_bytes(os.path.join(d, "backup"), backup)
            os.replace(os.path.join(d, "backup"), path)  # a backup put back meanwhile
            out, err = first.communicate(b"", timeout=TIMEOUT)
            self.assertEqual(first.returncode, 1)  # the input ended at the prompt
            self.assertEqual(read_bytes(path + ".changed"), backup)
            self.assertIn(b"Il file t.dat \xe8 stato cambiato da altri durante l'esecuzione: la "
                          b"sua versione \xe8 conservata come t.dat.changed\n", err)
            self.assertIn(15784, read_table(path))  # the run's own table

    def test_a_damaged_file_replaced_at_the_prompt_is_kept_with_its_own_bytes(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "t.dat")
            damaged = EXAMPLE + EXAMPLE[:9]
            write_bytes(path, damaged)
            first = start([1, "t.dat"], d)
            said = read_until(first.stdout, PROMPT)
            self.assertIn(b"danneggiato al byte 17", said)
            backup = record(6561, list(range(8)), [1.0] * 8, -1)
            write_bytes(os.path.join(d, "backup"), backup)
            os.replace(os.path.join(d, "backup"), path)
            out, _ = first.communicate(b"", timeout=TIMEOUT)
            self.assertEqual(read_bytes(path + ".damaged"), damaged)
            self.assertEqual(read_bytes(path + ".changed"), backup)
            self.assertIn(b"Il file danneggiato t.dat \xe8 conservato come t.dat.damaged\n", out)

    def test_a_sparse_damaged_file_is_kept_without_filling_its_holes(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "t.dat")
            with open(path, "wb") as f:
                f.write(EXAMPLE)
                f.truncate(1 << 30)  # a gibibyte of zeros after the first record
            first = start([1, "t.dat"], d)
            read_until(first.stdout, PROMPT)
            os.rename(path, os.path.join(d, "moved"))  # the loaded file loses its name
            first.communicate(b"", timeout=TIMEOUT)
            kept = os.stat(path + ".damaged")
            self.assertEqual(kept.st_size, 1 << 30)
            self.assertLess(kept.st_blocks * 512, 1 << 20)

    def test_a_learning_session_that_saves_ten_times_keeps_no_copy(self):
        with tempfile.TemporaryDirectory() as d:
            proc = subprocess.Popen([TOOLS, "play", "t.dat", "--learn", "--first", "me"],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, cwd=d, env=environment("7"))
            games, seen = 0, b""
            while games < 10:
                said = b""
                while not said.endswith((b"Your move: ", b"[Y/n] ")):
                    said += read_until(proc.stdout, b" ")
                seen += said
                if said.endswith(b"Your move: "):
                    free = re.findall(rb"Free cells: ([\d ]+)\n", said)[-1].split()
                    proc.stdin.write(free[0] + b"\n")
                else:
                    games += 1
                    proc.stdin.write(b"y\n" if games < 10 else b"n\n")
                proc.stdin.flush()
            out, err = proc.communicate(timeout=TIMEOUT)
            self.assertEqual(proc.returncode, 0, err)
            self.assertEqual((seen + out).count(b"Saved what the agent learned"), 10)
            self.assertEqual(sorted(os.listdir(d)), ["t.dat", "t.dat.lock"])


class Interruptions(unittest.TestCase):
    def test_a_stalled_reader_does_not_hold_the_save_and_the_pipe_stays_as_it_was(self):
        for args in ([5, "t.dat", FOREVER], [6, "t.dat", FOREVER, 0.3, 0.8, 4]):
            with self.subTest(mode=args[0]), tempfile.TemporaryDirectory() as d:
                reader, writer = os.pipe()
                proc = start(args, d, stdin=subprocess.DEVNULL, stdout=writer)
                # The pipe fills and the run waits on it.
                deadline = time.monotonic() + TIMEOUT
                while not os.path.exists(os.path.join(d, "t.dat.lock")) or \
                        len(select.select([], [writer], [], 0)[1]) == 1:
                    self.assertLess(time.monotonic(), deadline)
                    time.sleep(0.05)
                time.sleep(0.3)
                proc.send_signal(signal.SIGTERM)
                _, err = proc.communicate(timeout=10)
                self.assertEqual(proc.returncode, 143, err)
                self.assertTrue(err.endswith(SAVED), err[-300:])
                self.assertTrue(read_table(os.path.join(d, "t.dat")))
                # Another writer of the same pipe: still blocking, and still heard.
                self.assertFalse(fcntl.fcntl(writer, fcntl.F_GETFL) & os.O_NONBLOCK)
                while select.select([reader], [], [], 0)[0]:
                    os.read(reader, 1 << 16)
                os.write(writer, b"still here\n")
                self.assertEqual(os.read(reader, 100), b"still here\n")
                os.close(reader)
                os.close(writer)


def limited(kind, value):
    return lambda: resource.setrlimit(kind, (value, value))


class Limits(unittest.TestCase):
    def test_the_file_size_limit_fails_the_save_or_the_log_and_says_so(self):
        with tempfile.TemporaryDirectory() as d:
            # The table outgrows 4 KiB; the log goes nowhere.
            p = program([5, "t.dat", 300], cwd=d, stdout=subprocess.DEVNULL,
                        stderr=subprocess.PIPE, preexec_fn=limited(resource.RLIMIT_FSIZE, 4096))
            self.assertEqual(p.returncode, 1)
            self.assertEqual(p.stderr, b"Errore nel salvataggio del file t.dat: scrittura non "
                                       b"riuscita (File too large); il file precedente resta "
                                       b"com'era\n")
            self.assertEqual(sorted(os.listdir(d)), ["t.dat.lock"])  # no temporary file left
        with tempfile.TemporaryDirectory() as d, open(os.path.join(d, "log"), "wb") as log:
            p = program([5, "t.dat", FOREVER], cwd=d, stdout=log, stderr=subprocess.PIPE,
                        preexec_fn=limited(resource.RLIMIT_FSIZE, 1 << 20))
            self.assertEqual(p.returncode, 1)
            self.assertEqual(p.stderr, b"Errore di scrittura sullo standard output (File too "
                                       b"large): quanto appreso \xe8 stato salvato\n")
            self.assertEqual(os.path.getsize(os.path.join(d, "log")), 1 << 20)
            self.assertTrue(read_table(os.path.join(d, "t.dat")))

    @unittest.skipIf(SANITIZED, "the sanitizers need their own address space")
    def test_memory_that_runs_out_stops_the_run_which_still_saves(self):
        with tempfile.TemporaryDirectory() as d:
            proc = start([5, "t.dat", FOREVER], d, stdin=subprocess.DEVNULL)
            # Its first games: the first buffer of its lines waits in the pipe, and the table
            # has far to grow, since a run that needs no more memory never runs out of it.
            os.read(proc.stdout.fileno(), 1)
            with open("/proc/%d/status" % proc.pid) as f:
                size = [int(l.split()[1]) for l in f if l.startswith("VmSize:")][0] * 1024
            # No more address space than it has now: the growing table soon finds none.
            resource.prlimit(proc.pid, resource.RLIMIT_AS, (size, size))
            _, err = proc.communicate(timeout=TIMEOUT)
            self.assertEqual(proc.returncode, 1)
            self.assertEqual(err, b"Memoria esaurita: quanto appreso \xe8 stato salvato\n")
            self.assertTrue(read_table(os.path.join(d, "t.dat")))

    @unittest.skipIf(SANITIZED, "the sanitizers start threads of their own")
    def test_a_run_where_no_worker_can_start_plays_nothing_and_fails(self):
        with tempfile.TemporaryDirectory() as d:
            write_bytes(os.path.join(d, "t.dat"), EXAMPLE)
            # Every worker asks for a terabyte of stack, which the system refuses.
            p = program([6, "t.dat", 5, 0.3, 0.8, 3], cwd=d,
                        preexec_fn=limited(resource.RLIMIT_STACK, 1 << 40))
            self.assertEqual(p.returncode, 1)
            self.assertRegex(p.stderr, rb"^Impossibile creare il thread #0 \(.*\): nessuna "
                                       rb"partita giocata, il file resta com'era\n$")
            self.assertNotIn(CLOSING, p.stdout)
            self.assertEqual(read_bytes(os.path.join(d, "t.dat")), EXAMPLE)

    @unittest.skipIf(SANITIZED, "the sanitizers need their own address space")
    def test_input_without_whitespace_keeps_the_memory_bounded(self):
        with tempfile.TemporaryDirectory() as d:
            # 200 MB of one endless word, under a 256 MB address space.
            p = program([3], b"7" * (200 << 20), d,
                        preexec_fn=limited(resource.RLIMIT_AS, 256 << 20))
            self.assertEqual(p.returncode, 1, p.stderr[-200:])
            self.assertTrue(p.stdout.endswith(ENDED), p.stdout[-200:])


class FailingOutput(unittest.TestCase):
    COMMANDS = [
        ("trisolo 5", lambda: [PROGRAM, "5", "t.dat", "20"]),
        ("trisolo --version", lambda: [PROGRAM, "--version"]),
        ("trisolo --help", lambda: [PROGRAM, "--help"]),
        ("show", lambda: [TOOLS, "show", "t.dat"]),
        ("export", lambda: [TOOLS, "export", "t.dat"]),
        ("check", lambda: [TOOLS, "check", "t.dat"]),
        ("eval", lambda: [TOOLS, "eval", "t.dat", "10"]),
        ("eval --blunders", lambda: [TOOLS, "eval", "t.dat", "--blunders"]),
        ("curve", lambda: [TOOLS, "curve", "log"]),
        ("train", lambda: [TOOLS, "train", "t.dat", "--max-games", "10"]),
        ("play", lambda: [TOOLS, "play", "t.dat"]),
        ("tools --version", lambda: [TOOLS, "--version"]),
        ("tools help", lambda: [TOOLS, "help"]),
    ]

    def prepare(self, d):
        write_bytes(os.path.join(d, "t.dat"), GOOD + EXAMPLE)
        log = b"".join(b"Fine gioco. Ha vinto: AI:Sarsa\n" for _ in range(50))
        write_bytes(os.path.join(d, "log"), log)

    def check(self, d, out_path, small):
        for name, command in self.COMMANDS:
            with self.subTest(command=name, out=out_path):
                fill_path = os.path.join(os.path.dirname(out_path), "fill")
                if small and os.path.exists(fill_path):
                    os.remove(fill_path)
                with open(out_path, "wb") as out:
                    if small:
                        # Fill the small file system up to its last bytes.
                        with open(fill_path, "wb", buffering=0) as fill:
                            try:
                                while True:
                                    fill.write(b"\0" * 4096)
                            except OSError:
                                pass
                    p = subprocess.run(command(), stdin=subprocess.DEVNULL, stdout=out,
                                       stderr=subprocess.PIPE, cwd=d, timeout=TIMEOUT,
                                       env=environment("7"))
                self.assertEqual(p.returncode, 1, p.stderr)
                self.assertEqual(p.stderr.count(b"\n"), 1, p.stderr)
                self.assertRegex(p.stderr, rb"(standard output|sullo standard output).*"
                                           rb"(No space left on device)")

    def test_a_full_device(self):
        with tempfile.TemporaryDirectory() as d:
            self.prepare(d)
            self.check(d, "/dev/full", small=False)

    @unittest.skipUnless(IS_ROOT, "mounting a small file system needs root")
    def test_a_full_file_system(self):
        with tempfile.TemporaryDirectory() as d:
            mount = os.path.join(d, "small")
            os.mkdir(mount)
            if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", mount],
                              capture_output=True).returncode != 0:
                self.skipTest("tmpfs cannot be mounted here")
            try:
                self.prepare(d)
                self.check(d, os.path.join(mount, "out"), small=True)
            finally:
                subprocess.run(["umount", mount], capture_output=True)


class Names(unittest.TestCase):
    def test_a_name_with_a_newline_stays_one_line_in_every_message(self):
        with tempfile.TemporaryDirectory() as d:
            p = program([5, "a\nb.dat", 2], cwd=d)
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertIn(b"Errore nell'apertura in lettura del file a\\nb.dat\n", p.stdout)
            self.assertIn(b"AiPlayer::saveData(a\\nb.dat)\n", p.stdout)
            self.assertTrue(read_table(os.path.join(d, "a\nb.dat")))
            # The terminal's controls are escaped too.
            p = program([5, "x\x1b[2Jy.dat", 1], cwd=d)
            self.assertIn(b"AiPlayer::saveData(x\\x1b[2Jy.dat)\n", p.stdout)
            p = tools(["check", "a\nb\tc.dat"], cwd=d)
            self.assertEqual(p.returncode, 1)
            self.assertEqual(p.stderr.count(b"\n"), 1, p.stderr)
            self.assertIn(b"a\\nb\\tc.dat", p.stderr)

    @unittest.skipUnless(IS_ROOT, "a link of another user needs a second user")
    def test_a_link_of_another_user_on_the_way_is_not_followed(self):
        with tempfile.TemporaryDirectory() as d:
            os.chmod(d, 0o755)
            os.mkdir(os.path.join(d, "elsewhere"))
            target = os.path.join(d, "elsewhere", "t.dat")
            write_bytes(target, EXAMPLE)
            link = os.path.join(d, "shared")
            os.symlink("elsewhere", link)
            os.lchown(link, 65534, 65534)  # a folder link owned by another user
            refused = b"Il file shared/t.dat passa per il collegamento simbolico shared di un altro "
            # A person's game reads and saves nothing through it; a training run does not start.
            p = program([1, "shared/t.dat"], cwd=d)
            self.assertEqual(p.returncode, 1)
            self.assertIn(refused + b"utente: non viene seguito\n", p.stdout)
            p = program([5, "shared/t.dat", 2], cwd=d)
            self.assertEqual((p.returncode, p.stdout), (1, BANNER))
            self.assertEqual(p.stderr, refused + b"utente: non si potrebbe salvare quanto appreso, "
                                       b"nessuna partita giocata\n")
            self.assertEqual(read_bytes(target), EXAMPLE)
            self.assertEqual(sorted(os.listdir(os.path.join(d, "elsewhere"))), ["t.dat"])


class NewFiles(unittest.TestCase):
    def test_a_new_table_is_as_readable_as_the_umask_lets_it_be(self):
        for mask, mode in [(0o022, 0o644), (0o002, 0o664), (0o077, 0o600)]:
            with self.subTest(umask=oct(mask)), tempfile.TemporaryDirectory() as d:
                p = program([5, "t.dat", 1], cwd=d, preexec_fn=lambda: os.umask(mask))
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(stat.S_IMODE(os.stat(os.path.join(d, "t.dat")).st_mode), mode)

    @unittest.skipUnless(shutil.which("strace"), "strace is not installed")
    @unittest.skipIf(SANITIZED, "the leak checker cannot run under a tracer")
    def test_the_temporary_file_is_the_user_s_alone_until_it_is_complete(self):
        with tempfile.TemporaryDirectory() as d:
            write_bytes(os.path.join(d, "t.dat"), EXAMPLE)
            os.chmod(os.path.join(d, "t.dat"), 0o644)
            trace = os.path.join(d, "trace")
            p = subprocess.run(["strace", "-f", "-o", trace, "-e",
                                "trace=openat,write,fsync,fchmod,rename",
                                PROGRAM, "5", "t.dat", "1"], cwd=d, capture_output=True,
                               timeout=TIMEOUT, env=environment("7"))
            self.assertEqual(p.returncode, 0, p.stderr)
            with open(trace) as f:
                calls = f.read().splitlines()
            opened = [i for i, c in enumerate(calls) if ".tmp" in c and "O_CREAT" in c]
            self.assertEqual(len(opened), 1, calls)
            self.assertRegex(calls[opened[0]], r"O_EXCL.*, 0600\) = \d+")
            fd = re.search(r"= (\d+)$", calls[opened[0]]).group(1)
            # Up to the rename: the folder's own fsync after it may reuse the number.
            renamed = next(i for i, c in enumerate(calls) if "rename(" in c)
            after = calls[opened[0] + 1:renamed + 1]
            order = [c.split("(")[0].split()[-1] for c in after
                     if re.search(r"(write|fsync|fchmod)\(%s," % fd, c) or
                     re.search(r"fsync\(%s\)" % fd, c) or "rename(" in c]
            # Written and on the disk before it gets its mode, renamed last.
            self.assertEqual(order[-3:], ["fsync", "fchmod", "rename"], order)
            self.assertIn("0644", [c for c in after if "fchmod(%s," % fd in c][0])
            self.assertEqual(stat.S_IMODE(os.stat(os.path.join(d, "t.dat")).st_mode), 0o644)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv[1])
    TOOLS = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:])
