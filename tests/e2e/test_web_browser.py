#!/usr/bin/python3
"""The page without a server (make web) in a real browser: headless Chromium driven by Selenium
on the built static site, served by a plain static file server as a teacher's host would, as a
person uses it, with each table it holds checked against the bytes trisolo-tools writes.

Run with Debian's Python, which has the Selenium bindings:
    /usr/bin/python3 test_web_browser.py BUILD_DIR PATH_TO_TRISOLO_TOOLS [TEST ...]
It exits with status 77 (skipped) when BUILD_DIR/web holds no build of the page. Its
screenshots, at 1280x900 and 390x844, are left in BUILD_DIR/web-screenshots/.
"""
import functools
import http.server
import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

from support import free, over, read_bytes, read_png, wait_in_page, winner, write_bytes

BUILD = None
TOOLS = None
WAIT = 120
# A run that never certifies (always exploring, against random play), so that it plays all its
# games: long enough to be stopped, and the same games in train.
LONG_RUN = {"learner": "sarsa", "opponent": "random", "epsilon": "0", "chunk": "20000",
            "max-games": "300000", "seed": "5"}
# The form's names where train's differ: the opponent is picked from a list.
FORM = {"opponent": "opponent-kind"}


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Site:
    """BUILD/web on a static file server of its own, on a free port of 127.0.0.1."""

    def __init__(self):
        handler = functools.partial(Quiet, directory=os.path.join(BUILD, "web"))
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def browser(profile, downloads, width, height):
    options = webdriver.ChromeOptions()
    flags = ["--headless=new", "--disable-dev-shm-usage", "--window-size=%d,%d" % (width, height),
             "--hide-scrollbars", "--force-device-scale-factor=1", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + profile]
    # Chromium will not start as root without it; a person's browser keeps its sandbox.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        flags.append("--no-sandbox")
    for flag in flags:
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": downloads})
    return driver


def train(folder, name, **options):
    """The table `trisolo-tools train` writes with `options` (its long option names)."""
    args = [TOOLS, "train", name]
    for key, value in options.items():
        args += ["--" + key.replace("_", "-"), str(value)]
    p = subprocess.run(args, cwd=folder, capture_output=True, timeout=WAIT,
                       stdin=subprocess.DEVNULL)
    assert p.returncode in (0, 3), p.stderr
    return read_bytes(os.path.join(folder, name))


