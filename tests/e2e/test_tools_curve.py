#!/usr/bin/env python3
"""End-to-end tests of `trisolo-tools curve`: training logs to the CSV of the learning curve and
to its SVG chart, which rsvg-convert must draw.

Usage: test_tools_curve.py PATH_TO_trisolo-tools PATH_TO_trisolo GOLDEN_DIR
Every run has a timeout, so a program that waits or loops fails instead of hanging.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import termios
import unittest
import xml.etree.ElementTree as ET
from fractions import Fraction

from support import read_png

TOOLS = None
PROGRAM = None
GOLDEN = None
TIMEOUT = 60
SEED = "11"

LOG = "curve_mode5_seed11.log"  # TRISOLO_SEED=11 trisolo 5 r.dat 60
# The results of its 60 games, read off the log by eye: W the SARSA agent won, D a draw and
# L the random player won.
RESULTS = "LWWWLWWWWL LWWWWWDWLW WLLLDLLLDL WWWWWWLLLW LLLWWDLLWD WLLLLLWLLW".replace(" ", "")
WHOLE_LOG_ROW = b"60,0.4667,0.0833,0.4500\n"  # 28, 5 and 27 games of 60
HEADER = b"game,wins,draws,losses\n"
SVG_NS = "{http://www.w3.org/2000/svg}"


def env():
    e = dict(os.environ)
    e["TRISOLO_SEED"] = SEED
    return e


def tool(args, stdin=b"", cwd=None):
    return subprocess.run([TOOLS, "curve"] + [str(a) for a in args], input=stdin,
                          capture_output=True, timeout=TIMEOUT, env=env(), cwd=cwd)


def golden(name):
    with open(os.path.join(GOLDEN, name), "rb") as f:
        return f.read()


def four_decimals(share):
    """A fraction as 4 decimals, halves up."""
    units = int(share * 10000 + Fraction(1, 2))
    return b"%d.%04d" % (units // 10000, units % 10000)


def expected_csv(results, window):
    """The curve of a W/D/L string counted here, one window at a time."""
    window = min(window, len(results))
    rows = [HEADER]
    for end in range(window, len(results) + 1):
        games = results[end - window:end]
        rows.append(b"%d,%s,%s,%s\n" % (end, *(four_decimals(Fraction(games.count(r), window))
                                               for r in "WDL")))
    return b"".join(rows)


class RecordedLog(unittest.TestCase):
    def test_the_fixture_holds_the_results_read_off_it(self):
        log = golden(LOG)
        names = re.findall(rb"^Fine gioco\. Ha vinto: (.*)$", log, re.M)
        letters = {b"AI:Sarsa": "W", b"Parit\xe0": "D", b"RandomPlayer": "L"}
        self.assertEqual("".join(letters[n] for n in names), RESULTS)
        # The program's own count at the end of the run agrees.
        self.assertIn(b"Vittorie RandomPlayer: 27\nVittorie AI:Sarsa: 28\nParit\xe0: 5\n", log)
        self.assertEqual([RESULTS.count(r) for r in "WDL"], [28, 5, 27])

    def test_window_of_10_matches_the_expected_csv_and_a_count_made_here(self):
        expected = golden("curve_mode5_seed11_w10.csv")
        self.assertEqual(expected, expected_csv(RESULTS, 10))
        self.assertTrue(expected.startswith(HEADER + b"10,0.7000,0.0000,0.3000\n"))
        self.assertTrue(expected.endswith(b"\n60,0.3000,0.0000,0.7000\n"))
        p = tool([os.path.join(GOLDEN, LOG), "--window", 10])
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertEqual(p.stdout, expected)

    def test_file_standard_input_crlf_and_option_spellings_agree(self):
        log = golden(LOG)
        crlf = log.replace(b"\n", b"\r\n")
        with tempfile.TemporaryDirectory() as d:
            shutil.copy(os.path.join(GOLDEN, LOG), os.path.join(d, "run.log"))
            with open(os.path.join(d, "-dash.log"), "wb") as f:
                f.write(log)
            cases = [
                # args, stdin, expected output
                (["run.log"], b"", HEADER + WHOLE_LOG_ROW),  # default window 100 > 60 games
                ([], log, HEADER + WHOLE_LOG_ROW),
                (["-"], log, HEADER + WHOLE_LOG_ROW),
                ([], crlf, HEADER + WHOLE_LOG_ROW),
                (["--window", 60, "run.log"], b"", HEADER + WHOLE_LOG_ROW),
                (["--window=99999999999999999999999", "-"], log, HEADER + WHOLE_LOG_ROW),
                (["--", "-dash.log"], b"", HEADER + WHOLE_LOG_ROW),
                (["run.log", "--window", 1000, "--window", 59], b"",
                 HEADER + b"59,0.4576,0.0847,0.4576\n60,0.4746,0.0847,0.4407\n"),
                (["--window", 7, "-"], crlf, expected_csv(RESULTS, 7)),
                (["--window", "007"], log, expected_csv(RESULTS, 7)),
                (["--window", 1], log, expected_csv(RESULTS, 1)),
            ]
            for args, stdin, expected in cases:
                with self.subTest(args=args, crlf=stdin == crlf):
                    p = tool(args, stdin, cwd=d)
                    self.assertEqual((p.returncode, p.stderr), (0, b""))
                    self.assertEqual(p.stdout, expected)

    def test_bad_usage_unreadable_logs_and_failed_writes(self):
        usage = 2
        failure = 1
        cases = [
            # args, stdin, exit status, start of the message
            (["--windows", 5], b"", usage, b"curve: unknown option '--windows'"),
            (["-w", "5"], b"", usage, b"curve: unknown option '-w'"),
            (["run.log", "--window"], b"", usage, b"curve: --window needs a value"),
            (["run.log", "--svg"], b"", usage, b"curve: --svg needs a value"),
            (["run.log", "other.log"], b"", usage, b"curve: one LOG at most"),
            (["missing.log"], b"", failure, b"curve: cannot read 'missing.log': "),
            (["."], b"", failure, b"curve: cannot read '.': "),
            ([], b"", failure,
             b"curve: no game result and no check of train in the standard input"),
            (["-"], b"Inizio programma\nFine gioco.\n", failure,
             b"curve: no game result and no check of train in"),
            (["empty.log", "--svg", "out.svg"], b"", failure,
             b"curve: no game result and no check of train in 'empty.log'"),
            (["run.log", "--svg", "/dev/full"], b"", failure, b"curve: cannot write '/dev/full': "),
            (["run.log", "--svg", "no/such/dir/out.svg"], b"", failure,
             b"curve: cannot write 'no/such/dir/out.svg': "),
        ]
        for value in ["0", "-3", "1.5", "abc", "", " 5", "+5", "10x", "00"]:
            cases.append((["run.log", "--window", value], b"", usage,
                          b"curve: --window wants a whole number of at least 1, not '%s'"
                          % value.encode()))
        for args, stdin, status, message in cases:
            with self.subTest(args=args), tempfile.TemporaryDirectory() as d:
                shutil.copy(os.path.join(GOLDEN, LOG), os.path.join(d, "run.log"))
                shutil.copy(os.path.join(GOLDEN, LOG), os.path.join(d, "other.log"))
                open(os.path.join(d, "empty.log"), "wb").close()
                before = sorted(os.listdir(d))
                p = tool(args, stdin, cwd=d)
                self.assertEqual(p.returncode, status, p.stderr)
                self.assertEqual(p.stdout, b"")
                self.assertTrue(p.stderr.startswith(b"trisolo-tools " + message), p.stderr)
                self.assertTrue(p.stderr.endswith(b"\n") and p.stderr.count(b"\n") == 1, p.stderr)
                self.assertTrue(p.stderr.isascii(), p.stderr)
                self.assertEqual(sorted(os.listdir(d)), before)

    def test_a_full_standard_output_is_reported(self):
        with open("/dev/full", "wb") as full:
            p = subprocess.run([TOOLS, "curve", os.path.join(GOLDEN, LOG)], stdout=full,
                               stderr=subprocess.PIPE, timeout=TIMEOUT, env=env())
        self.assertEqual(p.returncode, 1)
        self.assertEqual(p.stderr, b"trisolo-tools curve: cannot write the standard output: "
                                   b"No space left on device\n")


def summary(text, names):
    """The counts of the lines `name: N` of a run's summary, in the order of `names`."""
    return [int(re.search(b"^" + re.escape(n) + rb": (\d+)$", text, re.M).group(1))
            for n in names]


