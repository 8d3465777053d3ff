#!/usr/bin/env python3
"""trisolo-tools serve under hostile and careless clients, over loopback: requests framed to be
misread, a token missing or wrong or brought by another account, floods of headers, slow and
idle connections, streams whose reader does not read, stops at every moment of the start and
while clients drip, a start-up line that cannot be written, and learning games that make a
certified table beatable.

Usage: test_serve_hostile.py PATH_TO_TRISOLO_TOOLS [TEST_CLASS ...]
Every wait has a bound. The time bounds asserted are the server's own (a new game within 1 s,
the stop within 2 s), each polled with a deadline rather than measured once.
"""
import json
import os
import random
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import test_serve
from support import (IS_ROOT, SANITIZED, environment, free, mark, perfect_table, read_bytes,
                     read_table, record, value, write_bytes, write_table)
from test_serve import WAIT, Served, tools, trained_table

STOP_BOUND = 2.0  # seconds from the stop signal to the end of the process


def start_process(args, cwd, stdout=subprocess.PIPE, seed=5):
    return subprocess.Popen([test_serve.TOOLS, "serve"] + [str(a) for a in args], cwd=cwd,
                            env=environment(seed), stdin=subprocess.DEVNULL, stdout=stdout,
                            stderr=subprocess.PIPE)


def ended_within(process, seconds):
    """The status of `process` if it ends within `seconds`, else None (and it is killed)."""
    try:
        return process.wait(seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(WAIT)
        return None


def lock_is_free(test, folder, name="t.dat"):
    p = tools("train", name, "--max-games", 1, "--seed", 1, cwd=folder)
    test.assertNotIn(b"in use by another run", p.stderr)
    test.assertIn(p.returncode, (0, 3), p.stderr)


def raw_exchange(served, data, timeout=WAIT):
    """Sends `data` on a connection of its own; the status, headers and body of the answer."""
    with socket.create_connection(("127.0.0.1", served.port), timeout=timeout) as sock:
        try:
            sock.sendall(data)
        except (BrokenPipeError, ConnectionResetError):
            pass
        reply = b""
        while b"\r\n\r\n" not in reply:
            part = sock.recv(65536)
            if not part:
                break
            reply += part
        head, _, body = reply.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        headers = {}
        for line in lines[1:]:
            name, _, v = line.partition(":")
            headers.setdefault(name.strip().lower(), []).append(v.strip())
        length = int(headers.get("content-length", ["0"])[0])
        while len(body) < length:
            part = sock.recv(65536)
            if not part:
                break
            body += part
        return int(lines[0].split()[1]), headers, body


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"VmRSS:\s+(\d+) kB", f.read()).group(1))


