#!/usr/bin/env python3
"""End-to-end tests of trisolo-tools serve over loopback: every endpoint and every refusal of its
JSON API, whole games checked against an independent model of the rules, the values and the
judgement against what show, eval and train print for the same table, training runs and their
events, stop signals, expiry, and many clients at once.

Usage: test_serve.py PATH_TO_TRISOLO_TOOLS WEB_DIR [TEST_CLASS ...]
Every wait has a bound, so a server that hangs fails the test instead of holding it up.
"""
import http.client
import json
import os
import random
import re
import select
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from support import (SANITIZED, board_id, cells_of, environment, free, greedy, mark, over,
                     read_bytes, read_table, read_values, value, winner, LINES)

TOOLS = WEB = None
WAIT = 120  # seconds: the most any answer, start or stop may take
EMPTY = (0,) * 9
OUTCOME = {1: "win", 0: "draw", -1: "loss"}


def tools(*args, cwd, seed=5):
    return subprocess.run([TOOLS] + [str(a) for a in args], capture_output=True, cwd=cwd,
                          env=environment(seed), timeout=WAIT, stdin=subprocess.DEVNULL)


def trained_table(folder, name="t.dat", games=4000, seed=3):
    """A table trained only part of the way: it has blunders and positions it plays wrong, in
    positions it has met (the noisy minimax player leaves them; the sparring trainer soon would not)."""
    p = tools("train", name, "--max-games", games, "--chunk", games, "--seed", seed,
              "--opponent", "noisy:0.45", "--second", 0.5, cwd=folder)
    assert p.returncode == 3, p.stderr
    return os.path.join(folder, name)


class Answer:
    def __init__(self, response):
        self.status = response.status
        self.headers = {k.lower(): v for k, v in response.getheaders()}
        self.body = response.read()
        self.json = None
        if self.headers.get("content-type", "").startswith("application/json"):
            self.json = json.loads(self.body)

    def __repr__(self):
        return "%d %r" % (self.status, self.body[:300])


class Served:
    """trisolo-tools serve FILE on a free port, stopped with SIGINT at the end unless stopped
    before. `request` talks to it over one kept-alive connection, with the run's token as a
    bearer unless told not to (`token=False`)."""

    def __init__(self, file, *args, cwd, seed=5):
        self.command = [TOOLS, "serve", file, "--port", "0"] + [str(a) for a in args]
        self.cwd, self.seed = cwd, seed
        self.status = None

    def __enter__(self):
        self.process = subprocess.Popen(self.command, cwd=self.cwd, env=environment(self.seed),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        ready, _, _ = select.select([self.process.stdout], [], [], WAIT)
        assert ready, "no address printed"
        self.first_line = self.process.stdout.readline()
        match = re.fullmatch(rb"Open (http://127\.0\.0\.1:(\d+)/(?:#token=([0-9a-f]{64}))?) "
                             rb"in a browser\n", self.first_line)
        assert match, (self.first_line, self.process.stderr.read())
        self.address = match.group(1).decode()
        self.port = int(match.group(2))
        self.token = match.group(3) and match.group(3).decode()
        self.host = "127.0.0.1:%d" % self.port
        self.connection = None
        return self

    def credentials(self):
        """The header that lets a client in."""
        return {"Authorization": "Bearer " + self.token} if self.token else {}

    def __exit__(self, *exc):
        if self.connection is not None:
            self.connection.close()
        if self.status is None:
            self.process.kill()
            self.process.wait(WAIT)
        self.process.stdout.close()
        self.process.stderr.close()

    def connect(self):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=WAIT)

    def request(self, method, path, body=None, headers=None, connection=None, token=True):
        if isinstance(body, (dict, list)):
            body = json.dumps(body)
        sent = {"Content-Type": "application/json"} if body is not None else {}
        if token:
            sent.update(self.credentials())
        sent.update(headers or {})
        own = connection is None
        for attempt in range(2):
            if own and self.connection is None:
                self.connection = self.connect()
            c = self.connection if own else connection
            try:
                c.request(method, path, body=body, headers=sent)
                return Answer(c.getresponse())
            except (http.client.RemoteDisconnected, ConnectionResetError, BrokenPipeError):
                # The server closes a connection idle for its keep-alive time.
                if not own or attempt:
                    raise
                self.connection.close()
                self.connection = None

    def get(self, path, **kw):
        return self.request("GET", path, **kw)

    def post(self, path, body=None, **kw):
        return self.request("POST", path, {} if body is None else body, **kw)

    def stop(self, sig=signal.SIGINT):
        self.process.send_signal(sig)
        self.status = self.process.wait(WAIT)
        self.stderr = self.process.stderr.read()
        return self.status


class EventStream:
    """GET /api/train/events on a connection of its own: its events as (name, data)."""

    def __init__(self, served):
        self.sock = socket.create_connection(("127.0.0.1", served.port), timeout=WAIT)
        auth = "".join("%s: %s\r\n" % kv for kv in served.credentials().items())
        self.sock.sendall(b"GET /api/train/events HTTP/1.1\r\nHost: %s\r\n%s\r\n" %
                          (served.host.encode(), auth.encode()))
        self.buffer = b""
        head = self._until(b"\r\n\r\n")
        self.status = int(head.split(b" ")[1])
        self.head = head.decode()
        self.text = ""
        self.ended = False

    def _read(self):
        data = self.sock.recv(65536)
        if not data:
            raise EOFError
        self.buffer += data

    def _until(self, mark_):
        while mark_ not in self.buffer:
            self._read()
        part, self.buffer = self.buffer.split(mark_, 1)
        return part

    def _chunk(self):
        size = int(self._until(b"\r\n"), 16)
        while len(self.buffer) < size + 2:
            self._read()
        data, self.buffer = self.buffer[:size], self.buffer[size + 2:]
        if size == 0:
            self.ended = True
        return data.decode()

    def next(self):
        """The next event, comments skipped; None when the stream has ended."""
        while True:
            while "\n\n" not in self.text:
                if self.ended:
                    return None
                self.text += self._chunk()
            block, self.text = self.text.split("\n\n", 1)
            if block.startswith(":"):
                continue
            fields = dict(line.split(": ", 1) for line in block.split("\n"))
            return fields["event"], json.loads(fields["data"])

    def until(self, name):
        events = []
        while True:
            event = self.next()
            assert event is not None, events
            events.append(event)
            if event[0] == name:
                return events

    def close(self):
        self.sock.close()


def rules_line(cells):
    for line in LINES:
        if cells[line[0]] and cells[line[0]] == cells[line[1]] == cells[line[2]]:
            return list(line)
    return None


def outcome_for(cells, cell, sign):
    """The exact outcome for `sign` of taking `cell`, by the independent model."""
    v = value(mark(cells, cell, sign), 3 - sign)
    return OUTCOME[v if sign == 1 else -v]


