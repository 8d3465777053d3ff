#!/usr/bin/env python3
"""Benchmark of `trisolo-tools serve` over loopback: moves per second with several clients at
once, and the latency of a move.

Usage: serve_bench.py [BUILD_DIR] [--clients N] [--seconds S] [--opponent q|sarsa|minimax|random]

Serves a table trained for a few thousand games (made by `trisolo-tools train` in a fresh
folder), then starts N client processes (8 by default), each on one kept-alive connection of
its own: each creates a game and plays a random free cell until the game ends, again and again,
for S seconds. A move is one POST /api/games/ID/moves, timed from the first byte sent to the
last byte of the answer read; games are created the same way but not counted. Prints the moves
per second of all clients together and the median, 99th-percentile and worst latency of a move.
The goal: at least 5000 moves/s and a p99 under 10 ms.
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
import time


class Client:
    """HTTP/1.1 over one socket, as little of it as the benchmark needs."""

    def __init__(self, port):
        self.port = port
        self.host = b"127.0.0.1:%d" % port
        self.connect()

    def connect(self):
        self.sock = socket.create_connection(("127.0.0.1", self.port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buffer = b""

    def receive(self):
        data = self.sock.recv(65536)
        if not data:
            raise RuntimeError("the server closed the connection")
        self.buffer += data

    def post(self, path, body):
        data = json.dumps(body).encode()
        self.sock.sendall(b"POST %s HTTP/1.1\r\nHost: %s\r\nContent-Type: application/json\r\n"
                          b"Content-Length: %d\r\n\r\n%s" % (path.encode(), self.host, len(data),
                                                             data))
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


def client(port, seconds, opponent, seed, results):
    rng = random.Random(seed)
    c = Client(port)
    latencies = []
    end = time.perf_counter() + seconds
    while time.perf_counter() < end:
        game = c.post("/api/games", {"opponent": opponent, "first": "random"})
        while not game["over"] and time.perf_counter() < end:
            cell = rng.choice([i for i in range(9) if game["cells"][i] == 0])
            start = time.perf_counter()
            game = c.post("/api/games/%s/moves" % game["id"], {"cell": cell})
            latencies.append(time.perf_counter() - start)
    results.put(latencies)


def percentile(sorted_values, p):
    return sorted_values[min(len(sorted_values) - 1, int(p / 100 * len(sorted_values)))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--clients", type=int, default=8)
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--opponent", default="q", choices=["q", "sarsa", "minimax", "random"])
    args = parser.parse_args()
    tools = os.path.abspath(os.path.join(args.build, "trisolo-tools"))
    env = dict(os.environ)
    env.pop("TRISOLO_SEED", None)
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([tools, "train", "t.dat", "--seed", "1", "--max-games", "4000"], cwd=d,
                       env=env, stdout=subprocess.DEVNULL, check=False)
        server = subprocess.Popen([tools, "serve", "t.dat", "--port", "0", "--read-only"], cwd=d,
                                  env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        try:
            line = server.stdout.readline().decode()
            port = int(re.search(r":(\d+)/", line).group(1))
            results = multiprocessing.Queue()
            workers = [multiprocessing.Process(target=client,
                                               args=(port, args.seconds, args.opponent, k,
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
            server.send_signal(signal.SIGINT)
            server.wait(60)
    if not latencies:
        sys.exit("serve_bench: no move was made")
    latencies.sort()
    ms = lambda s: 1000 * s  # noqa: E731
    print("serve: %d clients, opponent %s, %d moves in %.1f s: %.0f moves/s; latency of a move "
          "median %.2f ms, p99 %.2f ms, worst %.2f ms (goal: 5000 moves/s, p99 under 10 ms)" %
          (args.clients, args.opponent, len(latencies), wall, len(latencies) / wall,
           ms(percentile(latencies, 50)), ms(percentile(latencies, 99)), ms(latencies[-1])))


if __name__ == "__main__":
    main()