class Framing(unittest.TestCase):
    """Requests that a lax reader would take: each is refused with the status the rule gives,
    and a refusal is one line of JSON naming what is wrong."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.served = Served("t.dat", "--learn", cwd=cls.dir.name).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.served.stop()
        cls.served.__exit__()
        cls.dir.cleanup()

    def head(self, method, path, *lines, host=None):
        s = self.served
        fields = ["Host: %s" % (host or s.host), "Authorization: Bearer %s" % s.token]
        return ("%s %s HTTP/1.1\r\n" % (method, path)).encode() + \
            b"".join(f.encode("latin-1") + b"\r\n" for f in fields + list(lines))

    def test_a_cookie_bomb_is_told_how_to_clear(self):
        # Six cookies of 3,900 bytes, as a page on another port of this host may set: the
        # person's requests pass the bound, and are told why in words.
        bomb = "Cookie: " + "; ".join("c%d=%s" % (k, "x" * 3900) for k in range(6))
        page = raw_exchange(self.served, self.head("GET", "/", bomb) + b"\r\n")
        self.assertEqual(page[0], 431)
        self.assertEqual(page[1]["content-type"], ["text/html; charset=utf-8"])
        self.assertIn(b"Clear this site's cookies and data", page[2])
        api = raw_exchange(self.served, self.head("GET", "/api/summary", bomb) + b"\r\n")
        self.assertEqual(api[0], 431)
        self.assertIn("clear this site's cookies", json.loads(api[2])["error"])
        self.assertEqual(self.served.get("/api/summary").status, 200)

    def sized(self, size):
        """A GET of the summary whose header block, its blank line included, is `size` bytes,
        padded with many short fields."""
        start = self.head("GET", "/api/summary")
        fields, k = [], 0
        while len(start) + sum(map(len, fields)) + 2 + 12 <= size:
            fields.append(b"X-%04d: ab\r\n" % k)
            k += 1
        last = size - len(start) - sum(map(len, fields)) - 2
        fields.append(b"X-L: " + b"a" * (last - 7) + b"\r\n")
        data = start + b"".join(fields) + b"\r\n"
        assert len(data) == size, len(data)
        return data

    def post(self, path, body, *lines):
        return self.head("POST", path, "Content-Length: %d" % len(body), *lines) + b"\r\n" + body

    def test_each_misframed_request_is_refused(self):
        game = self.served.post("/api/games", {"first": "me"}).json["id"]
        moves = "/api/games/%s/moves" % game
        chunked = self.head("POST", "/api/games", "Transfer-Encoding: chunked") + b"\r\n"
        cases = [
            ("length with a sign", self.head("POST", "/api/games", "Content-Length: +2") +
             b"\r\n{}", 400, None),
            ("two lengths", self.head("POST", "/api/games", "Content-Length: 2",
                                      "Content-Length: 3") + b"\r\n{} ", 400, None),
            ("a chunk size in C's hex", chunked + b"0x2\r\n{}\r\n0\r\n\r\n", 400, None),
            ("a chunked body, well framed", chunked + b"2\r\n{}\r\n0\r\n\r\n", 201, None),
            ("another coding than chunked", self.head("POST", "/api/games",
                                                      "Transfer-Encoding: gzip") + b"\r\n",
             400, None),
            ("a coding before chunked", self.head("POST", "/api/games",
                                                  "Transfer-Encoding: gzip, chunked") +
             b"\r\n2\r\n{}\r\n0\r\n\r\n", 501, None),
            ("two Host headers", self.head("GET", "/api/summary", "Host: " + self.served.host) +
             b"\r\n", 400, None),
            ("a blank line before the request line", b"\r\n" +
             self.head("GET", "/api/summary") + b"\r\n", 200, None),
            ("NUL after the JSON", self.post("/api/games", b"{}\0"), 400, None),
            ("two objects", self.post("/api/games", b"{} {}"), 400, None),
            ("NUL in the Host", self.head("GET", "/api/summary", host=self.served.host + "\0") +
             b"\r\n", 400, None),
            ("a control character in a value", self.head("GET", "/api/summary", "X-A: a\x01b") +
             b"\r\n", 400, None),
            ("an empty Origin", self.head("GET", "/api/summary", "Origin:") + b"\r\n", 403,
             None),
            ("a GET with 128 KiB of body", self.head("GET", "/api/summary",
                                                     "Content-Length: 131072") + b"\r\n" +
             b" " * 131072, 413, None),
            ("a header block over 16 KiB", self.head("GET", "/api/summary",
                                                     *["X-F%d: %s" % (k, "a" * 60)
                                                       for k in range(300)]) + b"\r\n", 431,
             None),
            ("many short fields past 16 KiB", self.sized(16 * 1024 + 1), 431, None),
            ("many short fields at 16 KiB", self.sized(16 * 1024), 200, None),
            ("a move beyond a double", self.post(moves, b'{"cell":1e999}'), 400, "cell"),
            ("a rate beyond a double", self.post("/api/train", b'{"alfa":1e309}'), 400, "alfa"),
            ("a huge seed", self.post("/api/train", b'{"seed":1e400}'), 400, "seed"),
            ("a nested number beyond a double", self.post("/api/games", b'{"first":[1e999]}'),
             400, "first"),
        ]
        for name, data, status, field in cases:
            with self.subTest(name):
                got, headers, body = raw_exchange(self.served, data)
                self.assertEqual(got, status, body)
                if status >= 400:
                    self.assertEqual(headers["content-type"], ["application/json; charset=utf-8"])
                    reason = json.loads(body)["error"]
                    self.assertTrue(reason and "\n" not in reason, reason)
                    if field:
                        self.assertTrue(reason.startswith(field + " wants "), reason)
        # The server is as it was.
        self.assertEqual(self.served.get("/api/summary").status, 200)


class Token(unittest.TestCase):
    """Nobody is let in without the run's token, in the order Host, token, Origin."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        os.chmod(cls.dir.name, 0o755)
        cls.served = Served("t.dat", cwd=cls.dir.name).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.served.stop()
        cls.served.__exit__()
        cls.dir.cleanup()

    def test_who_is_let_in(self):
        s = self.served
        token, port = s.token, s.port
        wrong = "0" * 64
        cases = [
            ("no token", {}, 401),
            ("a wrong bearer", {"Authorization": "Bearer " + wrong}, 401),
            ("a bearer one digit short", {"Authorization": "Bearer " + token[:-1]}, 401),
            ("another scheme", {"Authorization": "Basic " + token}, 401),
            # No cookie is a key, whatever it holds: a browser hands a host's cookies to every
            # port of it.
            ("the token as a cookie", {"Cookie": "trisolo-token-%d=%s" % (port, token)}, 401),
            ("the bearer", {"Authorization": "Bearer " + token}, 200),
            ("the bearer in lower case", {"Authorization": "bearer " + token}, 200),
            ("a bad Host, before the token", {"Host": "evil.example"}, 403),
            ("a bad Origin, after the token", {"Origin": "http://evil.example"}, 401),
            ("the bearer and a bad Origin", {"Authorization": "Bearer " + token,
                                             "Origin": "http://evil.example"}, 403),
        ]
        for name, headers, status in cases:
            with self.subTest(name):
                a = s.request("GET", "/api/summary", headers=headers, token=False)
                self.assertEqual(a.status, status, a)
                if status == 401:
                    self.assertIn("open the address", a.json["error"])
                    self.assertEqual(a.headers["www-authenticate"], "Bearer")
        # The page's own files hold no secret and need no token; the API does, on every route.
        for path in ["/", "/app.js", "/api/summary", "/api/eval", "/api/train/events"]:
            with self.subTest(path=path):
                self.assertEqual(s.get(path, token=False).status, 401 if "api" in path else 200)
        # A wrong token in the address gets a page that says what to do, never the page.
        for path, status in [("/api/summary?token=" + wrong, 401), ("/?token=", 401),
                             ("/?token=" + wrong, 401)]:
            with self.subTest(path=path):
                a = s.get(path, token=False)
                self.assertEqual(a.status, status)
                if path.startswith("/?"):
                    self.assertIn(b"printed when it started", a.body)

    def test_the_token_in_a_query_moves_to_the_fragment(self):
        s = self.served
        for path, target in [("/?token=%s" % s.token, "/#token=" + s.token),
                             ("/?%74oken=" + s.token, "/#token=" + s.token),
                             ("/?a=1&token=%s&b=2" % s.token, "/?a=1&b=2#token=" + s.token)]:
            with self.subTest(path=path):
                a = s.get(path, token=False)
                self.assertEqual((a.status, a.headers["location"]), (303, target))
                self.assertNotIn("set-cookie", a.headers)
                self.assertEqual(a.headers["cache-control"], "no-store")
        # The API takes the token in its header alone, never in an address.
        self.assertEqual(s.get("/api/position?board=0&token=" + s.token, token=False).status,
                         401)
        self.assertEqual(s.post("/api/games?token=" + s.token, token=False).status, 401)

    def test_localhost_only_where_every_loopback_is_served(self):
        s = self.served
        try:
            squatter = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
            squatter.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
            squatter.bind(("::1", s.port))
            squatter.listen()
        except OSError as e:
            self.skipTest("no ::1 to listen on: %s" % e)
        with squatter:
            # Another account's server on [::1] at serve's port, where a browser may take
            # localhost: serve sends every localhost request to the address it listens on.
            a = s.get("/api/summary", headers={"Host": "localhost:%d" % s.port})
            self.assertEqual(a.status, 403)
            self.assertIn("open http://127.0.0.1:%d/" % s.port, a.json["error"])
        # Listening on both, serve answers to localhost and to each of them.
        with tempfile.TemporaryDirectory() as d, \
                Served("t.dat", "--bind", "::", "--allow-host", "box.example", cwd=d) as both:
            for host in ["localhost", "127.0.0.1", "[::1]", "box.example"]:
                with self.subTest(host=host):
                    self.assertEqual(both.get("/api/summary", headers={
                        "Host": "%s:%d" % (host, both.port)}).status, 200)
            self.assertEqual(both.stop(), 130)

    @unittest.skipUnless(IS_ROOT, "another account needs root to switch to")
    def test_another_account_is_not_let_in(self):
        # What an account sees of another's run: the port, not the token (the start-up line
        # went to the run's own output). Its requests change nothing.
        s = self.served
        client = ("import http.client, sys\n"
                  "c = http.client.HTTPConnection('127.0.0.1', %d, timeout=60)\n"
                  "for method, path in [('POST', '/api/train'), ('POST', '/api/games'),\n"
                  "                     ('GET', '/api/summary'), ('GET', '/')]:\n"
                  "    c.request(method, path, body='{}' if method == 'POST' else None)\n"
                  "    r = c.getresponse(); r.read(); print(r.status)\n" % s.port)
        p = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                            sys.executable, "-c", client], capture_output=True, timeout=WAIT,
                           cwd="/")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stdout.split(), [b"401"] * 3 + [b"200"])  # the page holds no secret
        self.assertEqual(s.get("/api/summary").json["training"],
                         {"running": False, "resumable": False})
        self.assertEqual(s.get("/api/summary").json["games"], 0)

    def test_without_a_token_everyone_is_let_in_and_warned_of(self):
        with tempfile.TemporaryDirectory() as d, Served("t.dat", "--no-token", cwd=d) as s:
            self.assertIsNone(s.token)
            self.assertEqual(s.get("/api/summary").status, 200)
            self.assertEqual(s.stop(), 130)
            self.assertRegex(s.stderr.decode().splitlines()[0],
                             r"^trisolo-tools serve: warning: --no-token: any account or program "
                             r"on this machine that can reach port \d+ can play and train on "
                             r"t\.dat$")


