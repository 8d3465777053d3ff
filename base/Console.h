#pragma once
// The one console writer of the process. Every line is handed over whole and written under one
// lock, so lines of concurrent workers may interleave but a line is never torn.
//
// Before init (a host, a test framework's main, an interpreter that embeds the classes) every
// line goes through std::cout or std::cerr as it is written, so that the host's own flush has
// it all. Once init has run, standard output goes out line by line when it is a terminal;
// otherwise it is buffered and written when the buffer fills, before input is read, before any
// line goes to standard error and at exit, so a file or a pipe receives the same bytes in the
// same order as a line-by-line writer without a system call per line; std::cout and std::cerr
// then write through the same buffer, and their flush writes it out.
//
// A write that fails stops the run rather than losing the rest of its output silently: a
// reader that has gone (EPIPE) as a signal would, anything else (a full disk, the file-size
// limit) as a failure whose errno outputError keeps; nothing is written to standard output
// after its first failure. From a stop request on, standard output and standard error no
// longer hold the run up: a write waits at most 100 ms for a reader that has stalled, and what
// it does not take is dropped. The flags of an inherited descriptor are never changed: a pipe
// or a terminal is written through a non-blocking description of its own.
//
// Output follows the descriptors: each write goes to what descriptor 1 or 2 is at that moment,
// so a host or a test framework that puts another file there with dup2 (after a flush) gets
// every later line. Before each write the writer looks at the descriptor (one fstat per
// write, so per buffer, not per line, for a file or a pipe) and takes a new file as init took
// the first.
//
// The program's texts are Latin-1. A terminal gets them in its codeset (base/Text.h): UTF-8,
// Latin-1, or ASCII for any other; files and pipes always get the Latin-1 bytes. File names in
// a line, marked with named(), pass through unconverted.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

#include "base/Text.h"

namespace console {

enum class Stream { Out, Err };

// Prepares the process's console and gives it the buffered writer; call first thing in main,
// before any file is opened or any thread started. Descriptors 0-2 that are closed are opened on
// /dev/null, so that no file opened later can become standard output; SIGPIPE and SIGXFSZ are
// ignored, so that a reader that goes away or a write past the file-size limit shows as a failed
// write.
void init();

// Writes `text` followed by a newline as one piece.
void line(Stream stream, std::string_view text);
// Writes `text` as it is; it may hold several lines.
void write(Stream stream, std::string_view text);
// Writes out the lines standard output holds. False once standard output has failed.
bool flush();
// The errno of standard output's failure, other than EPIPE; 0 while it has not failed.
int outputError();
// Whether standard output is a terminal (known once init has run).
bool outputIsTerminal();

// The marks around a file name in a program's line; the writer takes them out and writes the
// name, its control characters escaped, without converting it for the terminal.
constexpr char kNameStart = '\x01';
constexpr char kNameEnd = '\x02';
std::string named(std::string_view name);

// Sends the console lines of the calling thread into strings for the life of the object (a
// null string drops them), so that tests and tools can capture or silence a game. Captured
// text is what a file would receive.
class Redirect {
public:
    Redirect(std::string* out, std::string* err);
    ~Redirect();
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

    std::string* const out;
    std::string* const err;

private:
    Redirect* previous;
};

// A place in standard output: the end of a line a thread has written into its own buffer
// (OwnLines), which may not be with the writer yet. 0 stands for a line the writer already
// has.
using Mark = std::uint64_t;

// For the life of the object, the calling thread's lines of standard output go into a buffer
// of its own (64 KiB), which goes to the writer when it fills, before the thread writes to
// standard error or flushes, when another thread hands it over (handOver) and when the object
// ends: a worker that writes many lines then takes the writer's lock once per buffer rather
// than once per line. Lines stay whole, and one thread's lines keep their order. Nothing
// changes before init or on a terminal, which gets each line as it is written.
class OwnLines {
public:
    OwnLines();
    ~OwnLines();
    OwnLines(const OwnLines&) = delete;
    OwnLines& operator=(const OwnLines&) = delete;

private:
    bool active = false;
};

// The mark of the calling thread's last line of standard output; 0 when it writes without a
// buffer of its own, since then the writer has the line already.
Mark lastLine();
// Whether the line at `mark` is another thread's and still in its buffer.
bool pending(Mark mark);
// Hands over to the writer the buffer that holds the line at `mark` when it is pending, so
// that the next line the calling thread writes comes out after that one.
void handOver(Mark mark);
// Makes room for `size` bytes in the calling thread's own buffer, so that writing a line that
// long does not take the writer's lock: for a line written while another lock is held.
void makeRoom(std::size_t size);

// Whether the calling thread's lines on `stream` are dropped (a Redirect to no string, a
// Silence): a line nobody reads need not be made, and the engine and the learners skip making
// it.
bool silenced(Stream stream = Stream::Out);

// Silences the console lines of the calling thread for the life of the object: the engine and
// the players print every move and every update, which the tools do not show.
class Silence {
public:
    Silence() : dropped(nullptr, nullptr) {}

private:
    Redirect dropped;
};

// A line being assembled, on the stack: building it allocates nothing unless it grows long.
class Line {
public:
    Line() = default;
    explicit Line(std::string_view text) { *this << text; }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    Line& operator<<(std::string_view text) {
        // Inline, so that the copy of a literal is a few moves rather than a call.
        if (big.empty() && size + text.size() <= sizeof small) {
            std::memcpy(small + size, text.data(), text.size());
            size += text.size();
            return *this;
        }
        return grow(text);
    }
    Line& operator<<(char c) { return *this << std::string_view(&c, 1); }
    // Integers in decimal; a char is a character, so cells and moves go through int.
    Line& operator<<(int value) { return integer(value); }
    Line& operator<<(long long value) { return integer(value); }
    Line& operator<<(unsigned int value);
    // A value as a default-formatted stream writes it: general notation, six significant
    // digits, the bytes of printf("%g").
    Line& operator<<(double value);
    // A file name, marked (see named()).
    Line& name(std::string_view text);
    std::string_view view() const { return big.empty() ? std::string_view(small, size) : big; }
    void clear() { size = 0, big.clear(); }

private:
    Line& grow(std::string_view text);
    Line& integer(long long value) {
        if (value >= 0 && value < 10 && big.empty() && size < sizeof small) {
            small[size++] = static_cast<char>('0' + value);
            return *this;
        }
        return longInteger(value);
    }
    Line& longInteger(long long value);
    char small[240];
    std::size_t size = 0;
    std::string big;
};

void line(Stream stream, const Line& text);

}  // namespace console

// Hands `line` to the writer: std::cout and std::cerr stand for the two console streams; any
// other stream is written directly, with the newline.
void writeLine(std::ostream& out, std::string_view line);
