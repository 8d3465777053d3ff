#pragma once
// The one console writer of the process. Every line is handed over whole and written under one
// lock, so lines of concurrent workers may interleave but a line is never torn.
//
// Standard output goes out line by line when it is a terminal; otherwise it is buffered and
// written when the buffer fills, before input is read, before any line goes to standard error
// and at exit, so a file or a pipe receives the same bytes in the same order as a line-by-line
// writer without a system call per line. The buffer is stdio's own, so fflush(stdout) or
// std::cout.flush() also writes out every line handed over so far.
//
// A terminal whose locale's character set is UTF-8 gets the program's Latin-1 accents in
// UTF-8, so that they display; files and pipes always get the Latin-1 bytes.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace console {

enum class Stream { Out, Err };

// Prepares the process's console; call first thing in main, before any file is opened or any
// thread started. Descriptors 0-2 that are closed are opened on /dev/null, so that no file
// opened later can become standard output; SIGPIPE is ignored, so that a reader that goes
// away shows as EPIPE, which asks the run to stop (status 141).
void init();

// Writes `text` followed by a newline as one piece.
void line(Stream stream, std::string_view text);
// Writes `text` as it is; it may hold several lines.
void write(Stream stream, std::string_view text);
// Writes out the lines standard output holds.
void flush();

// Sends the console lines of the calling thread into strings for the life of the object (a
// null string drops them), so that tests and tools can capture or silence a game.
class Redirect {
public:
    Redirect(std::string* out, std::string* err);
    ~Redirect();
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

private:
    Redirect* previous;
    std::string* out;
    std::string* err;
    friend bool redirected(Stream, std::string_view);
};

// Appends numbers as a default-formatted stream writes them (general notation, six significant
// digits: the bytes of printf("%g")), without a stream and without allocating.
void appendNumber(std::string& to, double value);
void appendInt(std::string& to, long long value);
void appendUnsigned(std::string& to, unsigned long long value);

// Latin-1 to UTF-8.
std::string toUtf8(std::string_view latin1);

}  // namespace console

// Hands `line` to the writer: std::cout and std::cerr stand for the two console streams; any
// other stream is written directly, with the newline.
void writeLine(std::ostream& out, std::string_view line);