class LiveRuns(unittest.TestCase):
    """Fresh seeded training runs, one worker or several whose lines interleave, checked
    against the counts the program prints at the end."""

    def test_whole_run_shares_match_the_programs_summary(self):
        cases = [
            # arguments, stream of the summary, names of the learner's wins, draws, losses
            ([5, "r.dat", 150], "stdout", [b"Vittorie AI:Sarsa", b"Parit\xe0",
                                           b"Vittorie RandomPlayer"]),
            ([6, "q.dat", 30, 0.3, 0.8, 3], "stderr", [b"Vittorie Q-Learning", b"Parit\xe0",
                                                        b"Vittorie MinMax"]),
            ([2, "s.dat", 20, 0.8, 0.3, 0.8, 2], "stderr", [b"Vittorie Sarsa", b"Parit\xe0",
                                                             b"Vittorie MinMax"]),
        ]
        for args, stream, names in cases:
            with self.subTest(args=args), tempfile.TemporaryDirectory() as d:
                run = subprocess.run([PROGRAM] + [str(a) for a in args], capture_output=True,
                                     timeout=TIMEOUT, env=env(), cwd=d)
                self.assertEqual(run.returncode, 0, run.stderr[-300:])
                counts = summary(getattr(run, stream), names)
                games = sum(counts)
                self.assertGreater(games, 0)
                p = tool(["--window", 100000], run.stdout)
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                row = b"%d,%s,%s,%s\n" % (games, *(four_decimals(Fraction(c, games))
                                                   for c in counts))
                self.assertEqual(p.stdout, HEADER + row)
                p = tool(["--window", 7], run.stdout)
                self.assertEqual(p.stdout.count(b"\n"), 1 + games - 6)


