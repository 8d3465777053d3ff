#!/usr/bin/python3
"""Benchmark of the page without a server (make web) against the native programs, side by side
in one run: its training games a second, its judgement's time and its start, and its size.

Usage: /usr/bin/python3 web_bench.py BUILD_DIR [--seeds N] [--rounds R]

Needs BUILD_DIR/trisolo-tools and the page in BUILD_DIR/web (make web), headless Chromium with
its driver and Selenium (Debian's python3-selenium). The page is served from BUILD_DIR/web by a
static file server on loopback and driven in one headless Chromium, from the page itself
through its worker, as its buttons drive it; each run starts from an empty table (the page's
table is forgotten and the page loaded again between runs).

- Training: `trisolo-tools train` with its defaults for the seeds 1 to N (5 by default), and a
  long run that never certifies (SARSA against the random player, always exploring, 300,000
  games), against the same runs started from the page (POST /api/train). The tool's games a
  second are its own summary line's; the page's are timed in the page from the request to the
  run's `done` event, the worker's steps, its saves to IndexedDB after every check and the
  events included, and, beside them, the engine's alone (the seconds of the `done` event,
  the steps' own time).
- The judgement: the first answer of GET /api/eval on the table each default run leaves, and
  the next after a game that learned (the person taking the first free cell each time), from
  `trisolo-tools serve --learn` over loopback and from the page's worker, each a whole request.
- The start: from the page's navigation to its engine ready, over R loads.
- The sizes of the files of BUILD_DIR/web, raw and gzipped (gzip -9), the engine's and the
  whole site's.
Each figure is the median of R rounds (--rounds, 3 by default) that alternate the two sides,
after a first round of its own: the page's first load compiles the engine, which the browser
keeps for the loads after it; that round's figures are printed apart.
"""
import argparse
import functools
import gzip
import http.client
import http.server
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

LONG_RUN = {"learner": "sarsa", "opponent": "random", "epsilon": 0, "chunk": 20000,
            "maxGames": 300000}

# Drives the page through its worker, as its buttons do: arguments[0] is the request's body.
RUN_IN_PAGE = """
const body = arguments[0], finish = arguments[arguments.length - 1];
// A game that learns, the person taking the first free cell each time: it changes the table,
// so that the judgement that follows is made afresh.
async function learningGame(post) {
  const game = JSON.parse((await post(['/api/games', '{"opponent":"q","first":"me","learn":true}'])).body);
  for (let over = false; !over;) {
    const cells = game.cells ?? [];
    const after = JSON.parse((await post([`/api/games/${game.id}/moves`, JSON.stringify({cell: free})])).body);
    over = after.over;
    game.cells = after.cells;
    free = after.cells ? after.cells.indexOf(0) : -1;
  }
}
let free = 0;
(async () => {
  const link = await import('./worker-link.js');
  await link.started;
  let ended = null;
  const done = new Promise((resolve) => { ended = resolve; });
  let text = '';
  link.hearing('events', (m) => {
    text += m.text;
    const at = text.indexOf('event: done');
    if (at >= 0) ended(JSON.parse(text.slice(text.indexOf('data: ', at) + 6).split('\\n')[0]));
  });
  const t0 = performance.now();
  const a = await link.ask('request', {method: 'POST', path: '/api/train', body: JSON.stringify(body)});
  if (a.status !== 202) throw new Error(a.body);
  const d = await done;
  const wall = (performance.now() - t0) / 1000;
  const judge = async () => {
    const e0 = performance.now();
    const e = await link.ask('request', {method: 'GET', path: '/api/eval', body: ''});
    if (e.status !== 200) throw new Error(e.body);
    return (performance.now() - e0) / 1000;
  };
  const judged = await judge();
  await learningGame((b) => link.ask('request', {method: 'POST', path: b[0], body: b[1]}));
  const again = await judge();
  await link.ask('reset');
  return {games: d.games, wall, engine: d.seconds, judged, again};
})().then(finish, (e) => finish({error: String(e)}));
"""

