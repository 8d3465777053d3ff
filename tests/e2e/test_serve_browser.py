#!/usr/bin/python3
"""The page of trisolo-tools serve in a real browser: headless Chromium driven by Selenium, as a
person uses it (clicks, keys, the values toggle, the training form), read back through the
page's hooks (the element ids listed at the top of its app.js) and checked against an
independent model of the game and against the table in the file.

Run with Debian's Python, which has the Selenium bindings:
    /usr/bin/python3 test_serve_browser.py PATH_TO_TRISOLO_TOOLS BUILD_DIR [TEST ...]
    /usr/bin/python3 test_serve_browser.py PATH_TO_TRISOLO_TOOLS --screenshot OUT.png WATCHED.png
The second form refreshes the docs' pictures of the page: the README's, and a watched run.
"""
import http.server
import os
import re
import shutil
import sys
import tempfile
import threading
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

import test_serve
from support import (cells_of, free, greedy, mark, over, perfect_table, read_bytes, read_png,
                     read_values, value, wait_in_page, winner, write_table)
from test_serve import Served, rules_line, trained_table

BUILD = None
WAIT = 60
LETTER = {"win": "W", "draw": "D", "loss": "L"}


def browser(width, height):
    options = webdriver.ChromeOptions()
    for flag in ["--headless=new", "--no-sandbox", "--disable-dev-shm-usage",
                 "--window-size=%d,%d" % (width, height), "--hide-scrollbars",
                 "--force-device-scale-factor=1"]:
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def letter(cells, cell, sign):
    v = value(mark(cells, cell, sign), 3 - sign)
    return LETTER[{1: "win", 0: "draw", -1: "loss"}[v if sign == 1 else -v]]


