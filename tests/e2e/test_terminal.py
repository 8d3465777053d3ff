#!/usr/bin/env python3
"""End-to-end tests of what a terminal receives: the program's accents in the codeset its
locale names (UTF-8, Latin-1, or ASCII for any other), file names as they are, files and pipes
always Latin-1, each stream judged on its own.

Usage: test_terminal.py PATH_TO_TRISOLO GOLDEN_DIR
"""
import os
import pty
import select
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAM = None
GOLDEN = None
TIMEOUT = 60


def golden(name):
    with open(os.path.join(GOLDEN, name), "rb") as f:
        return f.read()


def utf8(latin1):
    return latin1.decode("latin-1").encode("utf-8")


def ascii(latin1):
    """Italian typed without accents: the vowel and an apostrophe."""
    return (latin1.replace(b"\xe0", b"a'").replace(b"\xe8", b"e'").replace(b"\xf9", b"u'")
            .replace(b"\xf2", b"o'").replace(b"\xec", b"i'"))


def run_on_terminal(args, locale, cwd, stdout_tty=True, stderr_tty=True):
    """Runs the program with the chosen streams on a pseudo-terminal; returns what the
    terminal showed (line ends as the program wrote them) and what the other stream got."""
    master, slave = pty.openpty()
    env = dict(os.environ, LC_ALL=locale, TRISOLO_SEED="3")
    env.pop("LANG", None)
    proc = subprocess.Popen([PROGRAM] + [str(a) for a in args], stdin=subprocess.DEVNULL,
                            stdout=slave if stdout_tty else subprocess.PIPE,
                            stderr=slave if stderr_tty else subprocess.PIPE, env=env, cwd=cwd)
    os.close(slave)
    shown = b""
    deadline = time.monotonic() + TIMEOUT
    while True:
        ready, _, _ = select.select([master], [], [], max(0, deadline - time.monotonic()))
        if not ready:
            proc.kill()
            raise AssertionError("no end before the timeout: %r" % shown[-200:])
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the other end closed: the program has ended
            break
        if not chunk:
            break
        shown += chunk
    os.close(master)
    other, other_err = proc.communicate(timeout=TIMEOUT)
    piped = other if other is not None else other_err
    return proc.returncode, shown.replace(b"\r\n", b"\n"), piped


class Terminal(unittest.TestCase):
    def test_a_file_name_reaches_the_terminal_as_its_bytes(self):
        name = "citt\u00e0.dat".encode("utf-8")
        for locale in ["C.UTF-8", "C"]:
            with self.subTest(locale=locale), tempfile.TemporaryDirectory() as d:
                rc, shown, _ = run_on_terminal([5, os.fsdecode(name), 0], locale, d)
                self.assertEqual(rc, 0)
                self.assertIn(b"AiPlayer::saveData(" + name + b")\n", shown)
                self.assertIn(b"Errore nell'apertura in lettura del file " + name + b"\n", shown)

    def test_a_pipe_gets_the_latin1_bytes_whatever_the_locale(self):
        for locale in ["C.UTF-8", "C"]:
            with self.subTest(locale=locale), tempfile.TemporaryDirectory() as d:
                p = subprocess.run([PROGRAM], capture_output=True, timeout=TIMEOUT, cwd=d,
                                   env=dict(os.environ, LC_ALL=locale))
                self.assertEqual(p.stdout, golden("usage.txt"))

    def test_accents_follow_the_locale_of_a_terminal(self):
        usage = golden("usage.txt")  # the banner, then the usage text
        # A terminal in the C locale drops the Latin-1 bytes ("modalit"), so it gets ASCII; a
        # Latin-1 locale need not be installed for its name to say what the terminal shows.
        for locale, expected in [("C.UTF-8", utf8(usage)), ("C", ascii(usage)),
                                 ("POSIX", ascii(usage)), ("it_IT.ISO-8859-1", usage),
                                 ("de_DE.ISO-8859-15@euro", usage), ("ja_JP.eucJP", ascii(usage))]:
            with self.subTest(locale=locale), tempfile.TemporaryDirectory() as d:
                rc, shown, _ = run_on_terminal([], locale, d)
                self.assertEqual(rc, 1)
                self.assertEqual(shown, expected)

    def test_each_stream_is_judged_on_its_own(self):
        summary = (b"######### Riepilogo: #########\nVittorie MinMax: 0\n"
                   b"Vittorie Q-Learning: 0\nParit\xe0: 0\n##############################\n")
        cases = [
            # (standard output on the terminal, standard error on it)
            (True, False),
            (False, True),
        ]
        for out_tty, err_tty in cases:
            with self.subTest(out_tty=out_tty), tempfile.TemporaryDirectory() as d:
                rc, shown, piped = run_on_terminal([6, "t.dat", 0, 0.3, 0.8, 1], "C.UTF-8", d,
                                                   out_tty, err_tty)
                self.assertEqual(rc, 0)
                if err_tty:
                    self.assertEqual(shown, utf8(summary))
                    self.assertIn(b"Programma concluso correttamente\n", piped)
                else:
                    self.assertIn(b"Programma concluso correttamente\n", shown)
                    self.assertEqual(piped, summary)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv[1])
    GOLDEN = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:])