# The engine ready, from the page's navigation; then the page's own start settled (its first
# judgement drawn, two frames later), so that the run is timed alone.
READY = """
const finish = arguments[arguments.length - 1];
(async () => {
  const link = await import('./worker-link.js');
  await link.started;
  const ready = performance.now() / 1000;
  while (document.getElementById('suboptimal-count').textContent === '–') {
    await new Promise((r) => setTimeout(r, 5));
  }
  for (let k = 0; k < 2; ++k) await new Promise((r) => requestAnimationFrame(r));
  return ready;
})().then(finish, (e) => finish({error: String(e)}));
"""


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def browser():
    options = webdriver.ChromeOptions()
    flags = ["--headless=new", "--disable-dev-shm-usage", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + tempfile.mkdtemp(prefix="trisolo-web-bench-")]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        flags.append("--no-sandbox")
    for flag in flags:
        options.add_argument(flag)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(600)
    return driver


class Served:
    """`trisolo-tools serve` on an empty table in `folder`, over loopback, without a token."""

    def __init__(self, tools, folder):
        path = os.path.join(folder, "t.dat")
        if os.path.exists(path):
            os.remove(path)
        self.process = subprocess.Popen(
            [tools, "serve", "t.dat", "--no-token", "--learn", "--port", "0"], cwd=folder,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        self.port = int(re.search(r":(\d+)/", self.process.stdout.readline().decode()).group(1))
        self.host = {"Host": "127.0.0.1:%d" % self.port}

    def connection(self):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=600)

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def learning_game(c, host):
    """As the page's learningGame: the first free cell each time, in a game that learns."""
    def post(path, body):
        c.request("POST", path, body=json.dumps(body), headers=host)
        r = c.getresponse()
        return json.loads(r.read())
    game = post("/api/games", {"opponent": "q", "first": "me", "learn": True})
    free = 0
    while True:
        after = post("/api/games/%s/moves" % game["id"], {"cell": free})
        if after["over"]:
            return
        free = after["cells"].index(0)


def native_run(tools, folder, body):
    """The run on serve's thread, timed as the page's is: from POST /api/train to its `done`
    event over the event stream, with the engine's own seconds; then the first answer of GET
    /api/eval on the table it left, a whole request."""
    served = Served(tools, folder)
    try:
        stream = served.connection()
        stream.request("GET", "/api/train/events", headers=served.host)
        events = stream.getresponse()
        events.readline()  # the reset before any run
        c = served.connection()
        start = time.perf_counter()
        c.request("POST", "/api/train", body=json.dumps(body), headers=served.host)
        r = c.getresponse()
        r.read()
        assert r.status == 202, r.status
        while True:
            line = events.readline()
            if line.startswith(b"event: done"):
                done = json.loads(events.readline()[len(b"data: "):])
                break
        wall = time.perf_counter() - start
        def judge():
            start = time.perf_counter()
            c.request("GET", "/api/eval", headers=served.host)
            r = c.getresponse()
            r.read()
            assert r.status == 200, r.status
            return time.perf_counter() - start

        judged = judge()
        learning_game(c, served.host)
        again = judge()
        stream.close()
        return {"games": done["games"], "wall": wall, "engine": done["seconds"],
                "judged": judged, "again": again}
    finally:
        served.close()


def median(values):
    return statistics.median(values)