class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.driver = browser(1280, 1000)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.file = trained_table(self.dir.name)
        self.table = read_values(self.file)
        self.served = Served("t.dat", "--learn", cwd=self.dir.name).__enter__()
        self.driver.set_window_size(1280, 1000)
        # The printed address: its token becomes a cookie and leaves the address bar.
        self.driver.get(self.served.address)
        self.assertEqual(self.driver.current_url, "http://%s/" % self.served.host)
        self.until(lambda d: self.text("status").startswith(("Your turn", "The agent plays")))
        self.driver.get_log("browser")  # what the start said is checked by the test of it

    def tearDown(self):
        self.served.stop()
        self.served.__exit__()
        self.dir.cleanup()

    # Reading the page.
    def until(self, condition, what="the page"):
        return wait_in_page(self.driver, condition, what, lambda: {
            k: self.text(k) for k in ["status", "train-status", "error"]}, WAIT)

    def el(self, id_):
        return self.driver.find_element(By.ID, id_)

    def text(self, id_):
        return self.el(id_).text

    def cells(self):
        marks = self.driver.execute_script(
            "return [...Array(9).keys()].map(i => document.getElementById('cell-' + i)"
            ".dataset.mark)")
        return tuple({"": 0, "X": 1, "O": 2}[m] for m in marks)

    def classes(self, id_):
        return self.el(id_).get_attribute("class").split()

    def new_game(self, opponent, first):
        Select(self.el("opponent")).select_by_value(opponent)
        Select(self.el("first")).select_by_value(first)
        self.el("new-game").click()
        self.until(lambda d: "Your turn (O)" in self.text("status") and
                   self.cells().count(1) == (1 if first == "agent" else 0), "the new game")

    def assert_value(self, shown, known):
        """A learned value to its three digits; one the agent has not learned (0) as "–"."""
        if known == 0:
            self.assertEqual(shown, "–")
        else:
            self.assertAlmostEqual(float(shown), known, delta=0.006 * max(1, abs(known)))

    def console_errors(self):
        return [e for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]

    # The tests.
    def test_a_whole_game_by_clicks_and_keys_ends_with_the_result_and_the_winning_line(self):
        self.new_game("minimax", "me")
        self.assertEqual(self.cells(), (0,) * 9)
        moves = 0
        taken = None
        while not over(self.cells()):
            before = self.cells()
            self.assertIn("Your turn (O)", self.text("status"))
            if taken is not None:
                # A taken cell is refused with the same words by its digit as by a click, and
                # the board stays as it is.
                if moves == 1:
                    self.driver.find_element(By.TAG_NAME, "body").send_keys(str(taken))
                else:
                    self.el("cell-%d" % taken).click()
                self.until(lambda d: self.el("move-note").is_displayed(), "the refusal")
                self.assertEqual(self.text("move-note"),
                                 "Cell %d is taken: pick a free cell." % taken)
                self.assertEqual(self.cells(), before)
            cell = free(before)[0]
            if moves == 0:
                # The digits play a cell too.
                self.driver.find_element(By.TAG_NAME, "body").send_keys(str(cell))
            else:
                self.el("cell-%d" % cell).click()
            moves += 1
            self.until(lambda d: self.cells() != before and
                       (over(self.cells()) or self.cells().count(1) == self.cells().count(2)),
                       "the agent's answer")
            after = self.cells()
            self.assertEqual(after[cell], 2)
            self.assertFalse(self.el("move-note").is_displayed())
            taken = cell
            added = [i for i in range(9) if before[i] != after[i] and i != cell]
            if not over(mark(before, cell, 2)):
                self.assertEqual(len(added), 1)
                self.assertEqual(after[added[0]], 1)
                self.assertIn("The agent plays %d" % added[0], self.text("status"))
                # The minimax player keeps the value of the position.
                played = mark(before, cell, 2)
                self.assertEqual(value(after, 2), value(played, 1))
        final = self.cells()
        self.assertEqual(winner(final), 1)  # "first free cell" loses to perfect play
        self.until(lambda d: self.el("play-again").is_displayed(), "play again")
        self.assertIn("You lose.", self.text("status"))
        line = [i for i in range(9) if "win" in self.classes("cell-%d" % i)]
        self.assertEqual(line, rules_line(final))
        self.assertEqual(len(self.el("board-line").find_elements(By.TAG_NAME, "line")), 1)
        self.assertEqual(self.text("score"), "You 0 · Agent 1 · Draws 0")
        self.el("play-again").click()
        self.until(lambda d: self.cells().count(2) == 0 and not self.el("play-again").is_displayed())
        self.assertEqual(self.console_errors(), [])

    def test_values_show_the_table_and_the_exact_outcomes(self):
        self.new_game("q", "agent")
        self.assertFalse(self.driver.find_elements(By.CSS_SELECTOR, ".cell .badge, .cell .value"))
        self.el("values").click()
        self.until(lambda d: self.el("agent-view").is_displayed(), "the agent's view")
        now = self.cells()
        # The person's turn: the exact outcome of each free cell, for O; no values of X's.
        for cell in free(now):
            badge = self.driver.find_element(By.CSS_SELECTOR, "#cell-%d .badge" % cell)
            self.assertEqual(badge.text, letter(now, cell, 2), cell)
        self.assertFalse(self.driver.find_elements(By.CSS_SELECTOR, ".cell .value"))
        # The agent's decision: the board it moved on, with the table's values.
        agent_move = now.index(1)
        seen = (0,) * 9
        known = self.table.get(seen) or {c: 0.0 for c in free(seen)}
        minis = self.driver.find_elements(By.CSS_SELECTOR, "#agent-board .mini-cell")
        self.assertEqual(len(minis), 9)
        for cell in free(seen):
            self.assert_value(minis[cell].find_element(By.CLASS_NAME, "value").text, known[cell])
            self.assertEqual(minis[cell].find_element(By.CLASS_NAME, "badge").text,
                             letter(seen, cell, 1))
        greedy_cells = [i for i in range(9) if "greedy" in minis[i].get_attribute("class")]
        self.assertEqual(greedy_cells, [greedy(seen, known)])
        self.assertIn("played", minis[agent_move].get_attribute("class"))
        self.el("values").click()
        self.until(lambda d: not self.el("agent-view").is_displayed())
        self.assertFalse(self.driver.find_elements(By.CSS_SELECTOR, ".cell .badge, .cell .value"))
        self.assertEqual(self.console_errors(), [])

    def test_a_blunder_shows_its_position_with_its_values(self):
        self.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#blunders button[data-board]"),
                   "the blunders")
        item = self.driver.find_elements(By.CSS_SELECTOR, "#blunders button[data-board]")[0]
        board, move = int(item.get_attribute("data-board")), int(item.get_attribute("data-move"))
        item.click()
        self.until(lambda d: self.el("position-banner").is_displayed(), "the position")
        self.assertIn("board %d" % board, self.text("position-info"))
        cells = cells_of(board)
        self.assertEqual(self.cells(), cells)
        known = self.table[cells]
        for cell in free(cells):
            self.assert_value(
                self.driver.find_element(By.CSS_SELECTOR, "#cell-%d .value" % cell).text,
                known[cell])
            self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, "#cell-%d .badge" % cell)
                             .text, letter(cells, cell, 1))
        # The blunder's move is the agent's choice there, and it loses by force.
        self.assertEqual([i for i in range(9) if "greedy" in self.classes("cell-%d" % i)], [move])
        self.assertEqual(greedy(cells, known), move)
        self.assertEqual(letter(cells, move, 1), "L")
        self.el("position-view-back").click()
        self.until(lambda d: not self.el("position-banner").is_displayed(), "the game again")
        self.assertEqual(self.console_errors(), [])

    def test_the_table_panel_puts_the_wins_beside_the_best_and_lists_what_gives_them_away(self):
        self.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#away button[data-board]"),
                   "the positions giving wins away")
        items = self.driver.find_elements(By.CSS_SELECTOR, "#away button[data-board]")
        self.assertEqual(self.text("away-count"), str(len(items)))
        self.assertEqual(self.text("away-list-count"), "(%d)" % len(items))
        counts = []
        for seat, best in [("first", "99.48"), ("second", "91.64")]:
            said = self.text("shares-%s-best" % seat)
            m = re.fullmatch(r"[\d.]+ % wins, best unbeatable " + re.escape(best) +
                             r" %: (\d+) positions? gives? wins away", said)
            self.assertTrue(m, said)
            counts.append(int(m.group(1)))
        self.assertEqual(sum(counts), len(items))
        item = items[0]
        board, move = int(item.get_attribute("data-board")), int(item.get_attribute("data-move"))
        self.assertIn("board %d · move %d (" % (board, move), item.text)
        item.click()
        self.until(lambda d: self.el("position-banner").is_displayed(), "the position")
        self.assertIn("gives wins away: move %d wins " % move, self.text("position-info"))
        cells = cells_of(board)
        self.assertEqual(self.cells(), cells)
        # A position the table never met plays as a record of zeros.
        self.assertEqual(greedy(cells, self.table.get(cells, {m: 0.0 for m in free(cells)})),
                         move)
        self.el("position-view-back").click()
        self.until(lambda d: not self.el("position-banner").is_displayed(), "the game again")
        self.assertEqual(self.console_errors(), [])

    def fill(self, **fields):
        """Types each setting's text; the opponent's word is its kind and, for sparring:P and
        noisy:P, its P; the pace is one of its choices, in games a second."""
        for name, text in fields.items():
            if name == "opponent":
                kind, _, p = str(text).partition(":")
                Select(self.el("train-opponent-kind")).select_by_value(kind)
                if not p:
                    continue
                name, text = "opponent-p", p
            if name == "pace":
                Select(self.el("train-pace")).select_by_value(str(text))
                continue
            box = self.el("train-" + name)
            box.clear()
            box.send_keys(str(text))

    def points(self):
        # The chart is drawn at the next frame after its events, which may come in one piece
        # with the end of the run: the frame first.
        self.driver.execute_async_script(
            "requestAnimationFrame(() => requestAnimationFrame(arguments[0]))")
        return len(self.driver.find_elements(By.CSS_SELECTOR, "#train-chart .point"))

    def chart(self):
        """What the chart draws: its lines, its key, how many markers, the labels of its games
        axis, and whether the "certified" tag meets an axis title."""
        return self.driver.execute_script("""
            const chart = document.getElementById('train-chart');
            const all = (css) => [...document.querySelectorAll(css)];
            const box = (el) => el.getBBox();
            const meet = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width &&
                                   a.y < b.y + b.height && b.y < a.y + a.height;
            const tag = chart.querySelector('.certified-mark rect');
            const base = chart.querySelector('.axis line.base').getAttribute('y1');
            return {
              lines: all('#train-chart path.series').map((p) => p.dataset.series).sort(),
              key: all('#train-key li').map((li) => li.dataset.series).sort(),
              markers: all('#train-chart .marker').length,
              games: all('#train-chart .axis text')
                  .filter((t) => +t.getAttribute('y') > +base + 8).map((t) => t.textContent),
              tagMeetsTitle: !!tag && all('#train-chart .axis-title')
                  .some((t) => meet(box(tag), box(t))),
            };""")

    def test_training_from_the_page_grows_the_chart_stops_and_certifies(self):
        fill, points = self.fill, self.points
        lines = sorted(["suboptimal", "wins-first", "wins-second", "losses-first",
                        "losses-second"])

        # A run that cannot certify first, so that it is still running when stopped: with a
        # learning rate of 0 no value moves, so the table is the same for the next run however
        # many games this one plays before the stop lands.
        Select(self.el("train-learner")).select_by_value("sarsa")
        fill(opponent="random", alfa=0, epsilon=0, chunk=1000, seed=1, pace=0,
             **{"max-games": 10000000})
        self.el("train-start").click()
        self.until(lambda d: self.text("train-status").startswith("Running (seed 1)"), "the run")
        self.until(lambda d: points() >= 100 and not d.find_elements(
            By.CSS_SELECTOR, "#train-chart .certified-mark"), "a hundred checks")
        self.el("train-stop").click()
        self.until(lambda d: self.text("train-status").startswith("Stopped after"), "the stop")
        grown = points()
        self.assertGreaterEqual(grown, 100)
        time.sleep(0.5)
        self.assertEqual(points(), grown)
        self.assertFalse(self.el("train-start").get_attribute("disabled"))
        # Many checks: lines without markers, each line with its own entry in the key.
        drawn = self.chart()
        self.assertEqual((drawn["lines"], drawn["key"], drawn["markers"]), (lines, lines, 0))
        before = read_bytes(self.file)

        # A new run starts a new chart, and this one certifies.
        Select(self.el("train-learner")).select_by_value("q")
        fill(opponent="noisy:0.45", alfa=0.2, epsilon=0.8, chunk=2000, seed=7,
             **{"max-games": 1000000})
        self.el("train-start").click()
        self.until(lambda d: self.driver.find_elements(By.CSS_SELECTOR,
                                                       "#train-chart .certified-mark"),
                   "the certified mark")
        self.until(lambda d: self.text("train-status").startswith(
            "Certified and at the best against random after"), "the end")
        self.until(lambda d: self.el("verdict").get_attribute("data-state") == "good",
                   "the new verdict")
        self.assertEqual(self.text("verdict"), "Unbeatable from both seats")
        self.assertIn("seed 7", self.text("train-status"))
        # This run's checks alone: one before every chunk of 2000 games and one at the end.
        games = int(re.search(r"at the best against random after (\d+) games",
                              self.text("train-status")).group(1))
        self.assertEqual(points(), games // 2000 + 1)
        # "saved" is said of a save that wrote the file.
        self.assertTrue(self.text("train-status").endswith(" · saved"))
        certified = read_bytes(self.file)
        self.assertNotEqual(certified, before)
        # The table panel says what eval says: each seat at the best, nothing given away.
        self.until(lambda d: self.text("away-count") == "0", "the new table panel")
        for seat, best in [("first", "99.48"), ("second", "91.64")]:
            self.assertEqual(self.text("shares-%s-best" % seat),
                             "%s %% wins, best unbeatable %s %%: 0 positions give wins away"
                             % (best, best))
        self.assertEqual(self.text("away"), "None")

        # On the certified table a run plays no game, says so, and claims no save: the file
        # keeps its bytes and its time.
        stamp = os.stat(self.file).st_mtime_ns
        self.el("train-start").click()
        self.until(lambda d: self.text("train-status").startswith(
            "Already certified and at the best against random: nothing to learn. Tick From an "
            "empty table"), "the run of no game")
        self.assertEqual((read_bytes(self.file), os.stat(self.file).st_mtime_ns),
                         (certified, stamp))
        # One check: its markers, an axis of whole games, the tag clear of the axis titles.
        self.assertEqual(points(), 1)
        drawn = self.chart()
        self.assertEqual((drawn["lines"], drawn["key"]), (lines, lines))
        self.assertGreater(drawn["markers"], 0)
        self.assertEqual(drawn["games"], ["0", "1"])
        self.assertFalse(drawn["tagMeetsTitle"])
        self.assertEqual(self.console_errors(), [])

    def test_the_training_form_starts_from_the_defaults_of_train(self):
        helped = test_serve.tools("help", "train", cwd=self.dir.name).stdout.decode()
        helped = re.sub(r"\s+", " ", helped)
        opponent = "%s:%s" % (self.el("train-opponent-kind").get_attribute("value"),
                              self.el("train-opponent-p").get_attribute("value"))
        for field, option in [("opponent", "--opponent"), ("second", "--second"),
                              ("alfa", "--alfa"), ("delta", "--delta"), ("epsilon", "--epsilon"),
                              ("chunk", "--chunk"), ("max-games", "--max-games")]:
            with self.subTest(option=option):
                default = re.search(re.escape(option) + r"[ ,].*?\(default ([^);]+)[);]",
                                    helped).group(1)
                self.assertEqual(opponent if field == "opponent" else
                                 self.el("train-" + field).get_attribute("value"), default)
        self.assertEqual(Select(self.el("train-learner")).first_selected_option
                         .get_attribute("value"), re.search(r"--learner .*?\(default (\w+)\)",
                                                            helped).group(1))

    def test_every_mistake_of_the_form_is_told_beside_its_field_at_once(self):
        """The server's words beside each field, all at once, as they are typed and at Start,
        which starts nothing; mending one leaves the others."""
        cases = [("opponent", "noisy:1.5", "opponent wants sparring:P, noisy:P, minimax or "
                                           "random, with P from 0 to 1, not 'noisy:1.5'"),
                 ("second", "", "second wants a share from 0 to 1"),
                 ("alfa", "2", "alfa wants a number from 0 to 1"),
                 ("delta", "-0.1", "delta wants a number from 0 to 1"),
                 ("epsilon", "1e39", "epsilon wants a finite number"),
                 ("chunk", "2.5", "chunk wants a whole number from 1 to 999999999"),
                 ("max-games", "1e12", "maxGames wants a whole number from 1 to 999999999"),
                 ("seed", "2-", "seed wants a whole number from 0 to 4294967295")]
        self.fill(**{field: typo for field, typo, _ in cases})

        def told():
            return {e.get_attribute("id")[len("train-"):-len("-error")]: e.text
                    for e in self.driver.find_elements(By.CSS_SELECTOR, "#train-form .field-error")
                    if e.is_displayed()}

        expected = {field: words for field, _, words in cases}
        self.until(lambda d: told() == expected, "every mistake as typed")
        self.el("train-start").click()
        self.until(lambda d: self.el("train-error").is_displayed(), "the mistakes at Start")
        for words in expected.values():
            self.assertIn(words, self.text("train-error"))
        self.assertEqual(self.text("train-status"), "No training run yet.")
        self.assertEqual(len(self.driver.find_elements(
            By.CSS_SELECTOR, "#train-form [aria-invalid='true']")), len(cases) + 1)  # kind and P
        self.fill(alfa="0.5", chunk="500")
        del expected["alfa"], expected["chunk"]
        self.until(lambda d: told() == expected, "the two mended")
        self.assertEqual(self.console_errors(), [])

    def test_a_run_from_an_empty_table_is_watched_then_the_kept_table_comes_back(self):
        before = read_bytes(self.file)
        self.el("train-from-empty").click()
        self.fill(pace=1000, seed=3)
        self.el("train-start").click()
        # The board beside the chart replays a game of each check move by move, the learner's
        # values before each of its moves.
        self.until(lambda d: self.el("replay-board").get_attribute("data-game") == "500",
                   "the first check's game")
        self.assertTrue(self.text("replay-caption").startswith(
            "Game 500, the last before the check at 500 games: the learner (X) "))
        frames = set()
        self.until(lambda d: frames.add(self.el("replay-board").get_attribute("data-frame")) or
                   len(frames) >= 3 and d.find_elements(
                       By.CSS_SELECTOR, "#replay-board .mini-cell .value"), "the moves")
        self.assertIn("kept as t.dat.before", self.text("train-before-text"))
        self.until(lambda d: self.text("train-status").startswith(
            "Certified and at the best against random after"), "the end")
        games = int(re.search(r"random after (\d+) games", self.text("train-status")).group(1))
        self.assertEqual(self.points(), games // 500 + 1)
        self.assertEqual(read_bytes(self.file + ".before"), before)
        self.until(lambda d: self.el("replay-board").get_attribute("data-game") == str(games) and
                   self.el("replay-board").get_attribute("data-done") == "true", "its last game")
        # The axes fit the data: the games to the last check, the count to just above its peak.
        fit = self.driver.execute_script("""
            const chart = document.getElementById('train-chart');
            const base = chart.querySelector('.axis line.base');
            const hits = [...chart.querySelectorAll('.point rect.hit')];
            const last = hits[hits.length - 1];
            const ys = chart.querySelector('path[data-series=suboptimal]').getAttribute('d')
                .split(/[ML]/).filter(Boolean).map((p) => +p.split(' ')[1]);
            const top = Math.min(...[...chart.querySelectorAll('.grid line')]
                .map((l) => +l.getAttribute('y1')));
            return {right: +base.getAttribute('x2'),
                    last: +last.getAttribute('x') + last.getAttribute('width') / 2,
                    peak: (Math.min(...ys) - top) / (+base.getAttribute('y1') - top)};""")
        self.assertAlmostEqual(fit["last"], fit["right"], delta=0.5)
        self.assertTrue(0 < fit["peak"] < 0.15, fit)
        # Back to the table as it was: the file holds it again, and the copy is gone.
        self.el("train-restore").click()
        self.until(lambda d: not self.el("train-before").is_displayed(), "the choice made")
        self.assertEqual(read_bytes(self.file), before)
        self.assertFalse(os.path.exists(self.file + ".before"))
        self.until(lambda d: self.text("records") == str(len(read_values(self.file))), "records")
        self.assertEqual(self.console_errors(), [])

    def test_start_is_on_the_first_screen_of_a_desktop_and_of_a_phone(self):
        for width, height in [(1280, 900), (390, 844)]:
            with self.subTest(width=width):
                self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                    "width": width, "height": height, "deviceScaleFactor": 1,
                    "mobile": width < 500})
                self.driver.get("http://%s/" % self.served.host)
                self.until(lambda d: self.text("status").startswith(("Your turn", "The agent")))
                box = self.el("train-start").rect
                self.assertGreaterEqual(box["y"], 0)
                self.assertLessEqual(box["y"] + box["height"], height, box)
                self.assertLessEqual(
                    self.driver.execute_script("return document.documentElement.scrollWidth"),
                    width)
                self.driver.save_screenshot(os.path.join(BUILD, "serve-%dx%d.png" %
                                                         (width, height)))
        self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def play_out(self):
        """Plays the first free cell until the game ends; the cells the agent said it played."""
        said = []
        while not self.el("play-again").is_displayed():
            before = self.cells()
            self.el("cell-%d" % free(before)[0]).click()
            self.until(lambda d: self.cells() != before and not self.el("board")
                       .get_attribute("aria-busy") == "true", "the answer")
            found = re.search(r"The agent plays (\d)", self.text("status"))
            if found and self.cells().count(1) > before.count(1):
                said.append(int(found.group(1)))
        return said

    def test_after_a_learning_game_the_page_shows_what_it_taught(self):
        self.el("learn").click()
        self.new_game("q", "agent")
        self.assertFalse(self.el("lessons").is_displayed())
        self.play_out()
        self.until(lambda d: self.el("lessons").is_displayed(), "the lessons")
        saved = read_values(self.file)
        rows = [[td.text for td in tr.find_elements(By.TAG_NAME, "td")]
                for tr in self.driver.find_elements(By.CSS_SELECTOR, "#lessons-rows tr")]
        self.assertEqual(len(rows), self.cells().count(1))
        for k, (picture, move, old, reward, next_, alfa, gamma, new) in enumerate(rows):
            cells = tuple({"X": 1, "O": 2, ".": 0}[c] for c in picture.replace("/", ""))
            self.assertEqual(cells.count(1), k)
            # The numbers of the program's update lines, the new value the file's.
            self.assertEqual(new, "%g" % saved[cells][int(move)])
            self.assertEqual((alfa, gamma), ("0.3", "0.8"))
            self.assertEqual(next_ == "end", k == len(rows) - 1)
            self.assertEqual(reward == "0", k < len(rows) - 1)
        self.el("play-again").click()
        self.until(lambda d: not self.el("lessons").is_displayed(), "a new game without them")
        self.assertEqual(self.console_errors(), [])

    def test_the_agents_panel_shows_the_opponent_playing_with_its_whole_caption(self):
        self.el("values").click()
        for opponent in ["minimax", "random"]:
            with self.subTest(opponent=opponent):
                # Against the random player, until a game the person's move ends (its caption
                # once lost the agent's move).
                for _ in range(30):
                    self.new_game(opponent, "me")
                    said = self.play_out()
                    if opponent == "minimax" or self.cells().count(2) > self.cells().count(1):
                        break
                self.assertTrue(opponent == "minimax" or
                                self.cells().count(2) > self.cells().count(1))
                minis = self.driver.find_elements(By.CSS_SELECTOR, "#agent-board .mini-cell")
                caption = self.text("agent-view-caption")
                # Whole at the end, whoever made the last move.
                self.assertTrue(caption.startswith("Played %d · " % said[-1]), caption)
                self.assertIn("played", minis[said[-1]].get_attribute("class"))
                free_cells = [m for m in minis if not m.find_elements(By.CLASS_NAME, "mark")]
                if opponent == "minimax":
                    best = [i for i, m in enumerate(minis) if "best" in m.get_attribute("class")]
                    self.assertIn("best " + ", ".join(map(str, best)), caption)
                    self.assertIn(said[-1], best)
                    self.assertFalse(self.driver.find_elements(
                        By.CSS_SELECTOR, "#agent-board .value"))
                    self.assertIn("exact outcome", self.text("agent-view-reads"))
                else:
                    shown = {m.find_element(By.CLASS_NAME, "value").text for m in free_cells}
                    self.assertEqual(shown, {"1/%d" % len(free_cells)})
                    self.assertIn("equally likely", self.text("agent-view-reads"))
        self.assertEqual(self.console_errors(), [])

    def test_the_badge_says_where_a_certified_version_is_kept(self):
        # A beatable table with a certified version kept beside it, as learning games leave it.
        with tempfile.TemporaryDirectory() as d:
            shutil.copy(self.file, os.path.join(d, "t.dat"))
            write_table(os.path.join(d, "t.dat.certified"), perfect_table())
            with Served("t.dat", cwd=d) as served:
                self.driver.get(served.address)
                self.until(lambda d: self.el("verdict").get_attribute("data-state") == "bad",
                           "the verdict")
                self.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#verdict .certified-copy"),
                           "the note of the certified version")
                self.assertIn("a certified version is kept as t.dat.certified",
                              self.text("verdict"))
                self.assertEqual(served.stop(), 130)
        self.assertEqual(self.console_errors(), [])

    def test_the_key_stays_on_its_port_and_in_its_tab(self):
        # Another server on another port of this host, as another account may run one: it
        # keeps every request it gets, and its page asks it for more, as a page may.
        seen = []

        class Other(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                seen.append(self.requestline + "\n" + str(self.headers))
                body = (b"<!DOCTYPE html><title>other</title><script>fetch('/probe')"
                        b".then(() => document.title = 'probed')</script>")
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        other = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Other)
        threading.Thread(target=other.serve_forever, daemon=True).start()
        try:
            page = "http://127.0.0.1:%d/" % other.server_address[1]
            self.driver.get(page)  # typed
            self.until(lambda d: d.title == "probed", "the other page")
            self.driver.get("http://%s/" % self.served.host)
            self.until(lambda d: self.text("status").startswith(("Your turn", "The agent")))
            self.driver.execute_script(
                "const a = document.createElement('a'); a.href = arguments[0]; a.id = 'away';"
                "document.body.append(a); a.click();", page + "linked")
            self.until(lambda d: d.title == "probed", "the other page from a link")
        finally:
            other.shutdown()
            other.server_close()
        self.assertGreaterEqual(len(seen), 4)
        for request in seen:
            self.assertNotIn(self.served.token, request)
        # Its own tab keeps the key through a reload; a tab opened from the printed address
        # has it too; a tab without it, or with a stale one, says what to do in words.
        self.driver.get("http://%s/" % self.served.host)
        self.driver.refresh()
        self.until(lambda d: self.text("status").startswith(("Your turn", "The agent")))
        self.assertTrue(self.el("key-note").get_attribute("hidden"))
        first = self.driver.current_window_handle
        self.driver.switch_to.new_window("tab")
        self.driver.get(self.served.address)
        self.until(lambda d: self.text("status").startswith(("Your turn", "The agent")))
        self.assertEqual(self.driver.current_url, "http://%s/" % self.served.host)
        self.driver.close()
        self.driver.switch_to.window(first)
        for key in [None, "0" * 64]:
            with self.subTest(key=key):
                self.driver.switch_to.new_window("tab")
                self.driver.get("http://%s/app.css" % self.served.host)
                if key:
                    self.driver.execute_script(
                        "sessionStorage.setItem('trisolo-token', arguments[0])", key)
                self.driver.get("http://%s/" % self.served.host)
                self.until(lambda d: self.el("key-note").is_displayed(), "the key's note")
                self.assertIn("Open the address serve printed", self.text("key-note"))
                self.driver.close()
                self.driver.switch_to.window(first)
        self.driver.get_log("browser")  # the refused requests are the browser's to report

    def test_a_phone_screen_fits_and_the_screenshot_is_not_blank(self):
        # The tab keeps its key: the bare address lets the page in again.
        self.driver.get("http://%s/" % self.served.host)
        self.until(lambda d: self.text("status").startswith(("Your turn", "The agent plays")))
        self.assertEqual(self.console_errors(), [])
        self.driver.set_window_size(360, 800)
        self.until(lambda d: d.execute_script("return window.innerWidth") == 360, "360 px")
        width = self.driver.execute_script("return document.documentElement.scrollWidth")
        self.assertLessEqual(width, 360)
        box = self.el("board").rect
        self.assertGreater(box["width"], 200)
        self.assertLessEqual(box["x"] + box["width"], 360)
        self.driver.set_window_size(1280, 1000)
        path = os.path.join(BUILD, "serve-page.png")
        self.assertTrue(self.driver.save_screenshot(path))
        _, _, rows = read_png(path)
        pixels = {}
        for row in rows[::4]:
            for pixel in row[::4]:
                pixels[pixel[:3]] = pixels.get(pixel[:3], 0) + 1
        commonest = max(pixels.values()) / sum(pixels.values())
        self.assertGreater(len(pixels), 100)
        self.assertLess(commonest, 0.9)