class Ids(unittest.TestCase):
    def test_game_ids_are_16_random_bytes_and_never_repeat(self):
        with tempfile.TemporaryDirectory() as d, Served("t.dat", cwd=d) as s:
            ids = [s.post("/api/games", {"first": "me"}).json["id"] for _ in range(300)]
        self.assertTrue(all(re.fullmatch(r"[0-9a-f]{32}", i) for i in ids), ids[:3])
        self.assertEqual(len(set(ids)), len(ids))
        # Hex of random bytes: every digit turns up about as often as the others.
        digits = "".join(ids)
        self.assertTrue(all(abs(digits.count(c) - len(digits) / 16) < len(digits) / 32
                            for c in "0123456789abcdef"))


class Limits(unittest.TestCase):
    """The bounds hold whatever clients send: memory, connections, streams."""

    def test_floods_leave_memory_bounded(self):
        mib = 2 if SANITIZED else 20
        cases = [
            ("header lines without end", b"GET / HTTP/1.1\r\n", b"X-Flood: a\r\n" * 4096),
            ("one endless header line", b"GET / HTTP/1.1\r\nX-Flood: ", b"a" * 65536),
            ("chunks without end", None, b"1000\r\n" + b"a" * 4096 + b"\r\n"),
        ]
        for name, start, piece in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as d, \
                    Served("t.dat", "--learn", cwd=d) as s:
                before = rss_kib(s.process.pid)
                if start is None:
                    start = (b"POST /api/games HTTP/1.1\r\nHost: %s\r\nAuthorization: Bearer "
                             b"%s\r\nTransfer-Encoding: chunked\r\n\r\n" %
                             (s.host.encode(), s.token.encode()))
                peak = [before]

                def flood():
                    sent = 0
                    while sent < mib * 2 ** 20:
                        try:
                            with socket.create_connection(("127.0.0.1", s.port),
                                                          timeout=WAIT) as sock:
                                sock.sendall(start)
                                while sent < mib * 2 ** 20:
                                    sock.sendall(piece)
                                    sent += len(piece)
                        except OSError:
                            pass  # refused and closed: a new connection goes on
                        peak[0] = max(peak[0], rss_kib(s.process.pid))

                floods = [threading.Thread(target=flood) for _ in range(8)]
                for t in floods:
                    t.start()
                for t in floods:
                    t.join(WAIT)
                self.assertEqual(s.get("/api/summary").status, 200)
                # Eight connections at most 100 KiB each, and what the allocator keeps.
                self.assertLess(peak[0] - before, 48 * 1024, (name, before, peak[0]))

    def test_slow_and_idle_connections_leave_a_new_game_answered(self):
        cases = [("100 slow", 100, True), ("200 idle", 200, False),
                 ("300 idle, more than may be open", 300, False)]
        for name, count, slow in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as d, \
                    Served("t.dat", "--learn", cwd=d) as s:
                done = threading.Event()

                def hold(k):
                    # Each client keeps its connection busy (a header byte a second) or idle,
                    # and opens a new one whenever the server closes it.
                    while not done.is_set():
                        try:
                            with socket.create_connection(("127.0.0.1", s.port),
                                                          timeout=WAIT) as sock:
                                if slow:
                                    sock.sendall(b"GET /api/summary HTTP/1.1\r\n")
                                while not done.is_set():
                                    if slow:
                                        sock.sendall(b"X")
                                    elif select.select([sock], [], [], 0)[0] and \
                                            not sock.recv(1):
                                        break
                                    done.wait(1)
                        except OSError:
                            done.wait(0.1)

                holders = [threading.Thread(target=hold, args=(k,)) for k in range(count)]
                for t in holders:
                    t.start()
                try:
                    time.sleep(2)
                    # Past the request time too, when the slow ones are closed and come back.
                    for _ in range(12):
                        start = time.monotonic()
                        c = s.connect()
                        c.timeout = 1.0
                        try:
                            a = s.post("/api/games", {}, connection=c)
                        finally:
                            c.close()
                        self.assertEqual(a.status, 201)
                        self.assertLess(time.monotonic() - start, 1.0)
                        time.sleep(0.5)
                    s.process.send_signal(signal.SIGINT)
                    status = ended_within(s.process, STOP_BOUND)
                    s.status = status
                    self.assertEqual(status, 130)
                finally:
                    done.set()
                    for t in holders:
                        t.join(WAIT)
                lock_is_free(self, d)

    def test_a_stream_whose_reader_does_not_read_is_dropped(self):
        with tempfile.TemporaryDirectory() as d, Served("t.dat", cwd=d) as s:
            stalled = []
            for _ in range(8):
                sock = socket.socket()
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                sock.connect(("127.0.0.1", s.port))
                sock.sendall(b"GET /api/train/events HTTP/1.1\r\nHost: %s\r\nAuthorization: "
                             b"Bearer %s\r\n\r\n" % (s.host.encode(), s.token.encode()))
                stalled.append(sock)
            # A check after every game: a few hundred bytes of events a game.
            self.assertEqual(s.post("/api/train", {"chunk": 1, "maxGames": 4000,
                                                   "opponent": "random"}).status, 202)
            end = time.monotonic() + WAIT
            while True:
                fresh = test_serve.EventStream(s)
                if fresh.status == 200 or time.monotonic() > end:
                    break
                fresh.close()
                time.sleep(0.2)
            self.assertEqual(fresh.status, 200)
            self.assertEqual(fresh.next()[0], "reset")
            fresh.close()
            for sock in stalled:
                sock.close()


