/*
 * Turns learned records into bytes and back. Encoding appends one record at a time to a string;
 * decoding pulls bytes from a source, in memory or a file, and checks a whole record before
 * handing it to the caller. It stops at the first bad record, so those before it have already been
 * delivered. The result then carries the problem, the offending value and the offset where that
 * record starts, which the two describing functions put into words.
 */
#include "learning/DataFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "board/StdState.h"

namespace datafile {

namespace {

// Lowest byte first whatever the machine's own order: 258 becomes the bytes 2, 1, 0, 0.
void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t getU32(const unsigned char* p) {
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 128 or more
    // shifted by 24 would not fit.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Copies the bits unchanged, so 0xFFFFFFFF comes back as -1, the form in which a negative winner
// code was written.
std::int32_t toSigned(std::uint32_t v) {
    std::int32_t s;
    std::memcpy(&s, &v, sizeof s);
    return s;
}

// Reads exactly `size` bytes unless the data ends first; returns how many it got.
std::size_t readFully(ByteSource& source, char* buffer, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        // A source may return fewer bytes than asked without having ended, so only a read of 0
        // stops the loop.
        const std::size_t n = source.read(buffer + got, size - got);
        if (n == 0) break;
        got += n;
    }
    return got;
}

// True when no sign holds a line and a cell is free: the game goes on from this board.
bool isOpen(const char (&cells)[9]) {
    for (const auto& l : board::kLines) {
        // The test against 0 comes first because three empty cells are equal too and would pass
        // for a line.
        if (cells[l[0]] != 0 && cells[l[0]] == cells[l[1]] && cells[l[1]] == cells[l[2]]) {
            return false;
        }
    }
    for (char c : cells) {
        if (c == 0) return true;
    }
    return false;
}

// More records than there are boards can only repeat ids: a source that never ends (a device)
// is cut off here.
constexpr std::size_t kMostRecords = kBoardIds;

}  // namespace

// Layout: id, move count, one byte per move, four bytes per value, winner code. Two moves take 4 +
// 4 + 2 + 8 + 4 = 22 bytes. Only the number of moves is stored, so both vectors must have the same
// length or a reader would lose its place.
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
    // Clipped to what is left, so a read past the end returns 0, which the decoder takes as the
    // end.
    const std::size_t n = std::min(wanted, size - position);
    if (n > 0) std::memcpy(buffer, data + position, n);
    position += n;
    return n;
}

