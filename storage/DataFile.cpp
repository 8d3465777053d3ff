#include "storage/DataFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "board/StdState.h"

namespace datafile {

namespace {

void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t getU32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::int32_t toSigned(std::uint32_t v) {
    std::int32_t s;
    std::memcpy(&s, &v, sizeof s);
    return s;
}

// Reads exactly `size` bytes unless the data ends first; returns how many it got.
std::size_t readFully(ByteSource& source, char* buffer, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const std::size_t n = source.read(buffer + got, size - got);
        if (n == 0) break;
        got += n;
    }
    return got;
}

}  // namespace

void appendRecord(std::string& out, unsigned int id, const std::vector<char>& actions,
                  const std::vector<float>& qValues, int winner) {
    putU32(out, id);
    putU32(out, static_cast<std::uint32_t>(actions.size()));
    out.append(actions.begin(), actions.end());
    for (float q : qValues) {
        std::uint32_t bits;
        std::memcpy(&bits, &q, sizeof bits);
        putU32(out, bits);
    }
    putU32(out, static_cast<std::uint32_t>(winner));
}

std::size_t MemorySource::read(char* buffer, std::size_t wanted) {
    const std::size_t n = std::min(wanted, size - position);
    if (n > 0) std::memcpy(buffer, data + position, n);
    position += n;
    return n;
}

FileKind kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return FileKind::Directory;
    if (S_ISFIFO(mode)) return FileKind::Fifo;
    if (S_ISSOCK(mode)) return FileKind::Socket;
    return FileKind::Readable;
}

ReadOutcome readFile(const std::string& path, const std::function<void(Record&)>& accept,
                     int* keep) {
    ReadOutcome outcome;
    // Non-blocking, so that a FIFO with no writer is seen for what it is instead of waiting.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        outcome.error = errno;
        return outcome;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        outcome.error = errno;
        ::close(fd);
        return outcome;
    }
    outcome.kind = kindOf(st.st_mode);
    if (outcome.kind != FileKind::Readable) {
        ::close(fd);
        return outcome;
    }
    // A device may still wait for data, as any file read does; the description is ours alone.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    outcome.opened = true;
    DescriptorSource source(fd);
    outcome.decoded = decodeRecords(source, accept);
    if (keep) {
        *keep = fd;
    } else {
        ::close(fd);
    }
    return outcome;
}

std::size_t DescriptorSource::read(char* buffer, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, buffer + got, size - got, position);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = true;
            break;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
        position += n;
    }
    return got;
}

namespace {

// One record's verdict: which rule it broke, and the value that broke it.
struct Finding {
    Problem problem = Problem::None;
    long long value = 0;
    explicit operator bool() const { return problem != Problem::None; }
};

// A short read is a cut record, unless the source itself failed.
Finding incomplete(const ByteSource& source) {
    return {source.failed() ? Problem::ReadError : Problem::Truncated, 0};
}

Finding idIsABoard(std::uint32_t id) {
    if (id >= kBoardIds) return {Problem::BadId, id};
    return {};
}

Finding countFitsTheBoard(std::uint32_t count) {
    if (count > 9) return {Problem::BadCount, count};
    return {};
}

// Each move is a distinct empty cell of the record's own board.
Finding movesAreFreeCells(const unsigned char* moves, std::uint32_t count,
                          const std::array<char, board::kCells>& cells) {
    bool seen[9] = {};
    for (std::uint32_t k = 0; k < count; ++k) {
        // The caller has read all `count` moves: the analyzer does not follow the record's size
        // back to its count. NOLINTNEXTLINE(clang-analyzer-core.uninitialized.Assign)
        const int action = static_cast<signed char>(moves[k]);
        if (action < 0 || action > 8) return {Problem::MoveOffBoard, action};
        if (seen[action]) return {Problem::RepeatedMove, action};
        if (cells[action] != 0) return {Problem::OccupiedCell, action};
        seen[action] = true;
    }
    return {};
}

Finding winnerIsACode(std::int32_t winner) {
    if (winner < -1 || winner > 2) return {Problem::BadWinner, winner};
    return {};
}

// A learning player is asked to move only where the game goes on; a record of such a board
// must give it a move, whatever its winner code says.
Finding goingOnMeansAMove(std::int32_t winner, std::uint32_t count,
                          const std::array<char, board::kCells>& cells) {
    if (winner == -1 && count == 0) return {Problem::NotOverWithoutMoves, 0};
    if (count == 0 && board::isOpen(cells.data())) return {Problem::OpenWithoutMoves, 0};
    return {};
}

// Values that are not finite would spread through every update that reads them, and no
// learning step can make one.
Finding valuesAreFinite(const unsigned char* body, std::uint32_t count, std::uint32_t id,
                        DecodeResult& where) {
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t bits = getU32(body + count + 4 * k);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) {
            where.id = id;
            where.move = static_cast<signed char>(body[k]);
            where.number = value;
            return {Problem::NotFinite, 0};
        }
    }
    return {};
}

// Builds the record once every rule has passed, so nothing is allocated for a bad one.
Record recordFrom(std::uint32_t id, const unsigned char* body, std::uint32_t count,
                  std::int32_t winner) {
    Record record;
    record.id = id;
    record.actions.assign(body, body + count);
    record.qValues.resize(count);
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t bits = getU32(body + count + 4 * k);
        std::memcpy(&record.qValues[k], &bits, sizeof bits);
    }
    record.winner = winner;
    return record;
}

}  // namespace

DecodeResult decodeRecords(ByteSource& source, const std::function<void(Record&)>& accept) {
    DecodeResult result;
    std::uint64_t offset = 0;
    auto stop = [&](const Finding& verdict) {
        result.problem = verdict.problem;
        result.value = verdict.value;
        result.offset = offset;
        return result;
    };
    // A file lists every board once; a source that never ends (a device) repeats one soon.
    std::vector<bool> seen(kBoardIds);
    for (;;) {
        unsigned char head[kHeadBytes];
        const std::size_t got = readFully(source, reinterpret_cast<char*>(head), sizeof head);
        if (got == 0) return source.failed() ? stop({Problem::ReadError, 0}) : result;
        if (got < sizeof head) return stop(incomplete(source));

        const std::uint32_t id = getU32(head);
        const std::uint32_t count = getU32(head + 4);
        if (Finding v = idIsABoard(id)) return stop(v);
        if (Finding v = countFitsTheBoard(count)) return stop(v);

        // The rest of the record: moves, values and winner code.
        unsigned char body[recordBytes(board::kCells) - kHeadBytes];
        const std::size_t bodySize = recordBytes(count) - kHeadBytes;
        if (readFully(source, reinterpret_cast<char*>(body), bodySize) < bodySize) {
            return stop(incomplete(source));
        }
        if (seen[id]) return stop({Problem::RepeatedId, id});
        const auto cells = board::cellsOf(id);
        const std::int32_t winner = toSigned(getU32(body + 5 * count));
        if (Finding v = movesAreFreeCells(body, count, cells)) return stop(v);
        if (Finding v = winnerIsACode(winner)) return stop(v);
        if (Finding v = goingOnMeansAMove(winner, count, cells)) return stop(v);
        if (Finding v = valuesAreFinite(body, count, id, result)) return stop(v);

        seen[id] = true;
        Record record = recordFrom(id, body, count, winner);
        accept(record);
        ++result.records;
        offset += recordBytes(count);
    }
}

}  // namespace datafile