class Stops(unittest.TestCase):
    """Ctrl-C ends serve within 2 s whatever the clients do and whenever it comes, and a
    start-up line that cannot be written ends it at once; the lock is free afterwards."""

    def test_clients_that_drip_or_stall_do_not_hold_the_stop(self):
        def header_drip(s, sock):
            sock.sendall(b"GET /api/summary HTTP/1.1\r\nHost: %s\r\n" % s.host.encode())
            return b"X"

        def body_drip(s, sock):
            sock.sendall(b"POST /api/games HTTP/1.1\r\nHost: %s\r\nAuthorization: Bearer %s\r\n"
                         b"Content-Length: 1000\r\n\r\n" % (s.host.encode(), s.token.encode()))
            return b" "

        def stalled_stream(s, sock):
            sock.sendall(b"GET /api/train/events HTTP/1.1\r\nHost: %s\r\nAuthorization: Bearer "
                         b"%s\r\n\r\n" % (s.host.encode(), s.token.encode()))
            return None

        def unanswered(s, sock):
            return None  # connected, never a byte

        cases = [("header drip", header_drip, 20), ("body drip", body_drip, 20),
                 ("stalled streams", stalled_stream, 8), ("pending connections", unanswered, 400)]
        for name, begin, count in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as d:
                with Served("t.dat", "--learn", cwd=d) as s:
                    g = s.post("/api/games", {"learn": True, "first": "agent"}).json
                    s.post("/api/games/%s/moves" % g["id"], {"cell": g["cells"].index(0)})
                    socks, drips = [], []
                    for _ in range(count):
                        sock = socket.socket()
                        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                        sock.connect(("127.0.0.1", s.port))
                        drips.append(begin(s, sock))
                        socks.append(sock)
                    stop = threading.Event()

                    def drip():
                        while not stop.wait(0.3):
                            for sock, byte in zip(socks, drips):
                                try:
                                    if byte:
                                        sock.send(byte)
                                except OSError:
                                    pass

                    dripping = threading.Thread(target=drip)
                    dripping.start()
                    try:
                        time.sleep(1)
                        s.process.send_signal(signal.SIGINT)
                        s.status = ended_within(s.process, STOP_BOUND)
                        self.assertEqual(s.status, 130, name)
                        s.stderr = s.process.stderr.read()
                        self.assertEqual(s.stderr, b"trisolo-tools serve: stopped; what was "
                                                   b"learned is saved in t.dat\n")
                    finally:
                        stop.set()
                        dripping.join(WAIT)
                        for sock in socks:
                            sock.close()
                lock_is_free(self, d)

    def test_a_stop_at_any_moment_of_the_start(self):
        rng = random.Random(23)
        with tempfile.TemporaryDirectory() as d:
            trained_table(d, games=300)
            for attempt in range(20):
                with self.subTest(attempt=attempt):
                    p = start_process(["t.dat", "--port", 0, "--learn"], d)
                    time.sleep(rng.uniform(0, 0.08))
                    p.send_signal(signal.SIGINT if attempt % 2 else signal.SIGTERM)
                    status = ended_within(p, STOP_BOUND)
                    # Before its handlers are set the signal ends it as the default action does.
                    expected = 130 if attempt % 2 else 143
                    self.assertIn(status, (expected, 128 - expected), p.stderr.read())
                    p.stdout.close()
                    p.stderr.close()
                    lock_is_free(self, d)

    def test_a_second_signal_during_the_save_leaves_no_temporary_file(self):
        # A table of every board makes the save at the stop last (half a megabyte written and
        # flushed to disk); the second signal comes at every moment of it, on whichever of
        # serve's threads the kernel picks.
        table = b"".join(record(i, empty, [0.5] * len(empty), -1 if empty else 0)
                         for i in range(19683)
                         for empty in [[c for c in range(9) if i // 3 ** c % 3 == 0]])
        rng = random.Random(29)
        hits = 0
        for attempt in range(200):
            with self.subTest(attempt=attempt), tempfile.TemporaryDirectory() as d:
                path = os.path.join(d, "t.dat")
                with open(path, "wb") as f:
                    f.write(table)
                with Served("t.dat", "--learn", cwd=d) as s:
                    # The agent opens, and so has learned: the stop saves.
                    self.assertEqual(s.post("/api/games", {"first": "agent", "learn": True})
                                     .status, 201)
                    s.connection.close()
                    s.connection = None
                    s.process.send_signal(signal.SIGINT)
                    time.sleep(rng.uniform(0, 0.02))
                    s.process.send_signal(signal.SIGTERM)
                    s.status = s.process.wait(WAIT)
                    hits += s.status == 143
                self.assertEqual(sorted(os.listdir(d)), ["t.dat", "t.dat.lock"])
                self.assertEqual(len(read_table(path)), 19683)  # the old table or the new one
        # Sent too late every time, the loop would show nothing.
        self.assertGreater(hits, 0)

    def test_a_start_up_line_that_cannot_be_written_ends_it_at_once(self):
        def full():
            return open("/dev/full", "wb"), None

        def closed_pipe():
            read, write = os.pipe()
            os.close(read)
            return os.fdopen(write, "wb"), None

        def reader_leaves():
            read, write = os.pipe()
            return os.fdopen(write, "wb"), os.fdopen(read, "rb")

        cases = [("/dev/full", full, 1, b"cannot write the standard output"),
                 ("a closed pipe", closed_pipe, 141, b""),
                 ("a reader that leaves after the line", reader_leaves, 141, b"")]
        for name, make, status, said in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as d:
                out, reader = make()
                p = start_process(["t.dat", "--port", 0], d, stdout=out)
                out.close()
                if reader:
                    self.assertTrue(reader.readline().startswith(b"Open http://"))
                    reader.close()
                self.assertEqual(ended_within(p, WAIT if SANITIZED else 10), status)
                err = p.stderr.read()
                p.stderr.close()
                self.assertIn(said, err)
                self.assertEqual(err.count(b"\n"), 1 if said else err.count(b"\n"), err)
                lock_is_free(self, d)


class Certified(unittest.TestCase):
    def test_games_that_make_a_certified_table_beatable_keep_it_as_file_certified(self):
        # The exploring SARSA agent, let win after each losing move and held to a draw
        # otherwise, learns that the losing moves pay.
        rng = random.Random(8)
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "t.dat")
            write_table(path, perfect_table())
            self.assertEqual(tools("eval", "t.dat", "--exit-code", cwd=d).returncode, 0)
            write_bytes(path + ".certified", b"an older certified table")
            with Served("t.dat", "--learn", cwd=d) as s:
                games = 0
                while s.get("/api/eval").json["verdict"]["unbeatable"]:
                    self.assertLess(games, 1000, "the table stayed certified")
                    self.assertEqual(read_bytes(path + ".certified"), b"an older certified table")
                    # What FILE holds while it is certified: what the save that makes it
                    # beatable must keep.
                    certified = read_bytes(path)
                    self.play_a_lenient_game(s, rng)
                    games += 1
                kept = s.get("/api/summary").json["certifiedCopy"]
                self.assertEqual(s.stop(), 130)
            self.assertEqual(kept, "t.dat.certified")
            self.assertEqual(read_bytes(path + ".certified"), certified)
            self.assertNotEqual(read_bytes(path), certified)
            self.assertEqual(tools("eval", "t.dat", "--exit-code", cwd=d).returncode, 3)
            self.assertEqual(tools("eval", "t.dat.certified", "--exit-code", cwd=d).returncode, 0)
            self.assertIn(b"trisolo-tools serve: the games made the certified t.dat beatable; the "
                          b"certified table is kept as t.dat.certified\n", s.stderr)
            print("%d games made the certified table beatable" % games, file=sys.stderr)

    def play_a_lenient_game(self, s, rng):
        g = s.post("/api/games", {"opponent": "sarsa", "learn": True,
                                  "first": rng.choice(["me", "agent"])}).json
        lenient = False
        while not g["over"]:
            cells = tuple(g["cells"])
            if g["agentMove"] is not None:
                before = mark(cells, g["agentMove"], 0)
                lenient = lenient or value(cells, 2) > value(before, 1)
            # O's moves by their value for O (-1 best): the worst after a losing move of the
            # agent, the best otherwise.
            moves = sorted(free(cells), key=lambda c: value(mark(cells, c, 2), 1))
            cell = moves[-1] if lenient else moves[0]
            g = s.post("/api/games/%s/moves" % g["id"], {"cell": cell}).json
        self.assertTrue(g["saved"])


if __name__ == "__main__":
    test_serve.TOOLS = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
