"""One match, three front ends: the same person's moves against the same table's agent get the
same answers from `trisolo-tools play`, from the page's games and from SingleAgentEnv; the two
that learn write the same file, and the one that only reads adds no record."""
import http.client
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile

import trisolo
from conftest import TIMEOUT, TOOLS, read, tools
from trisolo import envs


def first_free(observation):
    """The person's script: the lowest free cell."""
    taken = observation.sum(axis=2).reshape(9)
    return int(next(cell for cell in range(9) if taken[cell] == 0))


def env_match(path):
    """The person's cells and the agent's answers, the agent opening, through the environment
    (the person is the caller, as O), on the table of `path`."""
    table = trisolo.Table.load(path)
    records = len(table)
    env = envs.SingleAgentEnv(opponent=trisolo.GreedyPolicy(table), seat=1)
    observation, info = env.reset(seed=0)
    person, agent = [], [info["opponent_move"]]
    terminated = False
    while not terminated:
        cell = first_free(observation)
        person.append(cell)
        observation, reward, terminated, _, info = env.step(cell)
        if "opponent_move" in info:
            agent.append(info["opponent_move"])
    assert len(table) == records
    return person, agent, reward


def play_match(path, person):
    """The agent's answers as trisolo-tools play says them, learning into `path`."""
    moves = "".join("%d\n" % cell for cell in person) + "n\n"
    p = subprocess.run([TOOLS, "play", path, "--first", "agent", "--opponent", "q", "--learn"],
                       input=moves.encode(), capture_output=True, timeout=TIMEOUT)
    assert p.returncode == 0, p.stderr
    return [int(c) for c in re.findall(rb"The agent plays (\d)\.", p.stdout)], p.stdout


def page_match(path, person):
    """The agent's answers as the page's game gives them, learning into `path`."""
    serve = subprocess.Popen([TOOLS, "serve", path, "--port", "0", "--learn"],
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
    try:
        opened = re.match(rb"Open http://127\.0\.0\.1:(\d+)/\S*token=([0-9a-f]{64})",
                          serve.stdout.readline())
        assert opened
        connection = http.client.HTTPConnection("127.0.0.1", int(opened.group(1)),
                                                timeout=TIMEOUT)
        headers = {"Authorization": "Bearer " + opened.group(2).decode(),
                   "Content-Type": "application/json"}

        def post(where, body):
            connection.request("POST", where, json.dumps(body), headers)
            answer = connection.getresponse()
            payload = json.loads(answer.read())
            assert answer.status in (200, 201), payload
            return payload

        game = post("/api/games", {"opponent": "q", "first": "agent", "learn": True})
        agent = [game["agentMove"]]
        for cell in person:
            game = post("/api/games/%s/moves" % game["id"], {"cell": cell})
            if game["agentMove"] is not None:
                agent.append(game["agentMove"])
        assert game["over"] and game["saved"]
        connection.close()
    finally:
        serve.send_signal(signal.SIGINT)
        serve.wait(TIMEOUT)
        serve.stdout.close()
        serve.stderr.close()
    return agent, game["result"]


def test_one_scripted_match_through_the_three_front_ends(beatable):
    with tempfile.TemporaryDirectory() as d:
        start = os.path.join(d, "start.dat")
        beatable.save(start)
        person, agent, reward = env_match(start)

        by_play, by_page = os.path.join(d, "play.dat"), os.path.join(d, "page.dat")
        shutil.copy(start, by_play)
        shutil.copy(start, by_page)
        played, said = play_match(by_play, person)
        paged, result = page_match(by_page, person)
        assert played == agent and paged == agent
        assert result == {1: "person", -1: "agent", 0: "draw"}[int(reward)]
        # Both learnt the same game into the same file; the table grew by what the agent met.
        assert read(by_play) == read(by_page) != read(start)
        assert tools("check", by_play).returncode == 0
