"""What the end-to-end tests share: the data file's codec, an independent game model with the
Q-learning agent's greedy policy and a table of perfect play, the program's own texts, and ways
to run the programs (always with a timeout, optionally as an ordinary user when the tests run
as root)."""
import functools
import os
import shutil
import struct
import subprocess
import tempfile
import zlib

TIMEOUT = 60
SANITIZED = os.environ.get("TRISOLO_SANITIZED", "") != ""
IS_ROOT = hasattr(os, "geteuid") and os.geteuid() == 0

# The program's texts, Latin-1.
BANNER = b"Inizio programma\n"
CLOSING = b"Programma concluso correttamente\n"
BAD_MODE = b"Errore parametro <modalit\xe0>\n"
PROMPT = b"Selezionare la mossa da fare tra le seguenti: "
REJECT = b"La mossa inserita non \xe8 tra quelle possibili!\n"
ENDED = b"Input terminato: partita interrotta\n"
SAVED = b"Programma interrotto: quanto appreso \xe8 stato salvato\n"
STOPPED = b"Programma interrotto\n"
FOREVER = 2147483647  # games: the run ends only when it is stopped


def busy_line(name):
    return b"Il file %s \xe8 in uso da un'altra esecuzione del programma\n" % name.encode()


def save_line(name):
    return b"AiPlayer::saveData(%s)\n" % name.encode()


# The data file: no header, records in ascending board id, little-endian.
def record(board_id, moves, values, winner):
    return (struct.pack("<Ii", board_id, len(moves)) + bytes(m & 0xFF for m in moves) +
            b"".join(struct.pack("<f", v) for v in values) + struct.pack("<i", winner))


# Board 15784 (X on 0, 2, 5, 7; O on 1, 3, 4, 8) with move 6 at 7.2, not over.
EXAMPLE = record(15784, [6], [7.2], -1)


def read_table(path):
    """Decodes a data file: {board id: (moves, values, winner)}; an AssertionError if it is not
    a whole table in ascending board id."""
    with open(path, "rb") as f:
        data = f.read()
    table, at, last = {}, 0, -1
    while at < len(data):
        assert at + 8 <= len(data), "cut inside a record"
        board_id, n = struct.unpack_from("<Ii", data, at)
        assert board_id < 19683 and 0 <= n <= 9 and board_id > last, (board_id, n)
        assert at + 12 + 5 * n <= len(data), "cut inside a record"
        moves = list(struct.unpack_from("<%db" % n, data, at + 8))
        values = list(struct.unpack_from("<%df" % n, data, at + 8 + n))
        (winner_code,) = struct.unpack_from("<i", data, at + 8 + 5 * n)
        table[board_id] = (moves, values, winner_code)
        at += 12 + 5 * n
        last = board_id
    return table


def read_values(path):
    """A data file as {cells: {move: value}}, the moves in the file's order: the view of a table
    that the greedy policy below reads."""
    return {cells_of(board): dict(zip(moves, values))
            for board, (moves, values, _) in read_table(path).items()}


def write_table(path, table):
    """Writes {cells: {move: value}} as a data file: ascending board id, each record's moves
    ascending, no winner."""
    with open(path, "wb") as f:
        for cells in sorted(table, key=board_id):
            moves = sorted(table[cells])
            f.write(record(board_id(cells), moves, [table[cells][m] for m in moves], -1))


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


# An independent model of the game: X (1) is the learner, O (2) the opponent.
LINES = [(0, 1, 2), (3, 4, 5), (6, 7, 8), (0, 3, 6), (1, 4, 7), (2, 5, 8), (0, 4, 8), (2, 4, 6)]


def winner(cells):
    for a, b, c in LINES:
        if cells[a] and cells[a] == cells[b] == cells[c]:
            return cells[a]
    return 0


def over(cells):
    return winner(cells) != 0 or 0 not in cells


def board_id(cells):
    return sum(c * 3 ** i for i, c in enumerate(cells))