class Checks(unittest.TestCase):
    def assert_error(self, answer, status):
        self.assertEqual(answer.status, status, answer)
        self.assertEqual(answer.headers["content-type"], "application/json; charset=utf-8")
        self.assertEqual(list(answer.json), ["error"])
        reason = answer.json["error"]
        self.assertTrue(reason and "\n" not in reason, reason)

    def assert_recorded(self, game, number):
        """A recorded game of a Q-learning run: the game `number` of the run, played by the
        rules, the learner X; each of its moves the greedy choice of its values then (the
        agent never explores), taken cells without a value."""
        self.assertEqual(game["game"], number)
        cells, by = EMPTY, "learner" if game["learnerFirst"] else "opponent"
        for m in game["moves"]:
            self.assertFalse(over(cells), game)
            self.assertEqual(m["by"], by, game)
            self.assertEqual(cells[m["cell"]], 0, game)
            if by == "learner":
                self.assertEqual([v is None for v in m["values"]], [c != 0 for c in cells])
                values = {c: m["values"][c] for c in free(cells)}
                self.assertEqual(m["greedy"], greedy(cells, values), game)
                self.assertEqual(m["cell"], m["greedy"], game)
            cells = mark(cells, m["cell"], 1 if by == "learner" else 2)
            by = "opponent" if by == "learner" else "learner"
        self.assertTrue(over(cells), game)
        self.assertEqual(game["winner"], {0: "draw", 1: "learner", 2: "opponent"}[winner(cells)])
        self.assertEqual(game["line"], rules_line(cells))

    def assert_position(self, view, cells, to_move, table=None):
        """A position's view against the model: its moves' outcomes and, for X, the table's
        values and the greedy move."""
        self.assertEqual(view["cells"], list(cells))
        self.assertEqual(view["board"], board_id(cells))
        self.assertEqual(view["over"], over(cells))
        self.assertEqual(view["line"], rules_line(cells))
        if over(cells):
            self.assertEqual(view["moves"], [])
            self.assertEqual(view["winner"], {0: "draw", 1: "X", 2: "O"}[winner(cells)])
            return
        self.assertEqual(view["toMove"], "XO"[to_move - 1])
        self.assertEqual([m["cell"] for m in view["moves"]], free(cells))
        for m in view["moves"]:
            self.assertEqual(m["outcome"], outcome_for(cells, m["cell"], to_move), (cells, m))
        if to_move == 2:
            self.assertEqual(view["greedy"], None)
            self.assertTrue(all(m["value"] is None for m in view["moves"]))
        elif table is not None:
            known = table.get(tuple(cells))
            self.assertEqual(view["record"], known is not None)
            for m in view["moves"]:
                self.assertEqual(m["value"], None if known is None else known[m["cell"]])
            self.assertEqual(view["greedy"],
                             greedy(tuple(cells), known or {c: 0.0 for c in free(cells)}))