std::FILE* openForReading(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    struct stat st;
    // Opening a directory for reading can succeed and fail only at the first read, so it is turned
    // away here.
    if (file && (::fstat(::fileno(file), &st) != 0 || S_ISDIR(st.st_mode))) {
        std::fclose(file);
        // Set after fclose, which may itself change errno.
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

std::size_t FileSource::read(char* buffer, std::size_t size) {
    const std::size_t n = std::fread(buffer, 1, size, file);
    // A short count means either the end or an error; only ferror tells them apart, and the
    // decoder asks for the difference later.
    if (n < size && std::ferror(file)) error = true;
    return n;
}

DecodeResult decodeRecords(ByteSource& source, const std::function<void(Record&)>& accept) {
    DecodeResult result;
    std::uint64_t offset = 0;
    // The offset moves on only after a record is accepted, so it still points to the start of the
    // record that failed.
    auto fail = [&](Problem problem, long long value) {
        result.problem = problem;
        result.value = value;
        result.offset = offset;
        return result;
    };

    for (;;) {
        unsigned char head[8];
        const std::size_t got = readFully(source, reinterpret_cast<char*>(head), sizeof head);
        // Ending exactly between two records is the one good end; an empty source therefore gives
        // zero records and no problem.
        if (got == 0) {
            if (source.failed()) return fail(Problem::ReadError, 0);
            return result;
        }
        // Checked only once more bytes have arrived, so a file holding exactly the maximum number
        // of records still passes.
        if (result.records == kMostRecords) return fail(Problem::TooManyRecords, kMostRecords);
        if (got < sizeof head) {
            return fail(source.failed() ? Problem::ReadError : Problem::Truncated, 0);
        }

        const std::uint32_t id = getU32(head);
        const std::uint32_t count = getU32(head + 4);
        if (id >= kBoardIds) return fail(Problem::BadId, id);
        // This bound must come before the body is read: with 9 moves the body takes 5 * 9 + 4 = 49
        // bytes, exactly the size of the buffer.
        if (count > 9) return fail(Problem::BadCount, count);

        // The rest of the record: moves, values and winner code, at most 9 + 36 + 4 bytes.
        unsigned char body[9 + 36 + 4];
        const std::size_t bodySize = 5 * count + 4;
        if (readFully(source, reinterpret_cast<char*>(body), bodySize) < bodySize) {
            return fail(source.failed() ? Problem::ReadError : Problem::Truncated, 0);
        }

        char cells[9];
        // The id is the board in base 3, with the first cell as the lowest digit: id 5 gives 2 in
        // cell 0, 1 in cell 1 and empty cells after them.
        std::uint32_t rest = id;
        for (char& cell : cells) {
            cell = static_cast<char>(rest % 3);
            rest /= 3;
        }
        Record record;
        record.id = id;
        record.actions.reserve(count);
        record.qValues.reserve(count);
        bool seen[9] = {};
        for (std::uint32_t k = 0; k < count; ++k) {
            // Read as signed whatever the platform's char is, so a byte of 255 is reported as move
            // -1. The range check must precede the uses of action as an index below.
            const int action = static_cast<signed char>(body[k]);
            if (action < 0 || action > 8) {
                return fail(Problem::MoveOffBoard, action);
            }
            if (seen[action]) return fail(Problem::RepeatedMove, action);
            if (cells[action] != 0) {
                return fail(Problem::OccupiedCell, action);
            }
            seen[action] = true;
            record.actions.push_back(static_cast<char>(action));
            // The values start after all the move bytes: with 2 moves, the second value is at 2 +
            // 4 * 1 = 6.
            std::uint32_t bits = getU32(body + count + 4 * k);
            float q;
            std::memcpy(&q, &bits, sizeof q);
            record.qValues.push_back(q);
        }
        record.winner = toSigned(getU32(body + 5 * count));
        if (record.winner < -1 || record.winner > 2) {
            return fail(Problem::BadWinner, record.winner);
        }
        // Code -1 stands for a game still going on, which needs at least one move to list.
        if (record.winner == -1 && count == 0) return fail(Problem::NotOverWithoutMoves, 0);
        // A learning player is asked to move only where the game goes on; a record of such a
        // board must give it a move, whatever its winner code says.
        if (count == 0 && isOpen(cells)) return fail(Problem::OpenWithoutMoves, 0);

        // Reached only when every check has passed, so the callback never sees part of a record.
        // It gets a reference it may change, since the record is built anew on each round.
        accept(record);
        ++result.records;
        // 12 bytes for id, count and winner code, plus 5 for each move with its value.
        offset += 12 + 5 * static_cast<std::uint64_t>(count);
    }
}

// The value is worded only for problems that have one; the others pass 0, which is left out. No
// problem gives an empty string.
std::string describeItalian(const DecodeResult& r) {
    const std::string v = std::to_string(r.value);
    switch (r.problem) {
        case Problem::None:
            return "";
        case Problem::ReadError:
            return "errore di lettura";
        case Problem::Truncated:
            return "record incompleto";
        case Problem::TooManyRecords:
            return "pi\xF9 record che tabelloni possibili";
        case Problem::BadId:
            return "id di tabellone " + v + " oltre 19682";
        case Problem::BadCount:
            return "numero di mosse " + v + " oltre 9";
        case Problem::MoveOffBoard:
            return "mossa " + v + " fuori dal tabellone";
        case Problem::RepeatedMove:
            return "mossa " + v + " ripetuta";
        case Problem::OccupiedCell:
            return "mossa " + v + " su una casella occupata";
        case Problem::BadWinner:
            return "codice vincitore " + v + " non valido";
        case Problem::NotOverWithoutMoves:
            return "partita non conclusa senza mosse";
        case Problem::OpenWithoutMoves:
            return "posizione aperta senza mosse";
    }
    return "";
}

// Must cover the same problems as the Italian wording; a problem added to one switch needs a case
// in both, or it falls through to the empty string.
std::string describeEnglish(const DecodeResult& r) {
    const std::string v = std::to_string(r.value);
    switch (r.problem) {
        case Problem::None:
            return "";
        case Problem::ReadError:
            return "read error";
        case Problem::Truncated:
            return "record cut short";
        case Problem::TooManyRecords:
            return "more records than there are boards";
        case Problem::BadId:
            return "board id " + v + " above 19682";
        case Problem::BadCount:
            return "move count " + v + " above 9";
        case Problem::MoveOffBoard:
            return "move " + v + " off the board";
        case Problem::RepeatedMove:
            return "move " + v + " listed twice";
        case Problem::OccupiedCell:
            return "move " + v + " on an occupied cell";
        case Problem::BadWinner:
            return "winner code " + v + " not in -1..2";
        case Problem::NotOverWithoutMoves:
            return "game not over but no move listed";
        case Problem::OpenWithoutMoves:
            return "open board but no move listed";
    }
    return "";
}

}  // namespace datafile