def sizes(web):
    rows = []
    for name in sorted(os.listdir(web)):
        with open(os.path.join(web, name), "rb") as f:
            data = f.read()
        rows.append((name, len(data), len(gzip.compress(data, 9))))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("--seeds", type=int, default=5)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    tools = os.path.join(build, "trisolo-tools")
    if not os.path.exists(tools):
        print("web_bench: no %s: make first" % tools, file=sys.stderr)
        return 1
    web = os.path.join(build, "web")
    if not os.path.exists(os.path.join(web, "engine.wasm")):
        print("web_bench: no page in %s: make web first" % web, file=sys.stderr)
        return 1

    handler = functools.partial(Quiet, directory=web)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = "http://127.0.0.1:%d/" % server.server_address[1]
    driver = browser()
    runs = [("defaults, seed %d" % s, {"seed": s}) for s in range(1, args.seeds + 1)]
    runs.append(("long run, seed 5", dict(LONG_RUN, seed=5)))
    sides = ("serve", "page")
    figures = {name: {side: {"wall": [], "engine": [], "judged": [], "again": []}
                      for side in sides}
               for name, _ in runs}
    games = {}
    first = {}
    ready = []
    try:
        with tempfile.TemporaryDirectory() as folder:
            # A first round, not counted in the medians: the page's first load compiles the
            # engine, and the browser keeps what it compiled for the loads after it.
            for round_ in range(args.rounds + 1):
                for name, body in runs:
                    native = native_run(tools, folder, body)
                    driver.get(url)
                    ready.append(driver.execute_async_script(READY))
                    page = driver.execute_async_script(RUN_IN_PAGE, body)
                    assert "error" not in page, page
                    # The same seed plays the same games in both.
                    assert page["games"] == native["games"], (name, page, native)
                    games[name] = page["games"]
                    if round_ == 0:
                        first[name] = page
                        continue
                    for side, got in (("serve", native), ("page", page)):
                        for key in ("wall", "engine", "judged", "again"):
                            figures[name][side][key].append(got[key])
    finally:
        driver.quit()
        server.shutdown()

    print("The page without a server against serve, the same runs side by side, medians of "
          "%d alternating rounds" % args.rounds)
    print()
    print("training, games a second, from POST /api/train to the done event | the engine's own "
          "seconds (done's)")
    defaults = [name for name, body in runs if "maxGames" not in body]
    groups = [(name, [name]) for name, _ in runs] + [("defaults, all", defaults)]
    for title, names in groups:
        g = sum(games[n] for n in names)
        figure = {side: {key: sum(median(figures[n][side][key]) for n in names)
                         for key in ("wall", "engine")} for side in sides}
        print("  %-17s %7d games: serve %9.0f/s, page %9.0f/s (%.2fx) | serve %9.0f/s, page "
              "%9.0f/s (%.2fx)" % (
                  title, g, g / figure["serve"]["wall"], g / figure["page"]["wall"],
                  figure["serve"]["wall"] / figure["page"]["wall"],
                  g / figure["serve"]["engine"], g / figure["page"]["engine"],
                  figure["serve"]["engine"] / figure["page"]["engine"]))
    print()
    for key, what in (("judged", "first answer after the run"),
                      ("again", "answer after a game that learned")):
        judged = {side: sum(median(figures[n][side][key]) for n in defaults) for side in sides}
        print("the judgement, GET /api/eval's %s, on the %d tables of the default runs, summed: "
              "serve %.2f ms, page %.2f ms: %.2fx serve's time" % (
                  what, len(defaults), judged["serve"] * 1000, judged["page"] * 1000,
                  judged["page"] / judged["serve"]))
    print()
    print("the page's first load (not in the medians above): the first run %.0f games a second "
          "(the engine's own %.0f), the first judgement %.2f ms" % (
              games[runs[0][0]] / first[runs[0][0]]["wall"],
              games[runs[0][0]] / first[runs[0][0]]["engine"], first[runs[0][0]]["judged"] * 1000))
    print("the start, from the page's navigation to its engine ready: the first load %.0f ms; "
          "then median %.0f ms, %.0f to %.0f ms over %d loads" % (
              ready[0] * 1000, median(ready[1:]) * 1000, min(ready[1:]) * 1000,
              max(ready[1:]) * 1000, len(ready) - 1))
    print()
    print("sizes (bytes): raw | gzip -9")
    rows = sizes(web)
    for name, raw, packed in rows:
        print("  %-16s %8d | %7d" % (name, raw, packed))
    engine = [r for r in rows if r[0] in ("engine.wasm", "engine.js", "worker.js")]
    print("  %-16s %8d | %7d" % ("the engine", sum(r[1] for r in engine),
                                 sum(r[2] for r in engine)))
    print("  %-16s %8d | %7d" % ("the whole site", sum(r[1] for r in rows),
                                 sum(r[2] for r in rows)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