class Refusals(Checks):
    """Every refusal: a JSON answer with one line of reason and the status the rule gives."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.file = trained_table(cls.dir.name)
        cls.served = Served(cls.file, cwd=cls.dir.name).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.served.stop()
        cls.served.__exit__()
        cls.dir.cleanup()

    def test_hosts_outside_the_accepted_list_get_403(self):
        s, port = self.served, self.served.port
        for host in ["evil.example", "evil.example:%d" % port, "127.0.0.1:%d" % (port + 1),
                     "127.0.0.1", "localhost.evil.example:%d" % port, "0.0.0.0:%d" % port, ""]:
            for path in ["/", "/api/summary", "/api/train/events"]:
                with self.subTest(host=host, path=path):
                    self.assert_error(s.get(path, headers={"Host": host}), 403)
                    # A body on a read changes nothing of the rule. The library leaves a GET's
                    # body unread, so the request goes on a connection of its own.
                    own = s.connect()
                    try:
                        self.assert_error(s.request("GET", path, "x", headers={"Host": host},
                                                    connection=own), 403)
                    finally:
                        own.close()
        self.assertEqual(s.get("/api/summary", headers={"Host": "127.0.0.1:%d" % port}).status,
                         200)
        # Served on 127.0.0.1 alone, it is not reached by [::1], nor surely by localhost, which
        # a browser may resolve to ::1, where another account may listen: each is told where
        # to go.
        for host in ["localhost:%d" % port, "LocalHost:%d" % port, "[::1]:%d" % port]:
            with self.subTest(host=host):
                a = s.get("/api/summary", headers={"Host": host})
                self.assert_error(a, 403)
                self.assertIn("open http://127.0.0.1:%d/" % port, a.json["error"])
        # No Host at all, as an HTTP/1.0 client may send.
        with socket.create_connection(("127.0.0.1", port), timeout=WAIT) as raw:
            raw.sendall(b"GET /api/summary HTTP/1.0\r\n\r\n")
            self.assertTrue(raw.recv(100).startswith(b"HTTP/1.1 403"))

    def test_origins_other_than_the_page_get_403(self):
        s, port = self.served, self.served.port
        for origin in ["null", "http://evil.example", "https://127.0.0.1:%d" % port,
                       "http://127.0.0.1:%d" % (port + 1), "http://127.0.0.1:%d.evil" % port,
                       "http://localhost:%d" % port]:
            with self.subTest(origin=origin):
                self.assert_error(s.post("/api/games", headers={"Origin": origin}), 403)
                self.assert_error(s.get("/api/eval", headers={"Origin": origin}), 403)
        for origin in ["http://127.0.0.1:%d" % port]:
            with self.subTest(origin=origin):
                self.assertEqual(s.post("/api/games", headers={"Origin": origin}).status, 201)

    def test_state_changes_are_post_only_and_reads_get_only(self):
        s = self.served
        cases = [("GET", "/api/games"), ("GET", "/api/train"), ("GET", "/api/train/stop"),
                 ("GET", "/api/games/0123456789abcdef/moves"), ("PUT", "/api/games"),
                 ("DELETE", "/api/games/0123456789abcdef"), ("POST", "/api/summary"),
                 ("POST", "/api/eval"), ("POST", "/api/position"), ("POST", "/"),
                 ("PATCH", "/api/train")]
        for method, path in cases:
            with self.subTest(method=method, path=path):
                a = s.request(method, path, "{}" if method != "GET" else None)
                self.assert_error(a, 405)
                self.assertIn(a.headers["allow"], ["GET, HEAD", "POST"])
        self.assert_error(s.get("/api/nothing"), 404)
        self.assert_error(s.get("/nothing.html"), 404)
        # Reads change nothing, not even by the records of zeros a look at an unseen position
        # makes in play.
        before = s.get("/api/summary").json["records"]
        unseen = next(b for b in range(3 ** 9) if cells_of(b) not in read_values(self.file)
                      and not over(cells_of(b)) and cells_of(b).count(1) == cells_of(b).count(2))
        for path in ["/api/eval", "/api/position?board=0", "/api/position?board=%d" % unseen]:
            self.assertEqual(s.get(path).status, 200, path)
        self.assertEqual(s.get("/api/summary").json["records"], before)

    def test_bodies_over_64_kib_get_413(self):
        s = self.served
        self.assertEqual(s.post("/api/games", "{}" + " " * (65536 - 2)).status, 201)
        self.assert_error(s.post("/api/games", "{}" + " " * (65536 - 1)), 413)
        self.assert_error(s.post("/api/train", "x" * 1000000), 413)
        # A chunked body has no length to refuse it by; it is cut at the limit.
        with socket.create_connection(("127.0.0.1", s.port), timeout=WAIT) as raw:
            raw.sendall(b"POST /api/games HTTP/1.1\r\nHost: %s\r\nContent-Type: application/json"
                        b"\r\nTransfer-Encoding: chunked\r\n\r\n" % s.host.encode())
            try:
                for _ in range(40):
                    raw.sendall(b"1000\r\n" + b" " * 4096 + b"\r\n")
            except (BrokenPipeError, ConnectionResetError):
                pass
            self.assertTrue(raw.recv(100).startswith(b"HTTP/1.1 413"))

    def test_malformed_json_and_bad_values_get_400(self):
        s = self.served
        game = s.post("/api/games", {"first": "me"}).json["id"]
        cases = [
            ("/api/games", "{"), ("/api/games", "[]"), ("/api/games", '"q"'),
            ("/api/games", "{} {}"), ("/api/games", {"colour": "red"}),
            ("/api/games", {"opponent": "alphazero"}), ("/api/games", {"opponent": 1}),
            ("/api/games", {"first": "you"}), ("/api/games", {"learn": "yes"}),
            ("/api/games", {"learn": True, "opponent": "minimax"}),
            ("/api/games/%s/moves" % game, {}), ("/api/games/%s/moves" % game, {"cell": 9}),
            ("/api/games/%s/moves" % game, {"cell": -1}),
            ("/api/games/%s/moves" % game, {"cell": "4"}),
            ("/api/games/%s/moves" % game, {"cell": 4.0}),
            ("/api/games/%s/moves" % game, {"cell": 4, "again": 5}),
            ("/api/games/%s/moves" % game, {"cell": 2 ** 70}),
            ("/api/train/stop", {"now": True}),
        ]
        for path, body in cases:
            with self.subTest(path=path, body=body):
                self.assert_error(s.post(path, body), 400)
        for query in ["", "board=x", "board=19683", "board=-1", "board=0x10", "board=1&toMove=Z",
                      "board=%d&toMove=X" % board_id((1, 1, 0, 0, 0, 0, 0, 0, 0)),
                      "board=%d&toMove=O" % board_id((0, 2, 0, 0, 0, 0, 0, 0, 0)),
                      "board=%d" % board_id((1, 1, 1, 2, 2, 2, 0, 0, 0))]:
            with self.subTest(query=query):
                self.assert_error(s.get("/api/position?" + query), 400)

    def test_bad_moves_get_400_and_change_nothing(self):
        s = self.served
        g = s.post("/api/games", {"first": "me", "opponent": "minimax"}).json
        after = s.post("/api/games/%s/moves" % g["id"], {"cell": 4}).json
        taken = [c for c in range(9) if after["cells"][c]]
        for cell in taken:
            with self.subTest(cell=cell):
                self.assert_error(s.post("/api/games/%s/moves" % g["id"], {"cell": cell}), 400)
        self.assertEqual(s.get("/api/games/" + g["id"]).json["cells"], after["cells"])
        while not after["over"]:
            after = s.post("/api/games/%s/moves" % g["id"],
                           {"cell": after["cells"].index(0)}).json
        free_cells = [c for c in range(9) if after["cells"][c] == 0]
        self.assert_error(s.post("/api/games/%s/moves" % g["id"],
                                 {"cell": (free_cells or [0])[0]}), 400)

    def test_unknown_games_get_404(self):
        s = self.served
        for game in ["0123456789abcdef", "x", "..%2F..%2Fetc%2Fpasswd"]:
            with self.subTest(game=game):
                self.assert_error(s.get("/api/games/" + game), 404)
                self.assert_error(s.post("/api/games/%s/moves" % game, {"cell": 0}), 404)

    def test_learning_and_training_refused_where_not_allowed(self):
        s = self.served
        self.assert_error(s.post("/api/games", {"learn": True}), 403)
        self.assertEqual(s.get("/api/summary").json["learnAllowed"], False)
        # Each mistake is named by its field; the check says the same and starts nothing.
        bad = [({"alfa": 2}, "alfa"), ({"alfa": -0.5}, "alfa"), ({"delta": 3}, "delta"),
               ({"epsilon": "x"}, "epsilon"), ({"chunk": 0}, "chunk"),
               ({"chunk": 1.5}, "chunk"), ({"maxGames": 0}, "maxGames"),
               ({"maxGames": 1000000000}, "maxGames"), ({"seed": -1}, "seed"),
               ({"seed": 4294967296}, "seed"), ({"learner": "tdl"}, "learner"),
               ({"opponent": "noisy:2"}, "opponent"), ({"opponent": "noisy:"}, "opponent"),
               ({"opponent": "perfect"}, "opponent"),
               ({"chunk": 1, "maxGames": 10001}, "chunk", "a run checks at most 10000 times: "
                                                         "raise chunk to 2 or more"),
               ({"pace": -1}, "pace"), ({"pace": 100001}, "pace"), ({"pace": "slow"}, "pace"),
               ({"fromEmpty": 1}, "fromEmpty"), ({"untilCertified": "no"}, "untilCertified")]
        for body, field, *words in bad:
            with self.subTest(body=body):
                a = s.post("/api/train", body)
                self.assertEqual(a.status, 400, a)
                self.assertEqual(list(a.json["mistakes"]), [field])
                self.assertEqual(a.json["error"], a.json["mistakes"][field])
                self.assertTrue(a.json["error"].startswith((words or [field + " wants "])[0]),
                                a.json)
                self.assertEqual(s.post("/api/train/check", body).json,
                                 {"mistakes": a.json["mistakes"]})
        # Every mistake at once, in one line and by field.
        a = s.post("/api/train", {"alfa": 2, "opponent": "foo", "chunk": 0, "second": 1.5})
        self.assertEqual(sorted(a.json["mistakes"]), ["alfa", "chunk", "opponent", "second"])
        self.assertEqual(a.json["error"], "; ".join(a.json["mistakes"][f] for f in
                                                    sorted(a.json["mistakes"])))
        self.assertEqual(s.post("/api/train/check", {"alfa": 0.5, "pace": 10}).json,
                         {"mistakes": {}})
        self.assert_error(s.post("/api/train", {"workers": 2}), 400)
        self.assert_error(s.post("/api/train/check", {"workers": 2}), 400)
        self.assertEqual(s.get("/api/summary").json["training"],
                         {"running": False, "resumable": False})


class ReadOnly(Checks):
    def test_read_only_takes_no_lock_offers_no_training_and_never_writes(self):
        with tempfile.TemporaryDirectory() as d:
            path = trained_table(d)
            before = read_bytes(path)
            with Served("t.dat", "--read-only", cwd=d) as s:
                summary = s.get("/api/summary").json
                self.assertEqual((summary["readOnly"], summary["learnAllowed"]), (True, False))
                self.assert_error(s.post("/api/train", {}), 403)
                self.assert_error(s.post("/api/games", {"learn": True}), 403)
                # A writer may hold the file meanwhile: read-only takes no lock.
                p = tools("train", "t.dat", "--max-games", 10, "--seed", 1, cwd=d)
                self.assertEqual(p.returncode, 3, p.stderr)
                before = read_bytes(path)
                self.play_games(s, 5)
                self.assertEqual(s.stop(), 130)
                self.assertEqual(s.stderr, b"trisolo-tools serve: stopped\n")
            self.assertEqual(read_bytes(path), before)

    def test_games_without_learning_leave_the_file_and_its_records_alone(self):
        # The table's agents without learning only read the table: 200 games over positions it
        # has never met add no record and change no value, and the stop writes nothing.
        rng = random.Random(4)
        with tempfile.TemporaryDirectory() as d:
            path = trained_table(d, games=300)
            before = read_bytes(path)
            with Served("t.dat", "--learn", cwd=d) as s:
                records = s.get("/api/summary").json["records"]
                for k in range(200):
                    opponent = ["sarsa", "q"][k % 2]
                    g = s.post("/api/games", {"opponent": opponent, "first": "random"}).json
                    while not g["over"]:
                        cell = rng.choice([i for i in range(9) if g["cells"][i] == 0])
                        g = s.post("/api/games/%s/moves" % g["id"], {"cell": cell}).json
                    self.assertFalse(g["saved"])
                self.play_games(s, 8)
                s.get("/api/eval")
                self.assertEqual(s.get("/api/summary").json["records"], records)
                self.assertEqual(s.stop(), 130)
                self.assertEqual(s.stderr, b"trisolo-tools serve: stopped; nothing was learned, "
                                           b"t.dat is as it was\n")
            self.assertEqual(read_bytes(path), before)
            self.assertEqual(sorted(os.listdir(d)), ["t.dat", "t.dat.lock"])

    def play_games(self, s, count):
        for k in range(count):
            g = s.post("/api/games", {"opponent": ["q", "sarsa", "minimax", "random"][k % 4]}).json
            while not g["over"]:
                g = s.post("/api/games/%s/moves" % g["id"], {"cell": g["cells"].index(0)}).json


class Games(Checks):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.file = trained_table(cls.dir.name)
        cls.table = read_values(cls.file)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_every_endpoint_answers_json_of_its_shape(self):
        with Served(self.file, cwd=self.dir.name) as s:
            for name in ["index.html", "app.css", "app.js"]:
                for path in (["/", "/index.html"] if name == "index.html" else ["/" + name]):
                    with self.subTest(path=path):
                        a = s.get(path)
                        self.assertEqual(a.status, 200)
                        self.assertEqual(a.body, read_bytes(os.path.join(WEB, name)))
                        kind = {"html": "text/html", "css": "text/css",
                                "js": "text/javascript"}[name.rsplit(".", 1)[1]]
                        self.assertEqual(a.headers["content-type"], kind + "; charset=utf-8")
                        self.assertIn("default-src 'self'",
                                      a.headers["content-security-policy"])
            summary = s.get("/api/summary")
            self.assertEqual(summary.headers["content-type"], "application/json; charset=utf-8")
            self.assertEqual(summary.json["file"], self.file)
            self.assertEqual(summary.json["records"], len(self.table))
            self.assertEqual(summary.json["learned"],
                             sum(any(v != 0 for v in m.values()) for m in self.table.values()))
            self.assertEqual(summary.json["limits"],
                             {"games": 1000, "idleMinutes": 30, "streams": 8, "body": 65536})
            g = s.post("/api/games", {"first": "agent"})
            self.assertEqual(g.status, 201)
            self.assertEqual(set(g.json), {"id", "opponent", "learn", "first", "cells", "toMove",
                                           "agentMove", "over", "result", "line", "agentView",
                                           "view", "lessons"})
            self.assertEqual(s.get("/api/games/" + g.json["id"]).json, g.json)
            m = s.post("/api/games/%s/moves" % g.json["id"], {"cell": g.json["cells"].index(0)})
            self.assertEqual(set(m.json) - set(g.json), {"personMove", "saved"})
            e = s.get("/api/eval").json
            self.assertEqual(set(e), {"verdict", "shares", "best", "blunders", "suboptimal",
                                      "givingAway"})
            self.assertEqual({seat: set(b) for seat, b in e["best"].items()},
                             {"first": {"wins", "givingAway"}, "second": {"wins", "givingAway"}})
            self.assertAlmostEqual(e["best"]["first"]["wins"], 100 * 191 / 192)
            self.assertAlmostEqual(e["best"]["second"]["wins"], 100 * 866 / 945)
            self.assertEqual(sum(b["givingAway"] for b in e["best"].values()),
                             len(e["givingAway"]))
            for place in e["givingAway"]:
                self.assertEqual(set(place), {"board", "picture", "move", "outcome", "wins",
                                              "best", "bestWins", "seat"})
                self.assertNotIn(place["move"], place["best"])
                self.assertEqual(place["picture"].count("/"), 2)
            self.assertEqual(s.post("/api/train/stop").json, {"stopping": False})
            stream = EventStream(s)
            self.assertEqual(stream.status, 200)
            self.assertIn("Content-Type: text/event-stream", stream.head)
            self.assertEqual(stream.next(), ("reset", {"seed": None, "running": False}))
            stream.close()

    def test_whole_games_follow_the_rules_and_the_table(self):
        rng = random.Random(11)
        with Served(self.file, cwd=self.dir.name) as s:
            for opponent in ["q", "sarsa", "minimax", "random"]:
                for first in ["me", "agent", "random"]:
                    with self.subTest(opponent=opponent, first=first):
                        self.play_checked(s, opponent, first, rng)

    def play_checked(self, s, opponent, first, rng):
        g = s.post("/api/games", {"opponent": opponent, "first": first}).json
        self.assertEqual((g["opponent"], g["learn"]), (opponent, False))
        if first != "random":
            self.assertEqual(g["first"], first)
        cells = EMPTY
        if g["first"] == "agent":
            cells = self.check_agent_move(opponent, cells, g)
        self.assertEqual(tuple(g["cells"]), cells)
        while not over(cells):
            self.assertEqual(g["toMove"], "O")
            self.assert_position(g["view"], cells, 2)
            cell = rng.choice(free(cells))
            g = s.post("/api/games/%s/moves" % g["id"], {"cell": cell}).json
            self.assertEqual(g["personMove"], cell)
            cells = mark(cells, cell, 2)
            if not over(cells):
                cells = self.check_agent_move(opponent, cells, g)
            else:
                self.assertEqual(g["agentMove"], None)
            self.assertEqual(tuple(g["cells"]), cells)
        self.assertEqual((g["over"], g["toMove"], g["line"]), (True, None, rules_line(cells)))
        self.assertEqual(g["result"], {0: "draw", 1: "agent", 2: "person"}[winner(cells)])
        self.assert_position(g["view"], cells, 1)

    def check_agent_move(self, opponent, cells, g):
        move = g["agentMove"]
        self.assertIn(move, free(cells))
        view = g["agentView"]
        # Only the Q-learning agent's view holds its values with its greedy rule; the view of
        # each other opponent is its own (Views).
        self.assert_position(view, cells, 1, self.table if opponent == "q" else None)
        known = self.table.get(cells) or {c: 0.0 for c in free(cells)}
        if opponent == "q":
            self.assertEqual(move, greedy(cells, known))
        elif opponent == "sarsa":
            # The first largest value, without the Q-learning agent's look for a win.
            self.assertEqual(move, max(known, key=lambda c: (known[c], -list(known).index(c))))
            self.assertEqual(view["greedy"], move)
        elif opponent == "minimax":
            self.assertEqual(value(mark(cells, move, 1), 2), value(cells, 1))
        return mark(cells, move, 1)

    def test_values_equal_what_show_prints(self):
        with Served(self.file, cwd=self.dir.name) as s:
            # The judged positions the file holds (the others have no record to show), and
            # the first records besides.
            records = list(read_table(self.file))
            positions = {item["board"] for key in ["blunders", "suboptimal"]
                         for item in s.get("/api/eval").json[key]} & set(records)
            self.assertGreater(len(positions), 5)
            positions |= set(records[:40])
            shown = tools("show", self.file, *sorted(positions), cwd=self.dir.name)
            self.assertEqual(shown.returncode, 0, shown.stderr)
            blocks = re.findall(r"board (\d+) \(.*?\n(.*?)best move: (\w+)\n",
                                shown.stdout.decode(), re.S)
            self.assertEqual(len(blocks), len(positions))
            for board, drawing, best in blocks:
                with self.subTest(board=board):
                    view = s.get("/api/position?board=%s&toMove=X" % board).json
                    values = re.findall(r"Q\((\d)\)=([^,]+), ", drawing)
                    mine = {m["cell"]: m["value"] for m in view["moves"]}
                    self.assertEqual([(c, "%g" % mine[int(c)]) for c, _ in values], values)
                    cells = cells_of(int(board))
                    self.assert_position(view, cells, 1, self.table)
                    if not any(winner(mark(cells, c, 1)) for c in free(cells)):
                        self.assertEqual(view["greedy"], int(best))
            missing = next(b for b in range(3 ** 9) if cells_of(b) not in self.table and
                           not over(cells_of(b)) and cells_of(b).count(1) == cells_of(b).count(2))
            view = s.get("/api/position?board=%d" % missing).json
            self.assertEqual((view["record"], view["toMove"]), (False, "X"))
            self.assertTrue(all(m["value"] is None for m in view["moves"]))

    def test_the_judgement_equals_what_eval_prints(self):
        with Served(self.file, cwd=self.dir.name) as s:
            e = s.get("/api/eval").json
        printed = tools("eval", self.file, 1, cwd=self.dir.name).stdout.decode()
        v = e["verdict"]
        for seat in ["first", "second"]:
            line = re.search(r"moving %s: +worst outcome (\w+)(?:, e\.g\. (.*))?\n" % seat, printed)
            self.assertEqual((v[seat]["worst"], v[seat]["line"]), line.groups())
        counts = re.search(r"positions it reaches: (\d+), where its move is not minimax-optimal: "
                           r"(\d+)", printed).groups()
        self.assertEqual((v["reached"], v["suboptimal"]), tuple(map(int, counts)))
        self.assertEqual(v["unbeatable"], "unbeatable: yes" in printed)
        self.assertEqual(len(e["suboptimal"]), v["suboptimal"])
        shares = re.findall(r"moving (first|second): +([\d.]+) % / ([\d.]+) % / ([\d.]+) %",
                            printed)
        for seat, *percent in shares:
            mine = e["shares"][seat]
            self.assertEqual(["%.2f" % mine[k] for k in ["wins", "draws", "losses"]], percent)
            self.assertAlmostEqual(sum(mine.values()), 100, places=9)
        listed = tools("eval", self.file, "--blunders", cwd=self.dir.name).stdout.decode()
        blunders = re.findall(r"^ +(\d+)  (\S+)  (\d) +(yes|no) +(yes|no)$", listed, re.M)
        self.assertEqual([(str(b["board"]), b["picture"], str(b["move"]),
                           "yes" if b["trained"] else "no",
                           "yes" if b["perfectLeadsThere"] else "no") for b in e["blunders"]],
                         blunders)
        for item in e["suboptimal"]:
            cells = cells_of(item["board"])
            best = [c for c in free(cells) if value(mark(cells, c, 1), 2) == value(cells, 1)]
            self.assertEqual(item["best"], best)
            self.assertNotIn(item["move"], best)
            self.assertEqual(item["move"], greedy(cells, self.table.get(cells) or
                                                  {c: 0.0 for c in free(cells)}))

    def test_learning_games_learn_and_save_after_each_game(self):
        with tempfile.TemporaryDirectory() as d:
            path = trained_table(d)
            before = read_values(path)
            with Served("t.dat", "--learn", "--alpha", 0.5, "--gamma", 0.9, cwd=d) as s:
                self.assertTrue(s.get("/api/summary").json["learnAllowed"])
                for opponent in ["q", "sarsa"]:
                    g = s.post("/api/games", {"opponent": opponent, "learn": True,
                                              "first": "agent"}).json
                    self.assertTrue(g["learn"])
                    while True:
                        g = s.post("/api/games/%s/moves" % g["id"],
                                   {"cell": g["cells"].index(0)}).json
                        if g["over"]:
                            break
                        self.assertFalse(g["saved"])
                    self.assertTrue(g["saved"])
                    after = read_values(path)
                    self.assertNotEqual(after, before, opponent)
                    before = after
                self.assertEqual(s.stop(), 130)
                self.assertEqual(s.stderr, b"trisolo-tools serve: stopped; what was learned is "
                                           b"saved in t.dat\n")
            self.assertEqual(tools("check", "t.dat", cwd=d).returncode, 0)

    def test_at_most_1000_unfinished_games_and_a_finished_one_makes_room(self):
        with Served(self.file, cwd=self.dir.name) as s:
            first = None
            for k in range(1000):
                a = s.post("/api/games", {"first": "me", "opponent": "random"})
                self.assertEqual(a.status, 201, (k, a))
                first = first or a.json["id"]
            self.assert_error(s.post("/api/games", {}), 503)
            self.assertEqual(s.get("/api/summary").json["games"], 1000)
            g = s.get("/api/games/" + first).json
            while not g["over"]:
                g = s.post("/api/games/%s/moves" % first, {"cell": g["cells"].index(0)}).json
            self.assertEqual(s.post("/api/games", {}).status, 201)
            self.assert_error(s.get("/api/games/" + first), 404)
            self.assert_error(s.post("/api/games", {}), 503)


class Views(Checks):
    def test_the_agents_view_is_the_opponent_playing_and_names_its_move(self):
        """The learners' values, the minimax player's best moves, the random player's even
        chances; the cell it played, the game's last move the person's or not."""
        with tempfile.TemporaryDirectory() as d:
            path = trained_table(d)
            table = read_values(path)
            with Served("t.dat", cwd=d) as s:
                for opponent in ["q", "sarsa", "minimax", "random"]:
                    for first in ["agent", "me"]:
                        with self.subTest(opponent=opponent, first=first):
                            g = s.post("/api/games", {"opponent": opponent, "first": first}).json
                            while not g["over"]:
                                g = s.post("/api/games/%s/moves" % g["id"],
                                           {"cell": g["cells"].index(0)}).json
                                view = g["agentView"]
                                if g["agentMove"] is not None:
                                    self.assertEqual(view["played"], g["agentMove"])
                            seen = tuple(view["cells"])
                            self.assertEqual(seen[view["played"]], 0)
                            self.assertEqual(g["cells"][view["played"]], 1)
                            moves = {m["cell"]: m for m in view["moves"]}
                            self.assertEqual(sorted(moves), free(seen))
                            reads = {"q": "values", "sarsa": "values", "minimax": "exact",
                                     "random": "uniform"}[opponent]
                            self.assertEqual(view["reads"], reads)
                            if opponent == "q":
                                self.assert_position(view, seen, 1, table)
                            if reads == "values":
                                known = table.get(seen, {})
                                self.assertEqual({c: m["value"] for c, m in moves.items()},
                                                 {c: known.get(c) for c in moves})
                            else:
                                self.assertTrue(all(m["value"] is None for m in moves.values()))
                                self.assertIsNone(view["greedy"])
                            if reads == "exact":
                                best = max(value(mark(seen, c, 1), 2) for c in moves)
                                self.assertEqual(view["best"], [c for c in sorted(moves) if
                                                                value(mark(seen, c, 1), 2) ==
                                                                best])
                                self.assertIn(view["played"], view["best"])
                            if reads == "uniform":
                                self.assertEqual({m["chance"] for m in moves.values()},
                                                 {1 / len(moves)})
                self.assertEqual(s.stop(), 130)


class Training(Checks):
    def test_the_judgement_follows_the_table_within_a_chunk(self):
        with tempfile.TemporaryDirectory() as d:
            with Served("s.dat", cwd=d) as s:
                stream = EventStream(s)
                stream.next()
                # One chunk for the whole run: no check comes to tell of the games.
                a = s.post("/api/train", {"seed": 3, "chunk": 100000000, "maxGames": 100000000,
                                          "opponent": "random"})
                self.assertEqual(a.status, 202)
                self.assertEqual(stream.next()[0], "reset")
                self.assertEqual(stream.next()[0], "check")
                judged = [s.get("/api/eval").json]
                time.sleep(0.3)
                judged.append(s.get("/api/eval").json)
                self.assertEqual(s.post("/api/train/stop").status, 200)
                self.assertEqual(stream.until("done")[-1][0], "done")
                stream.close()
                self.assertEqual(s.stop(), 130)
            # Thousands of games were learned between the two, all in the one chunk.
            self.assertNotEqual(judged[0]["shares"], judged[1]["shares"])

    def test_a_run_certifies_with_its_events_in_order_as_train_runs_it(self):
        with tempfile.TemporaryDirectory() as d:
            with Served("s.dat", cwd=d) as s:
                early = EventStream(s)
                self.assertEqual(early.next(), ("reset", {"seed": None, "running": False}))
                a = s.post("/api/train", {"seed": 7, "chunk": 2000})
                self.assertEqual((a.status, a.json), (202, {"started": True, "seed": 7}))
                events = early.until("done")
                # A stream opened later replays the run.
                late = EventStream(s)
                self.assertEqual(late.until("done"), events)
                judged = s.get("/api/eval").json
                verdict, shares = judged["verdict"], judged["shares"]
                self.assertFalse(s.get("/api/summary").json["training"]["running"])
                # A run on a table certified already plays no game and leaves the file alone.
                path = os.path.join(d, "s.dat")
                saved, inode = read_bytes(path), os.stat(path).st_ino
                self.assertEqual(s.post("/api/train", {"seed": 8}).status, 202)
                self.assertEqual(late.until("done")[-1][1]["games"], 0)
                self.assertEqual((read_bytes(path), os.stat(path).st_ino), (saved, inode))
                early.close()
                late.close()
                self.assertEqual(s.stop(), 130)
            # serve trains through train's own loop, with its recipe.
            p = tools("train", "t.dat", "--seed", 7, "--chunk", 2000, cwd=d)
            self.assertEqual(p.returncode, 0, p.stderr)
            # The same games as train plays for the seed, value for value, and so the same
            # certified moment and the same table: the checks only read it.
            self.assertEqual(read_bytes(os.path.join(d, "s.dat")),
                             read_bytes(os.path.join(d, "t.dat")))
        name, reset = events[0]
        self.assertEqual((name, reset["seed"], reset["running"], reset["chunk"]),
                         ("reset", 7, True, 2000))
        checks = [data for name, data in events[1:-1]]
        self.assertEqual([name for name, _ in events[1:-1]], ["check"] * len(checks))
        self.assertEqual([c["games"] for c in checks], [2000 * k for k in range(len(checks))])
        # It ends at the first check that finds it unbeatable and giving no wins away.
        self.assertEqual([c["certified"] and c["givingAway"] == 0 for c in checks],
                         [False] * (len(checks) - 1) + [True])
        seconds = [c["seconds"] for c in checks]
        self.assertEqual(seconds, sorted(seconds))
        self.assertEqual(events[-1], ("done", {"certified": True, "best": True, "stopped": False,
                                               "resumable": False,
                                               "games": checks[-1]["games"], "saved": True,
                                               "seconds": events[-1][1]["seconds"],
                                               "nextSteps": []}))
        # Every check after the first brings the last game of its chunk, as it was played.
        self.assertIsNone(checks[0]["game"])
        for c in checks[1:]:
            self.assert_recorded(c["game"], c["games"])
        # The last check judged the table the run left.
        last = checks[-1]
        self.assertEqual((last["first"], last["second"], last["reached"], last["suboptimal"]),
                         (verdict["first"]["worst"], verdict["second"]["worst"],
                          verdict["reached"], verdict["suboptimal"]))
        self.assertEqual(last["shares"], shares)
        self.assertTrue(verdict["unbeatable"])
        self.assertEqual(judged["givingAway"], [])
        self.assertEqual(shares["second"]["wins"], judged["best"]["second"]["wins"])

    def test_one_run_at_a_time_and_stop_ends_it_saved(self):
        with tempfile.TemporaryDirectory() as d:
            with Served("t.dat", cwd=d) as s:
                # Always exploring, against random play: it learns and never certifies.
                body = {"learner": "sarsa", "epsilon": 0, "opponent": "random", "chunk": 200000,
                        "maxGames": 999999999}
                stream = EventStream(s)
                # The stream's opening state is read before the run starts: a stream that first
                # reads after the run's reset starts from that reset alone.
                self.assertEqual(stream.next()[0], "reset")
                self.assertEqual(s.post("/api/train", body).status, 202)
                self.assertEqual(stream.next()[0], "reset")
                self.assertEqual(stream.next()[1]["games"], 0)
                self.assertTrue(s.get("/api/summary").json["training"]["running"])
                self.assert_error(s.post("/api/train", {}), 409)
                self.assertEqual(s.post("/api/train/stop").json, {"stopping": True})
                events = stream.until("done")
                done = events[-1][1]
                self.assertEqual((done["certified"], done["stopped"], done["saved"]),
                                 (False, True, True))
                self.assertEqual(events[-2][1]["games"], done["games"])
                self.assertEqual(s.post("/api/train/stop").json, {"stopping": False})
                self.assertGreater(s.get("/api/summary").json["learned"], 0)
                stream.close()
                self.assertEqual(s.stop(), 130)
                self.assertEqual(s.stderr, b"trisolo-tools serve: stopped; what was learned is "
                                           b"saved in t.dat\n")
            self.assertEqual(tools("check", "t.dat", cwd=d).returncode, 0)

    def test_a_stopped_run_resumes_with_the_games_of_the_run_without_the_stop(self):
        # Never certified (always exploring, against random play): it plays all its games,
        # long enough to be stopped in the middle of a chunk.
        run = {"learner": "sarsa", "epsilon": 0, "opponent": "random", "chunk": 20000,
               "maxGames": 300000, "seed": 5}
        with tempfile.TemporaryDirectory() as d:
            with Served("s.dat", cwd=d) as s:
                stream = EventStream(s)
                self.assertEqual(stream.next()[0], "reset")
                self.assert_error(s.post("/api/train/resume"), 409)
                self.assertEqual(s.post("/api/train", run).status, 202)
                stream.until("check")
                self.assertEqual(s.post("/api/train/stop").json, {"stopping": True})
                events = stream.until("done")
                done = events[-1][1]
                self.assertEqual((done["stopped"], done["resumable"], done["saved"]),
                                 (True, True, True))
                self.assertLess(done["games"], run["maxGames"])
                self.assertEqual(s.get("/api/summary").json["training"],
                                 {"running": False, "resumable": True})
                # A game in between draws on its own thread, not from the run's stream.
                game = s.post("/api/games", {"opponent": "random", "first": "me"}).json
                self.assertEqual(s.post("/api/games/%s/moves" % game["id"], {"cell": 4}).status,
                                 200)
                a = s.post("/api/train/resume")
                self.assertEqual((a.status, a.json),
                                 (202, {"started": True, "seed": 5, "resumed": True}))
                self.assert_error(s.post("/api/train/resume"), 409)
                self.assertEqual(stream.next(), ("resume", {"seed": 5, "games": done["games"]}))
                after = stream.until("done")
                self.assertEqual([n for n, _ in after[:-1]], ["check"] * (len(after) - 1))
                self.assertEqual(after[-1][1]["games"], run["maxGames"])
                self.assertFalse(after[-1][1]["resumable"])
                self.assertEqual(s.get("/api/summary").json["training"],
                                 {"running": False, "resumable": False})
                stream.close()
                self.assertEqual(s.stop(), 130)
            p = tools("train", "t.dat", "--learner", "sarsa", "--epsilon", 0, "--opponent",
                      "random", "--chunk", 20000, "--max-games", 300000, "--seed", 5, cwd=d)
            self.assertEqual(p.returncode, 3, p.stderr)
            self.assertEqual(read_bytes(os.path.join(d, "s.dat")),
                             read_bytes(os.path.join(d, "t.dat")))

    def test_at_most_8_event_streams(self):
        with tempfile.TemporaryDirectory() as d, Served("t.dat", cwd=d) as s:
            streams = [EventStream(s) for _ in range(8)]
            self.assertEqual([st.status for st in streams], [200] * 8)
            ninth = EventStream(s)
            self.assertEqual(ninth.status, 503)
            ninth.close()
            streams.pop().close()
            # The server sees the reader leave as it closes, well before the next comment.
            closed = time.monotonic()
            while True:
                again = EventStream(s)
                if again.status == 200 or time.monotonic() > closed + 30:
                    break
                again.close()
                time.sleep(0.05)
            self.assertEqual(again.status, 200)
            self.assertLess(time.monotonic() - closed, 1.9)  # before the first comment, at 2 s
            for st in streams + [again]:
                st.close()


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


class Watching(Checks):
    """Runs from an empty table and past certification, at a pace: FILE's table kept beside it
    until it is kept or restored, a pace that changes when the games are played and nothing
    else, and what a learning game taught."""

    def run_(self, s, stream, body):
        """Starts a run and follows it: its events, from its reset to its end."""
        a = s.post("/api/train", body)
        self.assertEqual(a.status, 202, a)
        events = stream.until("done")
        self.assertEqual(events[0][0], "reset")
        return events

    def test_a_run_from_empty_keeps_the_table_beside_until_it_is_kept_or_restored(self):
        with tempfile.TemporaryDirectory() as d:
            path, copy = trained_table(d), os.path.join(d, "t.dat.before")
            before = read_bytes(path)
            body = {"fromEmpty": True, "seed": 11, "maxGames": 1000, "chunk": 500}
            with Served("t.dat", "--learn", cwd=d) as s:
                summary = s.get("/api/summary").json
                self.assertEqual((summary["before"], summary["beforeName"]),
                                 (None, "t.dat.before"))
                game = s.post("/api/games", {"first": "me", "learn": True}).json
                stream = EventStream(s)
                stream.next()
                events = self.run_(s, stream, body)
                self.assertEqual(read_bytes(copy), before)
                self.assertEqual(s.get("/api/summary").json["before"], "t.dat.before")
                # The game's agent held records of the table that was emptied: it is gone.
                gone = s.post("/api/games/%s/moves" % game["id"], {"cell": 4})
                self.assert_error(gone, 404)
                # A second run from empty keeps the table as it was before the first.
                self.run_(s, stream, dict(body, seed=12))
                self.assertEqual(read_bytes(copy), before)
                stream.close()
                self.assertEqual(s.stop(), 130)
                self.assertIn(b"trisolo-tools serve: training from an empty table; the table as "
                              b"it was is kept as t.dat.before\n", s.stderr)
            # From empty is from nothing: the run train makes on a new file, game for game.
            self.assertEqual(events[1][1]["games"], 0)
            p = tools("train", "e.dat", "--seed", 12, "--max-games", 1000, "--chunk", 500, cwd=d)
            self.assertEqual(p.returncode, 3, p.stderr)
            trained = read_bytes(os.path.join(d, "e.dat"))
            self.assertEqual(read_bytes(path), trained)
            # The next serve finds the copy and offers it: going back restores it, saved, and
            # removes the copy; keeping the new table removes it too.
            with Served("t.dat", cwd=d) as s:
                self.assertEqual(s.get("/api/summary").json["before"], "t.dat.before")
                a = s.post("/api/table/restore")
                self.assertEqual(a.json, {"restored": True, "records": len(read_table(path))})
                self.assertEqual(read_bytes(path), before)
                self.assertFalse(os.path.exists(copy))
                self.assertIsNone(s.get("/api/summary").json["before"])
                self.assert_error(s.post("/api/table/restore"), 409)
                self.assert_error(s.post("/api/table/keep"), 409)
                stream = EventStream(s)
                stream.next()
                self.run_(s, stream, dict(body, seed=12))
                self.assertEqual(s.post("/api/table/keep").json["kept"], True)
                self.assertFalse(os.path.exists(copy))
                self.assertEqual(read_bytes(path), trained)
                stream.close()
                self.assertEqual(s.stop(), 130)

    def test_the_pace_changes_when_the_games_are_played_never_what_is_learned(self):
        """Three runs of one seed from an empty table: as fast as it goes, at 600 games a
        second, and at 20 a second sped up after its first check. The same checks, the same
        recorded games and the same table."""
        def figures(events):
            return [{k: v for k, v in data.items() if k != "seconds"}
                    for name, data in events if name == "check"]

        body = {"fromEmpty": True, "seed": 5, "chunk": 300, "maxGames": 900,
                "untilCertified": False}
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "s.dat")
            with Served("s.dat", cwd=d) as s:
                stream = EventStream(s)
                stream.next()
                fast = self.run_(s, stream, dict(body, pace=0))
                table = read_bytes(path)
                paced = self.run_(s, stream, dict(body, pace=600))
                self.assertEqual(read_bytes(path), table)
                self.assertEqual(figures(paced), figures(fast))
                # 899 games after the first, at 600 a second.
                self.assertGreaterEqual(paced[-1][1]["seconds"], 1.45)
                a = s.post("/api/train", dict(body, pace=20))
                self.assertEqual(a.status, 202)
                changed = stream.until("check")
                self.assertEqual(s.post("/api/train/pace", {"pace": 0}).json, {"changed": True})
                changed += stream.until("done")
                self.assertEqual(read_bytes(path), table)
                self.assertEqual(figures(changed), figures(fast))
                self.assertEqual(s.post("/api/train/pace", {"pace": 0}).json, {"changed": False})
                self.assert_error(s.post("/api/train/pace", {}), 400)
                stream.close()
                self.assertEqual(s.stop(), 130)
        self.assertEqual(len(figures(fast)), 4)
        self.assertEqual(fast[-1][1]["games"], 900)

    def test_a_run_goes_on_past_certification_for_its_games(self):
        with tempfile.TemporaryDirectory() as d:
            p = tools("train", "c.dat", "--seed", 7, cwd=d)
            self.assertEqual(p.returncode, 0, p.stderr)
            with Served("c.dat", cwd=d) as s:
                stream = EventStream(s)
                stream.next()
                events = self.run_(s, stream, {"untilCertified": False, "maxGames": 1000,
                                               "chunk": 500, "seed": 1, "pace": 0})
                stream.close()
                self.assertEqual(s.stop(), 130)
        checks = [data for name, data in events if name == "check"]
        self.assertEqual([c["games"] for c in checks], [0, 500, 1000])
        self.assertTrue(checks[0]["certified"])
        done = events[-1][1]
        self.assertEqual((done["games"], done["stopped"], done["saved"]), (1000, False, True))

    def test_a_run_whose_games_run_out_ends_with_trains_advice_in_the_forms_words(self):
        """From an empty table, against the random player; then, at alfa 0 so that nothing
        changes, on an unbeatable table that gives wins away, where only the opponent is left to
        mend (the page has no setting to stop at the first unbeatable table)."""
        with tempfile.TemporaryDirectory() as d:
            p = tools("train", "n.dat", "--seed", 1, "--opponent", "noisy:0.45", "--until",
                      "certified", cwd=d)
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertIn(b"3 positions give wins away", p.stdout)
            with Served("n.dat", cwd=d) as s:
                stream = EventStream(s)
                stream.next()
                advice = {}
                for what, body in [("empty", {"fromEmpty": True, "opponent": "random"}),
                                   ("unbeatable", {"alfa": 0, "opponent": "minimax"})]:
                    if what == "unbeatable":
                        self.assertEqual(s.post("/api/table/restore").json["restored"], True)
                    events = self.run_(s, stream, dict(body, maxGames=500, seed=2, pace=0))
                    done = events[-1][1]
                    self.assertEqual((done["stopped"], done["games"]), (False, 500))
                    advice[what] = (done["certified"], done["best"], done["nextSteps"])
                stream.close()
                self.assertEqual(s.stop(), 130)
        more = "more games: train again, from the saved table, or a larger max games"
        self.assertEqual(advice["empty"], (False, False, [
            more, "the sparring trainer, opponent sparring:1 (random play lets mistakes pass)"]))
        self.assertEqual(advice["unbeatable"], (True, False, [
            more, "the sparring trainer, opponent sparring:1, punishes wins given away"]))

    def test_a_learning_games_lessons_are_its_updates_as_the_file_keeps_them(self):
        with tempfile.TemporaryDirectory() as d:
            path = trained_table(d)
            with Served("t.dat", "--learn", "--alfa", 0.5, "--gamma", 0.9, cwd=d) as s:
                for opponent in ["q", "sarsa"]:
                    for first in ["agent", "me"]:
                        with self.subTest(opponent=opponent, first=first):
                            before = read_values(path)
                            g = s.post("/api/games", {"opponent": opponent, "first": first,
                                                      "learn": True}).json
                            while not g["over"]:
                                g = s.post("/api/games/%s/moves" % g["id"],
                                           {"cell": g["cells"].index(0)}).json
                            self.assert_lessons(g, before, read_values(path), opponent)
                plain = s.post("/api/games", {"opponent": "q", "first": "agent"}).json
                self.assertEqual(plain["lessons"], [])
                self.assertEqual(s.stop(), 130)

    def assert_lessons(self, game, before, after, opponent):
        lessons, final = game["lessons"], tuple(game["cells"])
        # One update of each of the agent's moves, in order, the last at the end.
        self.assertEqual(len(lessons), final.count(1))
        self.assertEqual([u["next"] is None for u in lessons],
                         [False] * (len(lessons) - 1) + [True])
        reward = {"agent": 100, "draw": -50, "person": -100}[game["result"]]
        for k, u in enumerate(lessons):
            cells = tuple(u["cells"])
            self.assertEqual(u["board"], board_id(cells))
            self.assertEqual(cells.count(1), k)
            self.assertEqual((cells[u["move"]], final[u["move"]]), (0, 1))
            self.assertEqual((u["alfa"], u["gamma"]), (f32(0.5), f32(0.9)))
            # Each position comes once in a game: its old value is the file's before it.
            self.assertEqual(u["old"], before.get(cells, {}).get(u["move"], 0.0))
            if u["next"] is None:
                self.assertEqual(u["reward"], reward)
                new = (u["reward"] - u["old"]) * u["alfa"] + u["old"]
            else:
                self.assertEqual(u["reward"], 0)
                new = ((u["next"] * u["gamma"] + u["reward"]) - u["old"]) * u["alfa"] + u["old"]
                if opponent == "q":
                    # The greedy move it looked ahead to is the move it then made.
                    self.assertEqual(u["next"], lessons[k + 1]["old"])
            self.assertEqual(u["value"], f32(new))
            self.assertEqual(after[cells][u["move"]], u["value"])


class Stopping(Checks):
    def test_ctrl_c_while_training_playing_and_streaming_saves_and_ends_with_130(self):
        for sig, status in [(signal.SIGINT, 130), (signal.SIGTERM, 143)]:
            with self.subTest(sig=sig), tempfile.TemporaryDirectory() as d:
                with Served("t.dat", "--learn", cwd=d) as s:
                    streams = [EventStream(s) for _ in range(3)]
                    body = {"learner": "sarsa", "epsilon": 0, "opponent": "random",
                            "chunk": 200000, "maxGames": 999999999}
                    self.assertEqual(s.post("/api/train", body).status, 202)
                    games = [s.post("/api/games", {"learn": True, "first": "agent"}).json
                             for _ in range(3)]
                    for g in games:
                        s.post("/api/games/%s/moves" % g["id"], {"cell": g["cells"].index(0)})
                    for st in streams:
                        self.assertEqual(st.until("check")[-1][1]["games"], 0)
                    # The run has learned something that only the stop's save keeps: it saves
                    # at its end, and the unfinished games have learned no value yet.
                    end = time.monotonic() + WAIT
                    while s.get("/api/summary").json["learned"] == 0:
                        self.assertLess(time.monotonic(), end)
                        time.sleep(0.01)
                    self.assertEqual(s.stop(sig), status, s.stderr[:6000])
                    self.assertEqual(s.stderr, b"trisolo-tools serve: stopped; what was learned "
                                               b"is saved in t.dat\n")
                    for st in streams:
                        rest = []
                        while True:
                            event = st.next()
                            if event is None:
                                break
                            rest.append(event[0])
                        self.assertTrue(st.ended)
                        st.close()
                self.assertEqual(tools("check", "t.dat", cwd=d).returncode, 0)
                learned = [r for r in read_table(os.path.join(d, "t.dat")).values() if any(r[1])]
                self.assertTrue(learned)

    def test_a_failed_last_save_gives_status_1(self):
        with tempfile.TemporaryDirectory() as d, Served("/dev/full", "--learn", cwd=d) as s:
            g = s.post("/api/games", {"learn": True, "first": "me"}).json
            while not g["over"]:
                g = s.post("/api/games/%s/moves" % g["id"], {"cell": g["cells"].index(0)}).json
            self.assertFalse(g["saved"])
            self.assertEqual(s.stop(), 1)
            lines = s.stderr.decode().splitlines()
            self.assertTrue(lines and all(l.startswith("trisolo-tools serve: ") for l in lines))
            self.assertIn("could not save", lines[-1])
            self.assertNotIn("saved in", s.stderr.decode())

    def test_port_in_use_lock_and_bad_words(self):
        with tempfile.TemporaryDirectory() as d, Served("t.dat", cwd=d) as s:
            p = tools("serve", "u.dat", "--port", s.port, cwd=d)
            self.assertEqual((p.returncode, p.stdout), (1, b""))
            self.assertEqual(p.stderr, b"trisolo-tools serve: port %d is in use\n" % s.port)
            # The port is had before the file is claimed: nothing is left beside u.dat.
            self.assertFalse(os.path.exists(os.path.join(d, "u.dat.lock")))
            p = tools("serve", "t.dat", "--port", 0, cwd=d)
            self.assertEqual((p.returncode, p.stdout), (1, b""))
            self.assertEqual(p.stderr, b"trisolo-tools serve: t.dat is in use by another run\n")
            with Served("t.dat", "--read-only", cwd=d) as alongside:
                self.assertEqual(alongside.get("/api/summary").status, 200)
                self.assertEqual(alongside.stop(), 130)
            bad = [["--port", "x"], ["--port", "65536"], ["--port", "-1"], ["--bind", "localhost"],
                   ["--bind", "0.0.0.0"], ["--bind", "::"], ["--bind", "::0"],
                   ["--bind", "0:0:0:0:0:0:0:0"], ["--bind", "::ffff:0.0.0.0"],
                   ["--allow-host", "a b"],
                   ["--allow-host", "evil.example:80"], ["--read-only", "--learn"],
                   ["--alfa", "0.5"], ["--learn", "--alfa", "2"], ["--learn", "--gamma", "nan"],
                   ["--idle-minutes", "0"], ["--idle-minutes", "-1"], ["--idle-minutes", "inf"],
                   ["--idle-minutes", "1e-300"], ["--idle-minutes", "0x10"],
                   ["--idle-minutes", "0.5"], ["--idle-minutes", "1441"], ["--no-token", "x"],
                   ["--frobnicate"], ["v.dat"]]
            for words in bad:
                with self.subTest(words=words):
                    p = tools("serve", "w.dat", *words, cwd=d)
                    self.assertEqual((p.returncode, p.stdout), (2, b""), p.stderr)
                    self.assertTrue(p.stderr.startswith(b"trisolo-tools serve: ") and
                                    p.stderr.count(b"\n") == 1, p.stderr)
            # A lock file is never removed; nothing else was left behind, and no lock of a
            # serve that could not listen.
            self.assertEqual(sorted(os.listdir(d)), ["t.dat.lock"])
            p = tools("serve", "w.dat", cwd=d, seed="seven")
            self.assertEqual(p.returncode, 2)

    def test_a_wildcard_bind_warns_and_answers_the_allowed_name(self):
        with tempfile.TemporaryDirectory() as d:
            with Served("t.dat", "--bind", "0.0.0.0", "--allow-host", "board.example",
                        cwd=d) as s:
                for host, status in [("board.example:%d" % s.port, 200),
                                     ("BOARD.example:%d" % s.port, 200),
                                     ("127.0.0.1:%d" % s.port, 200),
                                     ("other.example:%d" % s.port, 403)]:
                    with self.subTest(host=host):
                        self.assertEqual(s.get("/api/summary", headers={"Host": host}).status,
                                         status)
                self.assertEqual(s.stop(), 130)
                self.assertRegex(s.stderr.decode().splitlines()[0],
                                 r"^trisolo-tools serve: warning: listening on every address .*"
                                 r"anyone who can reach port \d+ can play and train on t\.dat$")


class Load(Checks):
    def test_fifty_idle_connections_leave_a_new_game_its_thread(self):
        with tempfile.TemporaryDirectory() as d, Served("t.dat", cwd=d) as s:
            idle = [socket.create_connection(("127.0.0.1", s.port), timeout=WAIT)
                    for _ in range(50)]
            streams = [EventStream(s) for _ in range(8)]
            fresh = s.connect()
            self.assertEqual(s.post("/api/games", {}, connection=fresh).status, 201)
            fresh.close()
            # Had the new game waited for a thread, it would have waited for idle ones to be
            # closed; every one is still open.
            for sock in idle:
                sock.setblocking(False)
                with self.assertRaises(BlockingIOError):
                    sock.recv(1, socket.MSG_PEEK)
                sock.close()
            for st in streams:
                st.close()

    def test_many_clients_play_at_once_while_it_trains_and_the_table_stays_sound(self):
        clients, games = (10, 20) if SANITIZED else (50, 200)
        with tempfile.TemporaryDirectory() as d:
            with Served("t.dat", "--learn", cwd=d) as s:
                self.assertEqual(s.post("/api/train", {"opponent": "random", "chunk": 200000,
                                                       "maxGames": 999999999,
                                                       "learner": "sarsa", "epsilon": 0}).status,
                                 202)
                errors = []

                def client(k):
                    c = s.connect()
                    rng = random.Random(k)
                    try:
                        for n in range(games):
                            opponent = ["q", "sarsa", "minimax", "random"][(k + n) % 4]
                            g = s.post("/api/games", {"opponent": opponent, "learn": opponent in
                                                      ("q", "sarsa") and n % 2 == 0},
                                       connection=c)
                            assert g.status == 201, g
                            g = g.json
                            while not g["over"]:
                                cells = g["cells"]
                                cell = rng.choice([i for i in range(9) if cells[i] == 0])
                                a = s.post("/api/games/%s/moves" % g["id"], {"cell": cell},
                                           connection=c)
                                assert a.status == 200, a
                                assert a.json["cells"][cell] == 2, a
                                assert sum(x != y for x, y in zip(cells, a.json["cells"])) in \
                                    (1, 2), a
                                g = a.json
                    except Exception as e:  # reported below, with the client's number
                        errors.append((k, repr(e)))
                    finally:
                        c.close()

                threads = [threading.Thread(target=client, args=(k,)) for k in range(clients)]
                for t in threads:
                    t.start()
                for t in threads:
                    t.join(WAIT * 5)
                self.assertEqual(errors, [])
                self.assertFalse(any(t.is_alive() for t in threads))
                self.assertEqual(s.stop(), 130)
            self.assertEqual(tools("check", "t.dat", cwd=d).returncode, 0)


if __name__ == "__main__":
    TOOLS, WEB = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
