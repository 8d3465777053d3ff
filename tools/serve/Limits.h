#pragma once
// The bounds the page's server holds whatever its clients send, in one place: with them, one
// process or account on the machine can neither exhaust its memory nor hold it up.

#include <chrono>
#include <cstddef>

namespace serve {

// A request's header block (the request line included); past it the answer is 431.
constexpr std::size_t kMostHeader = 16 * 1024;
// A request's body, on every method; past it the answer is 413.
constexpr std::size_t kMostBody = 64 * 1024;
// A whole request, headers and body, from its first byte; past it the connection is closed.
constexpr std::chrono::seconds kRequestTime{10};
// A kept-alive connection with no request begun is closed after this.
constexpr std::chrono::seconds kIdleTime{5};
// An answer that the client does not take within this is dropped with its connection.
constexpr std::chrono::seconds kWriteTime{10};
// After an answer that ends a connection, what the client still sends is read and dropped for
// at most this long, so that it gets the answer rather than a reset.
constexpr std::chrono::seconds kLingerTime{1};
// Open connections; a new one beyond them closes the one idle longest.
constexpr std::size_t kMostConnections = 256;
// Threads that answer requests, and the one that judges the table for /api/eval, so that a
// slow judgement never holds up a move.
constexpr int kThreads = 4;

constexpr std::size_t kMostGames = 1000;
constexpr int kMostStreams = 8;
// What a stream may fall behind while its reader does not read; past it the stream is dropped.
constexpr std::size_t kStreamBuffer = 64 * 1024;
// A stream with nothing to say sends a comment this often, so that a reader who has gone is
// noticed.
constexpr std::chrono::seconds kStreamQuiet{2};
// The most checks a training run may make, so that its events stay a few megabytes at most.
constexpr long long kMostChecks = 10000;

// How long the stop waits for the requests being answered, and then for connections to close,
// so that the process ends within 2 s whatever the clients do.
constexpr std::chrono::milliseconds kStopWait{700};
constexpr std::chrono::milliseconds kCloseWait{300};

}  // namespace serve