def colour(text):
    assert re.fullmatch(r"#[0-9a-fA-F]{6}", text), text
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def render(test, svg, d):
    """The chart drawn by rsvg-convert, as read_png gives it; a failure of `test` if it cannot."""
    converter = shutil.which("rsvg-convert")
    if converter is None:
        test.fail("rsvg-convert is missing: it is a required dependency of the tests; "
                  "run scripts/install-deps")
    png = os.path.join(d, "out.png")
    p = subprocess.run([converter, "-f", "png", "-o", png, svg], capture_output=True,
                       timeout=TIMEOUT)
    test.assertEqual(p.returncode, 0, p.stderr)
    return read_png(png)


class Chart(unittest.TestCase):
    def render(self, svg, d):
        return render(self, svg, d)

    def test_rendered_chart_shows_three_lines_in_their_places(self):
        with tempfile.TemporaryDirectory() as d:
            shutil.copy(os.path.join(GOLDEN, LOG), os.path.join(d, "run.log"))
            p = tool(["run.log", "--window", 10, "--svg", "chart.svg"], cwd=d)
            self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"", b""))
            svg = os.path.join(d, "chart.svg")
            root = ET.parse(svg).getroot()
            self.assertEqual(root.tag, SVG_NS + "svg")
            lines = root.findall(".//" + SVG_NS + "polyline")
            self.assertEqual(len(lines), 3)
            for line in lines:
                self.assertEqual(len(line.get("points").split()), 60 - 10 + 1)
            texts = [t.text for t in root.iter(SVG_NS + "text")]
            for word in ["wins", "draws", "losses"]:
                self.assertIn(word, texts)
            self.assertTrue(any("window of 10 games" in (t or "") for t in texts), texts)
            colours = [colour(line.get("stroke")) for line in lines]  # wins, draws, losses
            self.assertEqual(len(set(colours)), 3)

            width, height, rows = self.render(svg, d)
            self.assertEqual((width, height), (800, 450))
            self.assertEqual(rows[0][0], (255, 255, 255, 255))  # an opaque white background
            found = [[] for _ in colours]
            for y, row in enumerate(rows):
                for x, pixel in enumerate(row):
                    for k, c in enumerate(colours):
                        if pixel[3] == 255 and all(abs(a - b) <= 24 for a, b in zip(pixel, c)):
                            found[k].append((x, y))
            # The legend alone has well under a hundred pixels of each colour.
            for k, pixels in enumerate(found):
                self.assertGreater(len(pixels), 400, (colours[k], len(pixels)))
            # Over the run the agent won most and drew least; the legend sits on the right.
            heights = [sum(y for x, y in pixels if x < width * 3 // 4) /
                       sum(1 for x, y in pixels if x < width * 3 // 4) for pixels in found]
            wins, draws, losses = heights
            self.assertLess(wins, losses)
            self.assertLess(losses, draws)

    def test_chart_on_standard_output_is_the_same_document(self):
        with tempfile.TemporaryDirectory() as d:
            p = tool(["--window", 10, "--svg", "chart.svg", "-"], golden(LOG), cwd=d)
            self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"", b""))
            with open(os.path.join(d, "chart.svg"), "rb") as f:
                in_file = f.read()
            p = tool(["--window", 10, "--svg", "-"], golden(LOG), cwd=d)
            self.assertEqual((p.returncode, p.stderr), (0, b""))
            self.assertEqual(p.stdout, in_file)
            self.assertEqual(os.listdir(d), ["chart.svg"])


CHECK = re.compile(rb"^games (\d+)  worst first (\w+), second (\w+)  reached (\d+)  "
                   rb"not optimal (\d+)\n  vs random, exact % W/D/L: first (\S+), second (\S+)$",
                   re.M)
CHECKS_HEADER = (b"games,reached,not_optimal,worst_first,worst_second,wins_first,draws_first,"
                 b"losses_first,wins_second,draws_second,losses_second\n")


def checks_csv(log):
    """The CSV of the checks of a train log, from the log's text read here."""
    rows = [CHECKS_HEADER]
    for games, first, second, reached, wrong, *seats in CHECK.findall(log):
        shares = [four_decimals(Fraction(s.decode()) / 100) for seat in seats
                  for s in seat.split(b"/")]
        rows.append(b",".join([games, reached, wrong, first, second] + shares) + b"\n")
    return b"".join(rows)


class TrainLog(unittest.TestCase):
    """The checks of a run of `trisolo-tools train`, charted."""

    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory() as d:
            p = subprocess.run([TOOLS, "train", "t.dat", "--seed", "7", "--chunk", "1000"],
                               capture_output=True, timeout=TIMEOUT, env=env(), cwd=d)
        assert p.returncode == 0, p.stderr
        cls.log = p.stdout

    def test_the_checks_come_out_as_csv_whatever_the_window(self):
        expected = checks_csv(self.log)
        rows = expected.splitlines()
        self.assertGreater(len(rows), 3)
        self.assertTrue(rows[1].startswith(b"0,"), rows[1])
        self.assertRegex(rows[-1], rb",draw,draw,[\d.,]+,0\.0000$", "it ends certified")
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "train.log"), "wb") as f:
                f.write(self.log)
            for args, stdin in [(["train.log"], b""), ([], self.log),
                                (["train.log", "--window", 3], b"")]:
                with self.subTest(args=args):
                    p = tool(args, stdin, cwd=d)
                    self.assertEqual((p.returncode, p.stderr), (0, b""))
                    self.assertEqual(p.stdout, expected)

    def test_the_chart_has_a_point_per_check_on_each_line(self):
        checks = CHECK.findall(self.log)
        with tempfile.TemporaryDirectory() as d:
            p = tool(["--svg", "checks.svg"], self.log, cwd=d)
            self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"", b""))
            root = ET.parse(os.path.join(d, "checks.svg")).getroot()
            lines = root.findall(".//" + SVG_NS + "polyline")
            self.assertEqual(len(lines), 5)
            for line in lines:
                xs = [float(point.split(",")[0]) for point in line.get("points").split()]
                self.assertEqual(len(xs), len(checks))
                self.assertEqual(xs, sorted(xs))
            # Below, the positions not minimax-optimal: the highest count is drawn highest.
            counts = [int(c[4]) for c in checks]
            ys = [float(point.split(",")[1]) for point in lines[-1].get("points").split()]
            self.assertEqual(ys.index(min(ys)), counts.index(max(counts)))
            texts = [t.text for t in root.iter(SVG_NS + "text")]
            self.assertIn("certified", texts)
            width, height, _ = render(self, os.path.join(d, "checks.svg"), d)
            self.assertEqual((width, height), (800, 450))

    def test_a_terminal_on_standard_input_is_told_what_is_read(self):
        master, slave = os.openpty()
        attributes = termios.tcgetattr(slave)
        attributes[3] &= ~termios.ECHO
        termios.tcsetattr(slave, termios.TCSANOW, attributes)
        proc = subprocess.Popen([TOOLS, "curve"], stdin=slave, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=env())
        os.close(slave)
        os.write(master, self.log + b"\x04")  # Ctrl-D at the start of a line ends the input
        out, err = proc.communicate(timeout=TIMEOUT)
        os.close(master)
        self.assertEqual(proc.returncode, 0, err)
        self.assertEqual(err, b"trisolo-tools curve: reading the log from standard input (end it "
                              b"with Ctrl-D)\n")
        self.assertEqual(out, checks_csv(self.log))


if __name__ == "__main__":
    TOOLS = os.path.abspath(sys.argv[1])
    PROGRAM = os.path.abspath(sys.argv[2])
    GOLDEN = os.path.abspath(sys.argv[3])
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[4:])
