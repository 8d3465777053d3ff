#!/usr/bin/env python3
"""Benchmark of `trisolo-tools serve` over loopback: moves per second with several clients at
once, and the latency of a move.

Usage: serve_bench.py [BUILD_DIR ...] [--clients N] [--seconds S] [--slow N] [--rounds R]
                      [--opponent q|sarsa|minimax|random]

Serves a table trained for a few thousand games (made by `trisolo-tools train` in a fresh
folder), then starts N client processes (8 by default), each on one kept-alive connection of
its own: each creates a game and plays a random free cell until the game ends, again and again,
for S seconds. A move is one POST /api/games/ID/moves, timed from the first byte sent to the
last byte of the answer read; games are created the same way but not counted. Prints the moves
per second of all clients together and the median, 99th-percentile and worst latency of a move.
The goal: at least 5000 moves/s and a p99 under 10 ms.

With --slow N, N more connections are held open meanwhile, each sending a byte of a request's
header every second and opening again when the server closes it. Given several build folders,
the runs take turns, R rounds of them (--rounds, 1 by default), and each build's best round is
compared with the first build's. A build whose server prints no token (an older one) is spoken
to without.
"""
import argparse
import json
import multiprocessing
import os
import random
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time


class Client:
    """HTTP/1.1 over one socket, as little of it as the benchmark needs."""

    def __init__(self, port, token):
        self.port = port
        self.host = b"127.0.0.1:%d" % port
        self.auth = b"Authorization: Bearer %s\r\n" % token.encode() if token else b""
        self.connect()

    def connect(self):
        # A server held up by other connections answers nothing: the client gives up then.
        self.sock = socket.create_connection(("127.0.0.1", self.port), timeout=10)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buffer = b""

    def receive(self):
        data = self.sock.recv(65536)
        if not data:
            raise RuntimeError("the server closed the connection")
        self.buffer += data

    def post(self, path, body):
        data = json.dumps(body).encode()
        self.sock.sendall(b"POST %s HTTP/1.1\r\nHost: %s\r\n%sContent-Type: application/json\r\n"
                          b"Content-Length: %d\r\n\r\n%s" % (path.encode(), self.host, self.auth,
                                                             len(data), data))
        while b"\r\n\r\n" not in self.buffer:
            self.receive()
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        status = int(head.split(b" ", 2)[1])
        length = int(re.search(rb"(?i)\r\ncontent-length: *(\d+)", head).group(1))
        while len(self.buffer) < length:
            self.receive()
        body, self.buffer = self.buffer[:length], self.buffer[length:]
        # The server ends a connection after its most requests, saying so in the last answer.
        if re.search(rb"(?i)\r\nconnection: *close", head):
            self.sock.close()
            self.connect()
        if status not in (200, 201):
            raise RuntimeError("%d %s" % (status, body[:200]))
        return json.loads(body)


def client(port, token, seconds, opponent, seed, results):
    rng = random.Random(seed)
    latencies = []
    end = time.perf_counter() + seconds
    try:
        c = Client(port, token)
        while time.perf_counter() < end:
            game = c.post("/api/games", {"opponent": opponent, "first": "random"})
            while not game["over"] and time.perf_counter() < end:
                cell = rng.choice([i for i in range(9) if game["cells"][i] == 0])
                start = time.perf_counter()
                game = c.post("/api/games/%s/moves" % game["id"], {"cell": cell})
                latencies.append(time.perf_counter() - start)
    except (OSError, RuntimeError) as e:
        print("serve_bench: a client stopped: %s" % e, file=sys.stderr)
    results.put(latencies)


def hold_slow(port, done):
    """One slow client: a byte of a request's header every second, again when closed."""
    while not done.is_set():
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=30) as sock:
                sock.sendall(b"GET /api/summary HTTP/1.1\r\n")
                while not done.wait(1):
                    sock.sendall(b"X")
        except OSError:
            done.wait(0.1)


def percentile(sorted_values, p):
    return sorted_values[min(len(sorted_values) - 1, int(p / 100 * len(sorted_values)))]


def run(build, args):
    """One benchmark of one build: (moves, wall seconds, sorted latencies)."""
    tools = os.path.abspath(os.path.join(build, "trisolo-tools"))
    env = dict(os.environ)
    env.pop("TRISOLO_SEED", None)
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([tools, "train", "t.dat", "--seed", "1", "--max-games", "4000"], cwd=d,
                       env=env, stdout=subprocess.DEVNULL, check=False)
        server = subprocess.Popen([tools, "serve", "t.dat", "--port", "0", "--read-only"], cwd=d,
                                  env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        done = threading.Event()
        slow = []
        try:
            line = server.stdout.readline().decode()
            port = int(re.search(r":(\d+)/", line).group(1))
            token = re.search(r"token=([0-9a-f]+)", line)
            token = token and token.group(1)
            slow = [threading.Thread(target=hold_slow, args=(port, done), daemon=True)
                    for _ in range(args.slow)]
            for t in slow:
                t.start()
            if slow:
                time.sleep(2)
            results = multiprocessing.Queue()
            workers = [multiprocessing.Process(target=client,
                                               args=(port, token, args.seconds, args.opponent, k,
                                                     results))
                       for k in range(args.clients)]
            start = time.perf_counter()
            for w in workers:
                w.start()
            latencies = []
            for _ in workers:
                latencies += results.get(timeout=args.seconds + 120)
            wall = time.perf_counter() - start
            for w in workers:
                w.join()
        finally:
            done.set()
            server.send_signal(signal.SIGINT)
            server.wait(60)
            for t in slow:
                t.join(5)
    latencies.sort()
    return len(latencies), wall, latencies


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("builds", nargs="*", default=["build"])
    parser.add_argument("--clients", type=int, default=8)
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--slow", type=int, default=0)
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--opponent", default="q", choices=["q", "sarsa", "minimax", "random"])
    args = parser.parse_args()
    best = {}
    ms = lambda s: 1000 * s  # noqa: E731
    for _ in range(args.rounds):
        for build in args.builds:
            moves, wall, latencies = run(build, args)
            if not latencies:
                print("serve %s: %d clients, %d slow connections: no move was made in %.1f s" %
                      (build, args.clients, args.slow, wall))
                best.setdefault(build, (0, None))
                continue
            rate = moves / wall
            p99 = percentile(latencies, 99)
            print("serve %s: %d clients, %d slow connections, opponent %s, %d moves in %.1f s: "
                  "%.0f moves/s; latency of a move median %.2f ms, p99 %.2f ms, worst %.2f ms "
                  "(goal: 5000 moves/s, p99 under 10 ms)" %
                  (build, args.clients, args.slow, args.opponent, moves, wall, rate,
                   ms(percentile(latencies, 50)), ms(p99), ms(latencies[-1])))
            if rate > best.get(build, (0, None))[0]:
                best[build] = (rate, p99)
    if len(args.builds) > 1:
        first = args.builds[0]
        for build in args.builds[1:]:
            (a, pa), (b, pb) = best[first], best[build]
            if not (a and b):
                print("serve %s against %s: only %s made moves" %
                      (first, build, first if a else build))
                continue
            print("serve %s against %s: %.2fx the moves per second, %.2fx the p99 latency" %
                  (first, build, a / b, pa / pb))


if __name__ == "__main__":
    main()
