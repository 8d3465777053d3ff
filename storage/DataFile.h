#pragma once
// The binary data file of learned records: no header, one record after the other, every field
// little-endian. A record with n moves is 12 + 5n bytes:
//   u32 board id | i32 n | n move bytes | n IEEE 754 floats | i32 winner code
// Fields are encoded and decoded byte by byte, never by dumping structs, so files move between
// machines and programs unchanged.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "board/StdState.h"

namespace datafile {

constexpr unsigned int kBoardIds = board::kBoardIds;

// The bytes of a record with `moves` moves: its id and move count (8), one byte and one float
// per move, and its winner code (4).
constexpr std::size_t kHeadBytes = 8;
constexpr std::size_t kWinnerBytes = 4;
constexpr std::size_t recordBytes(std::size_t moves) {
    return kHeadBytes + 5 * moves + kWinnerBytes;
}

struct Record {
    unsigned int id = 0;
    std::vector<char> actions;
    std::vector<float> qValues;
    int winner = -1;
};

// Appends the encoding of one record to `out`.
void appendRecord(std::string& out, unsigned int id, const std::vector<char>& actions,
                  const std::vector<float>& qValues, int winner);

// Where the bytes come from: returns how many bytes it put in `buffer` (fewer than `size` only
// at the end of the data or on a read error, which `failed` then reports).
class ByteSource {
public:
    virtual ~ByteSource() {}
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    virtual bool failed() const { return false; }
};

class MemorySource : public ByteSource {
public:
    MemorySource(const char* data, std::size_t size) : data(data), size(size) {}
    std::size_t read(char* buffer, std::size_t wanted) override;

private:
    const char* data;
    std::size_t size;
    std::size_t position = 0;
};

// Why the reader stopped early.
enum class Problem {
    None,
    ReadError,
    Truncated,
    BadId,
    RepeatedId,
    BadCount,
    MoveOffBoard,
    RepeatedMove,
    OccupiedCell,
    BadWinner,
    NotOverWithoutMoves,
    OpenWithoutMoves,
    NotFinite,
};

struct DecodeResult {
    Problem problem = Problem::None;
    long long value = 0;  // the offending id, count, move or winner code
    unsigned int id = 0;  // NotFinite: the record's board id, move and value
    int move = 0;
    float number = 0;
    std::size_t records = 0;   // valid records handed over
    std::uint64_t offset = 0;  // where the first bad record starts
    bool clean() const { return problem == Problem::None; }
};

// What a data file turned out to be. Only a readable one (a regular file or a device) is read:
// a folder, a FIFO or a socket holds no table, and a FIFO could keep a reader waiting.
enum class FileKind { Readable, Directory, Fifo, Socket };

FileKind kindOf(mode_t mode);

struct ReadOutcome {
    bool opened = false;  // read to the end or to the first bad record
    int error = 0;        // why it could not be opened, when not for its kind
    FileKind kind = FileKind::Readable;
    DecodeResult decoded;
};

// Reads an open file from its start, whatever its offset, with pread.
class DescriptorSource : public ByteSource {
public:
    explicit DescriptorSource(int fd) : fd(fd) {}
    std::size_t read(char* buffer, std::size_t size) override;
    bool failed() const override { return error; }

private:
    int fd;
    long long position = 0;
    bool error = false;
};

// Opens `path` without waiting on a pipe, refuses what is not a readable file and decodes the
// rest as decodeRecords does. On success `keep`, when given, receives the open descriptor
// (the caller closes it), so that the file as it was read can still be copied later.
ReadOutcome readFile(const std::string& path, const std::function<void(Record&)>& accept,
                     int* keep = nullptr);

// Decodes records until the data ends or a record fails; each valid record goes to `accept`
// before the next is read. A record is valid when it is complete, its id is below 3^9 and
// appears for the first time in the data, its count is 0..9, its moves are distinct empty
// cells of the board rebuilt from the id, its values are finite, its winner code is -1..2, and
// a position that is not over lists at least one move, whether its winner code or its board
// says so. Nothing is allocated from an unchecked count.
DecodeResult decodeRecords(ByteSource& source, const std::function<void(Record&)>& accept);

}  // namespace datafile