def cells_of(board):
    """The cells of a board id: cell 0 is the lowest base-3 digit."""
    return tuple((board // 3 ** i) % 3 for i in range(9))


def free(cells):
    return [i for i in range(9) if cells[i] == 0]


def mark(cells, cell, sign):
    """`cells` with `sign` put on `cell`."""
    return cells[:cell] + (sign,) + cells[cell + 1:]


@functools.lru_cache(maxsize=None)
def value(cells, to_move):
    """The minimax value for X of a position, `to_move` (1 or 2) on the move."""
    w = winner(cells)
    if w:
        return 1 if w == 1 else -1
    if 0 not in cells:
        return 0
    results = [value(mark(cells, i, to_move), 3 - to_move) for i in free(cells)]
    return max(results) if to_move == 1 else min(results)


def x_positions():
    """Every position not over in which X is to move, in either seat."""
    found, seen = set(), set()

    def walk(cells, to_move):
        if (cells, to_move) in seen or over(cells):
            return
        seen.add((cells, to_move))
        if to_move == 1:
            found.add(cells)
        for i in free(cells):
            walk(mark(cells, i, to_move), 3 - to_move)

    walk((0,) * 9, 1)
    walk((0,) * 9, 2)
    return found


@functools.lru_cache(maxsize=None)
def _perfect_values():
    return {cells: tuple((i, float(value(mark(cells, i, 1), 2))) for i in free(cells))
            for cells in x_positions()}


def perfect_table():
    """{cells: {move: value}}: each move valued by its minimax value, so the greedy move is
    always optimal. Searched once a process; each call gets its own copy to spoil."""
    return {cells: dict(moves) for cells, moves in _perfect_values().items()}


def greedy(cells, values):
    """The Q-learning agent's choice: an immediate win first, else the first largest value, in
    the order of the record's moves ({move: value} keeps it)."""
    moves = list(values)
    for m in moves:
        if winner(mark(cells, m, 1)) == 1:
            return m
    best = moves[0]
    for m in moves[1:]:
        if values[m] > values[best]:
            best = m
    return best


# Running the programs.
def environment(seed="7", **more):
    env = dict(os.environ)
    env.pop("TRISOLO_SEED", None)
    if seed is not None:
        env["TRISOLO_SEED"] = str(seed)
    env.update(more)
    return env


def run(command, args, stdin=b"", cwd=None, seed="7", timeout=TIMEOUT, **kwargs):
    """Runs `command` with `args`; stdout and stderr captured unless given."""
    kwargs.setdefault("capture_output", "stdout" not in kwargs and "stderr" not in kwargs)
    return subprocess.run([command] + [str(a) for a in args], input=stdin, cwd=cwd,
                          timeout=timeout, env=kwargs.pop("env", None) or environment(seed),
                          **kwargs)


class UserFolder:
    """A temporary folder an ordinary user can work in, with copies of the programs it can run:
    the build folder may not be open to that user. Used only when the tests run as root."""
    USER, GROUP = "nobody", "nogroup"

    def __init__(self, *programs):
        self.dir = tempfile.mkdtemp()
        os.chmod(self.dir, 0o777)
        self.programs = []
        for p in programs:
            copy = os.path.join(self.dir, os.path.basename(p) + ".bin")
            shutil.copy(p, copy)
            os.chmod(copy, 0o755)
            self.programs.append(copy)

    def command(self, program_index, as_user):
        """The argument list that runs a program, as the ordinary user or as root."""
        prefix = ["setpriv", "--reuid=" + self.USER, "--regid=" + self.GROUP, "--clear-groups"]
        return (prefix if as_user else []) + [self.programs[program_index]]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.dir, ignore_errors=True)


def wait_in_page(driver, condition, what, seen, timeout):
    """Waits until `condition(driver)` holds in a browser page, as a person would wait for it,
    and fails with what `seen()` shows of the page when it does not come in `timeout` seconds.
    An element the page replaced meanwhile counts as not yet. (Selenium is Debian's, under
    /usr/bin/python3: it is imported here only for the browser tests.)"""
    from selenium.common.exceptions import StaleElementReferenceException, TimeoutException
    from selenium.webdriver.support.ui import WebDriverWait

    def safe(d):
        try:
            return condition(d)
        except StaleElementReferenceException:
            return False
    try:
        return WebDriverWait(driver, timeout, poll_frequency=0.05).until(safe)
    except TimeoutException:
        raise AssertionError("%s did not come: %r" % (what, seen())) from None


def read_png(path):
    """Width, height and rows of (r, g, b, a) pixels of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, header = 8, b"", None
    while at < len(data):
        (length,) = struct.unpack_from(">I", data, at)
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 6) and interlace == 0, header
    channels = 3 if colour == 2 else 4
    stride = width * channels
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                guess = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + guess) & 0xFF
            else:
                assert kind == 0, "filter type %d" % kind
        rows.append([tuple(line[x:x + channels]) + ((255,) if channels == 3 else ())
                     for x in range(0, stride, channels)])
        previous = line
    return width, height, rows