class Page(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.downloads = os.path.join(self.dir.name, "downloads")
        os.mkdir(self.downloads)
        self.site = Site()
        self.driver = browser(os.path.join(self.dir.name, "profile"), self.downloads, 1280, 900)
        self.open()

    def tearDown(self):
        self.driver.quit()
        self.site.close()
        self.dir.cleanup()

    # Reading the page.
    def open(self):
        self.driver.get(self.site.url)
        self.until(lambda d: self.text("status").startswith(("Your turn", "The agent plays")) and
                   self.text("home-where") != "", "the page")

    def until(self, condition, what):
        return wait_in_page(self.driver, condition, what, lambda: {
            k: self.text(k) for k in ["status", "train-status", "error", "home-note"]}, WAIT)

    def el(self, id_):
        return self.driver.find_element(By.ID, id_)

    def text(self, id_):
        try:
            return self.el(id_).text
        except Exception:  # noqa: BLE001 -- a page that failed to load has no such element
            return None

    def cells(self):
        marks = self.driver.execute_script(
            "return [...Array(9).keys()].map(i => document.getElementById('cell-' + i)"
            ".dataset.mark)")
        return tuple({"": 0, "X": 1, "O": 2}[m] for m in marks)

    def console_errors(self):
        return [e for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]

    # Doing what a person does.
    def fill(self, **fields):
        """Types train's options into the form, at full speed unless a pace is given."""
        fields.setdefault("pace", "0")
        for key, value in fields.items():
            box = self.el("train-" + FORM.get(key, key))
            if box.tag_name == "select":
                Select(box).select_by_value(value)
            else:
                box.clear()
                box.send_keys(value)

    def download(self):
        """The bytes the Download button gives, as the browser saved them."""
        path = os.path.join(self.downloads, "agents.dat")
        if os.path.exists(path):
            os.remove(path)
        self.el("home-download").click()
        self.until(lambda d: os.path.exists(path) and not any(
            n.endswith(".crdownload") for n in os.listdir(self.downloads)), "the download")
        return read_bytes(path)

    def upload(self, path):
        self.el("home-file").send_keys(path)
        self.until(lambda d: self.el("home-confirm").is_displayed(), "the question")

    def records(self):
        return int(self.text("records"))

    # The tests.
    def test_a_game_against_minimax_by_clicks_ends_with_its_result(self):
        Select(self.el("opponent")).select_by_value("minimax")
        Select(self.el("first")).select_by_value("me")
        self.el("new-game").click()
        self.until(lambda d: "Your turn (O)" in self.text("status") and self.cells() == (0,) * 9,
                   "the new game")
        while not over(self.cells()):
            before = self.cells()
            cell = free(before)[0]
            self.el("cell-%d" % cell).click()
            self.until(lambda d: self.cells() != before and (
                over(self.cells()) or "Your turn (O)" in self.text("status")), "the answer")
            self.assertEqual(self.cells()[cell], 2)
        # Minimax never loses: the agent wins or it is a draw, and the page says which.
        result = winner(self.cells())
        self.assertIn(result, (0, 1))
        said = {1: "You lose.", 0: "Draw."}[result]
        self.until(lambda d: said in self.text("status"), "the result")
        self.assertEqual(self.text("score"), "You 0 · Agent %d · Draws %d" % (
            result == 1, result == 0))
        self.assertEqual(self.console_errors(), [])

    def test_a_seeded_run_downloads_trains_bytes_and_a_reload_keeps_the_table(self):
        self.fill(seed="1")
        self.el("train-start").click()
        self.until(lambda d: self.text("train-status").startswith("Certified and at the best"),
                   "the end of the run")
        self.assertIn("(seed 1) · saved", self.text("train-status"))
        ours = self.download()
        self.assertEqual(ours, train(self.dir.name, "t.dat", seed=1))
        records = self.records()
        self.assertGreater(records, 1000)
        self.until(lambda d: self.text("home-kept").startswith("saved"), "the save's time")
        self.driver.refresh()
        self.open()
        self.until(lambda d: self.text("records") == str(records), "the kept table")
        self.assertEqual(self.download(), ours)
        self.assertIn("Unbeatable", self.text("verdict"))
        self.assertEqual(self.console_errors(), [])

    def test_a_second_tab_reads_the_table_and_cannot_train(self):
        first = self.driver.current_window_handle
        self.driver.switch_to.new_window("tab")
        self.open()
        self.assertTrue(self.el("train-start").get_attribute("disabled"))
        self.assertIn("another tab of this page keeps the table", self.text("train-status"))
        self.assertIn("Another tab of this page keeps the table", self.text("home-where"))
        self.assertTrue(self.el("learn").get_attribute("disabled"))
        self.assertTrue(self.el("home-reset").get_attribute("disabled"))
        # It plays, from the table as it was saved.
        self.el("cell-4").click()
        self.until(lambda d: self.cells()[4] == 2, "the move")
        # Once the keeper's tab is gone, a reload keeps the table here.
        self.driver.switch_to.window(first)
        self.driver.close()
        self.driver.switch_to.window(self.driver.window_handles[0])
        self.open()
        self.until(lambda d: not self.el("train-start").get_attribute("disabled"),
                   "the training form")
        self.assertIn("It lives in this browser", self.text("home-where"))

    def test_an_uploaded_damaged_file_is_told_as_check_tells_it_and_taken_only_on_yes(self):
        whole = train(self.dir.name, "t.dat", seed=2, max_games=300, chunk=300)
        damaged = bytearray(whole)
        second = 12 + 5 * whole[4]
        damaged[second + 8] = 9  # the second record's first move is off the board
        path = os.path.join(self.dir.name, "damaged.dat")
        write_bytes(path, bytes(damaged))
        check = subprocess.run([TOOLS, "check", "damaged.dat"], cwd=self.dir.name,
                               capture_output=True, timeout=WAIT, stdin=subprocess.DEVNULL)
        self.assertEqual(check.returncode, 1)
        said = check.stdout.decode().rstrip("\n")
        self.assertIn("first problem: at byte %d" % second, said)

        self.upload(path)
        self.assertEqual(self.text("home-check"), said)
        self.assertIn("damaged.dat is damaged at byte %d" % second, self.text("home-question"))
        self.el("home-no").click()
        self.assertEqual(self.text("home-note"), "Nothing was changed.")
        self.assertEqual(self.records(), 0)
        self.assertEqual(self.download(), b"")

        self.upload(path)
        self.el("home-yes").click()
        self.until(lambda d: self.text("records") == "1", "the table read")
        self.assertEqual(self.download(), whole[:second])

        # A whole file comes back byte for byte.
        good = os.path.join(self.dir.name, "t.dat")
        self.upload(good)
        self.assertTrue(self.text("home-check").endswith("first problem: none"))
        self.el("home-yes").click()
        self.until(lambda d: self.text("records") != "1", "the table read")
        self.assertEqual(self.download(), whole)

    def test_a_reset_offers_the_download_first_and_forgets_the_table(self):
        self.fill(seed="3", **{"max-games": "1000"})
        self.el("train-start").click()
        self.until(lambda d: self.text("train-status").startswith("Not certified"), "the run")
        records = self.records()
        self.assertGreater(records, 0)
        self.el("home-reset").click()
        self.until(lambda d: self.el("home-confirm").is_displayed(), "the question")
        self.assertIn("(%d records)" % records, self.text("home-question"))
        self.el("home-download-first").click()
        path = os.path.join(self.downloads, "agents.dat")
        self.until(lambda d: os.path.exists(path), "the download")
        self.assertEqual(read_bytes(path), train(self.dir.name, "t.dat", seed=3, max_games=1000))
        self.el("home-yes").click()
        self.until(lambda d: self.text("records") == "0", "the empty table")
        self.driver.refresh()
        self.open()
        self.assertEqual(self.records(), 0)

    def test_stop_in_the_middle_and_resume_give_the_table_of_the_run_without_a_stop(self):
        self.fill(**LONG_RUN)
        self.el("train-start").click()
        self.until(lambda d: self.text("train-status").startswith("Running (seed 5)"), "the run")
        self.el("train-stop").click()
        self.until(lambda d: self.text("train-status").startswith("Stopped after"), "the stop")
        stopped = int(self.text("train-status").split()[2])
        self.assertLess(stopped, 300000)
        self.assertIn("Resume goes on with the same games", self.text("train-status"))
        # A game played in between changes nothing of the run's draws.
        cell = free(self.cells())[0]
        self.el("cell-%d" % cell).click()
        self.until(lambda d: self.cells()[cell] == 2, "the move")
        self.el("train-resume").click()
        self.until(lambda d: self.text("train-status").startswith("Not certified after 300000"),
                   "the end of the run")
        self.assertFalse(self.el("train-resume").is_displayed())
        self.assertEqual(self.download(), train(self.dir.name, "t.dat", **LONG_RUN))

    def test_a_run_from_empty_at_a_pace_keeps_the_table_until_the_person_goes_back_to_it(self):
        self.fill(seed="2", chunk="300", **{"max-games": "300"})
        self.el("train-start").click()
        self.until(lambda d: self.text("train-status").startswith("Not certified"), "the run")
        records = self.records()
        table = self.download()
        self.assertEqual(table, train(self.dir.name, "t.dat", seed=2, chunk=300, max_games=300))

        # At ten games a second the first chunk of 500 takes most of a minute.
        self.fill(seed="4", pace="10", chunk="500", **{"max-games": "1000000"})
        self.el("train-from-empty").click()
        self.el("train-start").click()
        self.until(lambda d: self.text("train-status").startswith("Running (seed 4): 0 games"),
                   "the run from empty")
        self.until(lambda d: "agents.dat.before" in self.text("train-before-text"), "the copy")
        time.sleep(1)
        self.assertTrue(self.text("train-status").startswith("Running (seed 4): 0 games"))
        # A faster pace changes when the games are played, not which.
        Select(self.el("train-pace")).select_by_value("0")
        self.until(lambda d: self.text("train-status").startswith("Certified and at the best"),
                   "the end of the run")
        self.assertEqual(self.download(), train(self.dir.name, "e.dat", seed=4))

        # The save's time is told to the second: the restore's save tells a later one.
        time.sleep(1.1)
        saved = self.text("home-kept")
        self.el("train-restore").click()
        self.until(lambda d: self.text("records") == str(records), "the kept table")
        self.assertEqual(self.download(), table)
        self.until(lambda d: not self.el("train-before").is_displayed(), "the copy's end")
        self.until(lambda d: self.text("home-kept") != saved, "the restore's save")
        self.driver.refresh()
        self.open()
        self.assertEqual(self.records(), records)
        self.assertFalse(self.el("train-before").is_displayed())
        self.assertEqual(self.console_errors(), [])

    def test_screenshots_at_1280x900_and_390x844_show_the_whole_page_without_overflow(self):
        self.fill(seed="7", chunk="1000")
        self.el("train-start").click()
        self.until(lambda d: self.text("train-status").startswith("Certified and at the best"),
                   "the run")
        Select(self.el("first")).select_by_value("agent")
        self.el("new-game").click()
        self.until(lambda d: "Your turn" in self.text("status"), "the game")
        self.el("values").click()
        folder = os.path.join(BUILD, "web-screenshots")
        os.makedirs(folder, exist_ok=True)
        for width, height, name in [(1280, 900, "desktop"), (390, 844, "phone")]:
            self.driver.set_window_size(width, height)
            self.until(lambda d: d.execute_script("return window.innerWidth") == width,
                       "%d px" % width)
            self.assertLessEqual(
                self.driver.execute_script("return document.documentElement.scrollWidth"), width)
            shots = [("%s.png" % name, "window.scrollTo(0, 0)")]
            if name == "phone":
                # The table's panel comes below the game there.
                shots.append(("phone-table.png",
                              "document.getElementById('home').scrollIntoView()"))
            for shot, scroll in shots:
                self.driver.execute_script(scroll)
                time.sleep(0.3)
                path = os.path.join(folder, shot)
                self.assertTrue(self.driver.save_screenshot(path))
                _, _, rows = read_png(path)
                colours = {pixel[:3] for row in rows[::4] for pixel in row[::4]}
                self.assertGreater(len(colours), 100, path)
        self.assertEqual(self.console_errors(), [])


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv[1])
    TOOLS = os.path.abspath(sys.argv[2])
    if not os.path.exists(os.path.join(BUILD, "web", "engine.wasm")):
        print("no build of the page without a server in %s/web: make web" % BUILD)
        sys.exit(77)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