def fit_height(driver, width):
    """Grows the window until the whole page fits: its own bars take some of its height."""
    for _ in range(3):
        height = driver.execute_script("return document.documentElement.scrollHeight")
        inner = driver.execute_script("return window.innerHeight")
        if inner >= height:
            break
        driver.set_window_size(width, driver.get_window_size()["height"] + height - inner)


def screenshot(out, watched):
    """The pictures of the docs: the page as the README shows it (a table trained part of the
    way, then certified from the page, and a game against it with the values on), and a run
    from an empty table watched at the page's pace, a game of its latest check on the board
    beside the chart, as the first screen of a desktop shows it."""
    with tempfile.TemporaryDirectory() as d:
        trained_table(d)
        with Served("t.dat", "--learn", cwd=d) as served:
            driver = browser(1280, 900)
            try:
                driver.get(served.address)
                wait = WebDriverWait(driver, WAIT, poll_frequency=0.05)
                Select(driver.find_element(By.ID, "train-pace")).select_by_value("0")
                for name, text in [("chunk", 1000), ("seed", 7)]:
                    box = driver.find_element(By.ID, "train-" + name)
                    box.clear()
                    box.send_keys(str(text))
                driver.find_element(By.ID, "train-start").click()
                wait.until(lambda d: d.find_element(By.ID, "train-status").text
                           .startswith("Certified and at the best"))
                Select(driver.find_element(By.ID, "first")).select_by_value("agent")
                driver.find_element(By.ID, "new-game").click()
                wait.until(lambda d: "Your turn" in d.find_element(By.ID, "status").text)
                driver.find_element(By.ID, "values").click()
                first = [i for i in range(9) if driver.find_element(By.ID, "cell-%d" % i)
                         .get_attribute("data-mark") == ""][-1]
                driver.find_element(By.ID, "cell-%d" % first).click()
                wait.until(lambda d: "Your turn" in d.find_element(By.ID, "status").text and
                           len([1 for i in range(9) if d.find_element(By.ID, "cell-%d" % i)
                                .get_attribute("data-mark")]) == 3)
                time.sleep(0.5)
                fit_height(driver, 1280)
                # Clicking a cell scrolls it into view; the picture starts at the top.
                driver.execute_script("window.scrollTo(0, 0)")
                time.sleep(0.5)
                driver.save_screenshot(out)

                # The watched run, at the page's own pace, on a screen of 1280 by 900.
                driver.set_window_size(1280, 900)
                driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                    "width": 1280, "height": 900, "deviceScaleFactor": 1, "mobile": False})
                driver.get("http://%s/" % served.host)
                wait.until(lambda d: "Your turn" in d.find_element(By.ID, "status").text or
                           "The agent" in d.find_element(By.ID, "status").text)
                Select(driver.find_element(By.ID, "train-pace")).select_by_value("200")
                driver.find_element(By.ID, "train-from-empty").click()
                box = driver.find_element(By.ID, "train-seed")
                box.clear()
                box.send_keys("3")
                driver.find_element(By.ID, "train-start").click()
                driver.execute_script("window.scrollTo(0, 0)")

                def learner_to_move(d):
                    return d.find_elements(By.CSS_SELECTOR, "#replay-board .mini-cell .value") \
                        and d.find_element(By.ID, "replay-board").get_attribute("data-frame")

                wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR,
                                                         "#train-chart .point")) >= 8)
                # The board moves on as it replays: a picture taken while the learner's values
                # were on it, and still were after.
                for _ in range(100):
                    frame = wait.until(learner_to_move)
                    driver.save_screenshot(watched)
                    if learner_to_move(driver) == frame:
                        break
                driver.find_element(By.ID, "train-stop").click()
            finally:
                driver.quit()
            served.stop()


if __name__ == "__main__":
    test_serve.TOOLS = os.path.abspath(sys.argv[1])
    if sys.argv[2] == "--screenshot":
        screenshot(os.path.abspath(sys.argv[3]), os.path.abspath(sys.argv[4]))
        sys.exit(0)
    BUILD = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
