#include "base/Console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <streambuf>
#include <system_error>

#include "base/Spin.h"
#include "base/Stop.h"

namespace console {

namespace {

using Clock = std::chrono::steady_clock;

// One of the two standard streams, as the writer sees it: what descriptor `fd` was at the
// last flush. A host or a test framework may put another file there with dup2 at any time, so
// every flush first looks at what the descriptor is now (one fstat) and, when it has changed,
// takes the new file as init took the first.
struct Sink {
    int fd;
    // The descriptor written. For a pipe, a FIFO or a terminal it is a description of our own,
    // opened non-blocking, so that a reader that stalls can be waited for with a limit without
    // changing the flags of a descriptor other processes share.
    int writeFd;
    // The file `fd` stood for when it was last looked at; `known` false before the first look.
    bool known = false;
    dev_t dev = 0;
    ino_t ino = 0;
    bool socket = false;
    bool terminal = false;
    // The program's own texts in the terminal's codeset; files and pipes get the Latin-1 bytes.
    text::Codeset codeset = text::Codeset::Latin1;
    // After a stop request, one write that timed out: the reader has stalled, so nothing more
    // waits for it.
    bool stalled = false;
    // Standard output after its first failure: what follows would leave a hole in the output.
    bool broken = false;
};

Sink gOut{1, 1};
Sink gErr{2, 2};
// What a file gets, and so what a captured line or a line before init is: the Latin-1 bytes,
// file names without their marks.
const Sink kFile{-1, -1};
int gOutError = 0;
thread_local Redirect* tRedirect = nullptr;
// Set by init. Before it (a host, a test framework's main, an interpreter that embeds the
// classes) every line goes through std::cout or std::cerr as it is written, so that the host's
// own flush has it all.
std::atomic<bool> gInitialized{false};
// The terminal's codeset, read once by init; a terminal met before it gets Latin-1.
text::Codeset gTerminalCodeset = text::Codeset::Latin1;

// Standard output's buffer when it is not a terminal, for the lines of the threads that have
// no buffer of their own.
char gBuffer[1 << 16];

// What standard output holds and has not written, in order: pieces of gBuffer and of the
// buffers of threads that have their own (OwnLines), whose lines stay where they are until one
// writev writes every piece.
struct OwnBuffer;
struct Piece {
    const char* data;
    std::size_t size;
    OwnBuffer* from;  // null for gBuffer's
    Mark upTo;        // where the piece ends in the stream of `from`
};
constexpr int kPieces = 256;
Piece gPieces[kPieces];

// The writer's lock, and what it guards beside the sinks and the pieces, on one cache line:
// every hand-over takes the lock and changes them.
struct alignas(64) Writer {
    // Held for a copy into gBuffer or a piece added, mostly, and for the writes.
    spin::Mutex lock;
    std::size_t used = 0;  // of gBuffer
    int pieces = 0;
    // The last piece is gBuffer's, so a copy behind it makes it longer.
    bool lastIsBuffer = false;
    // The bytes of every piece.
    std::size_t held = 0;
};
Writer gWriter;

constexpr auto kStopWait = std::chrono::milliseconds(100);

void openClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is `fd` itself, since those below it are open.
        const int null = ::open("/dev/null", O_RDWR);
        if (null != fd && null >= 0) ::close(null);
    }
}

// Takes `st`, what `sink.fd` is now, as the file the sink writes.
void prepare(Sink& sink, const struct stat& st) {
    if (sink.writeFd != sink.fd) ::close(sink.writeFd);
    sink.writeFd = sink.fd;
    sink.known = true;
    sink.dev = st.st_dev;
    sink.ino = st.st_ino;
    sink.stalled = false;  // another reader
    sink.terminal = ::isatty(sink.fd) == 1;
    sink.socket = S_ISSOCK(st.st_mode);
    sink.codeset = sink.terminal ? gTerminalCodeset : text::Codeset::Latin1;
    if (!S_ISFIFO(st.st_mode) && !sink.terminal) return;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", sink.fd);
    const int own = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat ownSt;
    if (own < 0) return;
    if (::fstat(own, &ownSt) == 0 && ownSt.st_dev == st.st_dev && ownSt.st_ino == st.st_ino) {
        sink.writeFd = own;
    } else {
        ::close(own);
    }
}

// Before a flush: the sink follows what its descriptor is now. A descriptor that cannot be
// looked at is written as it is, and its write says what is wrong.
void follow(Sink& sink) {
    struct stat st;
    if (::fstat(sink.fd, &st) != 0) return;
    if (sink.known && st.st_dev == sink.dev && st.st_ino == sink.ino) return;
    prepare(sink, st);
}

// Waits until `sink` can take bytes. Before a stop request it waits as long as it takes, looking
// at the request every 100 ms; after one, until `deadline`. False when it gave up.
bool waitWritable(Sink& sink, Clock::time_point& deadline, bool& armed) {
    for (;;) {
        int timeout = static_cast<int>(kStopWait.count());
        if (stop::requested()) {
            if (sink.stalled) return false;
            if (!armed) {
                deadline = Clock::now() + kStopWait;
                armed = true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                sink.stalled = true;
                return false;
            }
            timeout = static_cast<int>(left.count());
        }
        pollfd p{sink.writeFd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, timeout);
        if (ready > 0 || (ready < 0 && errno != EINTR)) return true;  // the write says the rest
    }
}

// Writes `size` bytes to `sink`; 0 when they went out or were dropped after a stop request,
// else the errno of the failure.
int send(Sink& sink, const char* data, std::size_t size) {
    Clock::time_point deadline;
    bool armed = false;
    const bool ownDescription = sink.writeFd != sink.fd;
    while (size > 0) {
        // A blocking descriptor of a pipe could wait without end in a write larger than the
        // room the pipe has; one of PIPE_BUF bytes fits once poll has said there is room.
        std::size_t piece = size;
        if (!ownDescription && !sink.socket && stop::requested()) {
            if (!waitWritable(sink, deadline, armed)) return 0;
            piece = std::min<std::size_t>(size, PIPE_BUF);
        }
#ifdef __EMSCRIPTEN__
        // The browser has no sockets, and linking send would bring in its emulated file system.
        const ssize_t n = ::write(sink.writeFd, data, piece);
#else
        const ssize_t n = sink.socket
                              ? ::send(sink.writeFd, data, piece, MSG_DONTWAIT | MSG_NOSIGNAL)
                              : ::write(sink.writeFd, data, piece);
#endif
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitWritable(sink, deadline, armed)) return 0;
            continue;
        }
        return n < 0 ? errno : EIO;
    }
    return 0;
}

// A reader that has gone asks the run to stop as a signal would; any other failure (a full
// disk, the file-size limit, an I/O error) stops it as a failure. The caller holds the writer's
// lock.
void noteFailure(int error) {
    if (error == EPIPE) {
        stop::request(stop::Cause::ClosedPipe);
        return;
    }
    gOutError = error;
    stop::request(stop::Cause::Output, error);
}

// Writes `count` pieces to `sink` with as few writes as it takes: one writev where the
// descriptor takes it all, the rest through send (a socket, a reader that makes us wait, a
// stop request with a blocking descriptor); 0 or the errno of the failure, as send.
int sendPieces(Sink& sink, const Piece* pieces, int count) {
    iovec io[kPieces];
    for (int k = 0; k < count; ++k) io[k] = {const_cast<char*>(pieces[k].data), pieces[k].size};
    int first = 0;
    const bool plain = !sink.socket && (sink.writeFd != sink.fd || !stop::requested());
    while (plain && first < count) {
        ssize_t n = ::writev(sink.writeFd, io + first, count - first);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) return n < 0 ? errno : EIO;
        for (auto done = static_cast<std::size_t>(n); done > 0;) {
            if (done >= io[first].iov_len) {
                done -= io[first++].iov_len;
            } else {
                io[first].iov_base = static_cast<char*>(io[first].iov_base) + done;
                io[first].iov_len -= done;
                done = 0;
            }
        }
    }
    for (; first < count; ++first) {
        const int error =
            send(sink, static_cast<const char*>(io[first].iov_base), io[first].iov_len);
        if (error) return error;
    }
    return 0;
}

// The caller holds the writer's lock. `looked`: the caller has just followed standard output,
// before it rendered what it adds, so that the line is in the codeset of the file that gets it.
void flushLocked(bool looked = false);

// The caller holds the writer's lock. Whether `size` more bytes can be copied into gBuffer now.
bool fits(std::size_t size) {
    return gWriter.used + size <= sizeof gBuffer &&
           (gWriter.lastIsBuffer || gWriter.pieces < kPieces);
}

// The caller holds the writer's lock and has copied `size` bytes behind gBuffer's, which fit.
void copied(std::size_t size) {
    if (!gWriter.lastIsBuffer) {
        gPieces[gWriter.pieces++] = {gBuffer + gWriter.used, 0, nullptr, 0};
        gWriter.lastIsBuffer = true;
    }
    gPieces[gWriter.pieces - 1].size += size;
    gWriter.used += size;
    gWriter.held += size;
}

// The caller holds the writer's lock.
void putOut(std::string_view bytes, bool looked = false) {
    if (!fits(bytes.size())) flushLocked(looked);
    if (bytes.size() > sizeof gBuffer) {
        if (gOut.broken) return;
        if (!looked) follow(gOut);
        const int error = send(gOut, bytes.data(), bytes.size());
        if (error) {
            gOut.broken = true;
            noteFailure(error);
        }
        return;
    }
    std::memcpy(gBuffer + gWriter.used, bytes.data(), bytes.size());
    copied(bytes.size());
    if (gOut.terminal && std::memchr(bytes.data(), '\n', bytes.size())) flushLocked(looked);
}

// The caller holds the writer's lock. What standard output holds was said first, so a log of both
// streams keeps the order; a failing standard error must not stop the run.
void putErr(std::string_view bytes, bool looked = false) {
    flushLocked();
    if (!looked) follow(gErr);
    (void)send(gErr, bytes.data(), bytes.size());
}

// What a text holds that a sink may have to change: a file name's mark (kMarked) and bytes
// beyond ASCII (kBeyondAscii), which a terminal may show in another codeset. Looked for eight
// bytes at a time, copying them to `to` on the way when it is given: a call to memchr, and one
// to memcpy, would cost more than a line. Inlined, so that where it copies, the copy is not a
// test per word.
constexpr unsigned int kMarked = 1, kBeyondAscii = 2;
[[gnu::always_inline]] inline unsigned int scan(std::string_view text, char* to) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    static_assert(kNameStart == '\x01', "the scan looks for bytes of value 1");
    const char* from = text.data();
    const std::size_t size = text.size();
    std::uint64_t marked = 0, high = 0;
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, from + at, 8);
        if (to) std::memcpy(to + at, &word, 8);
        // Nonzero exactly when a byte of `word` is 1: that byte XOR 1 is then 0.
        const std::uint64_t flipped = word ^ kOnes;
        marked |= (flipped - kOnes) & ~flipped & kHighs;
        high |= word & kHighs;
    }
    for (; at < size; ++at) {
        if (to) to[at] = from[at];
        marked |= static_cast<std::uint64_t>(from[at] == kNameStart);
        high |= static_cast<unsigned char>(from[at]) & 0x80u;
    }
    return (marked != 0 ? kMarked : 0) | (high != 0 ? kBeyondAscii : 0);
}

// The bytes `sink` gets for a text of the program: file names, between their marks, as they
// are; the rest in the sink's codeset.
std::string_view render(std::string_view text, const Sink& sink, std::string& space) {
    const unsigned int found = scan(text, nullptr);
    const bool converted = sink.codeset != text::Codeset::Latin1 && (found & kBeyondAscii);
    if (!(found & kMarked) && !converted) return text;
    space.clear();
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find(kNameStart, at);
        const std::size_t plainEnd = start == std::string_view::npos ? text.size() : start;
        space += text::convert(text.substr(at, plainEnd - at), sink.codeset);
        if (start == std::string_view::npos) break;
        std::size_t end = text.find(kNameEnd, start + 1);
        if (end == std::string_view::npos) end = text.size();
        space.append(text.data() + start + 1, end - start - 1);
        at = end + 1;
    }
    return space;
}

// The caller holds the writer's lock. Copies a line of the program and its newline into standard
// output's buffer: the path of almost every line of a training run sent to a file or a pipe. False,
// with nothing added, when the line does not fit or holds a file name's mark, which the caller then
// takes out.
bool putPlainLine(std::string_view text) {
    if (!fits(text.size() + 1)) return false;
    char* to = gBuffer + gWriter.used;
    if (scan(text, to) & kMarked) return false;
    to[text.size()] = '\n';
    copied(text.size() + 1);
    return true;
}

// The caller holds the writer's lock. A line of standard output and its newline, in one piece where
// it fits, so that a terminal gets it with one write.
void putOutLine(std::string_view bytes, bool looked) {
    if (!fits(bytes.size() + 1)) {
        putOut(bytes, looked);
        putOut("\n", looked);
        return;
    }
    std::memcpy(gBuffer + gWriter.used, bytes.data(), bytes.size());
    gBuffer[gWriter.used + bytes.size()] = '\n';
    copied(bytes.size() + 1);
    if (gOut.terminal) flushLocked(looked);
}

// The caller holds the writer's lock. A line of standard error and its newline, with one write.
void putErrLine(std::string_view bytes, bool looked) {
    char piece[1024];
    if (bytes.size() < sizeof piece) {
        std::memcpy(piece, bytes.data(), bytes.size());
        piece[bytes.size()] = '\n';
        putErr(std::string_view(piece, bytes.size() + 1), looked);
        return;
    }
    std::string whole(bytes);
    whole += '\n';
    putErr(whole, looked);
}

// A thread's own buffer of standard output's lines (OwnLines). Its owner writes lines into it
// without a lock and publishes each whole line (`committed`). Any thread may hand the published
// lines over to the writer, under the buffer's lock: the owner when the buffer is full, and
// another thread that is about to write a line that must follow one of them. Handed over, they
// are a piece of what standard output holds, written from where they are; the owner writes
// over them only once they are written (`flushedUpTo`). A slot and its memory outlive their
// owner: a later thread takes them over, and the places of the slot's stream go on from where
// its last owner left them, so that an old mark stays true.
constexpr std::size_t kOwnSize = 1 << 16;
constexpr int kOwnSlots = 512;
constexpr int kPositionBits = 55;
constexpr Mark kPositionMask = (Mark{1} << kPositionBits) - 1;

struct OwnBuffer {
    // The owner's, on a line of their own: the bytes, how many are written, and where data[0]
    // stands in the slot's stream (changed by the owner under `lock`, read by others under it).
    alignas(64) std::unique_ptr<char[]> data;
    std::size_t used = 0;
    Mark start = 0;
    // Bytes [0, committed) are whole lines, written before the store.
    alignas(64) std::atomic<std::size_t> committed{0};
    // What others look at, changed only when the lines are handed over or written.
    alignas(64) spin::Mutex lock;
    std::size_t handed = 0;            // under `lock`: the bytes of data already handed over
    std::atomic<Mark> handedUpTo{0};   // start + handed, for a look without the lock
    std::atomic<Mark> flushedUpTo{0};  // how far the writer has written them
    std::atomic<bool> taken{false};
};

OwnBuffer gOwn[kOwnSlots];
thread_local OwnBuffer* tOwn = nullptr;
thread_local Mark tOwnSlot = 0;

void flushLocked(bool looked) {
    if (gWriter.pieces == 0) return;
    if (!gOut.broken) {
        if (!looked) follow(gOut);
        const int error = sendPieces(gOut, gPieces, gWriter.pieces);
        if (error) {
            gOut.broken = true;
            noteFailure(error);
        }
    }
    for (int k = 0; k < gWriter.pieces; ++k) {
        if (OwnBuffer* from = gPieces[k].from) {
            from->flushedUpTo.store(gPieces[k].upTo, std::memory_order_release);
        }
    }
    gWriter.pieces = 0;
    gWriter.lastIsBuffer = false;
    gWriter.used = 0;
    gWriter.held = 0;
}

// The caller holds the writer's lock. Lines of `from`'s buffer, ending at `upTo` in its stream, as
// a piece of what standard output holds.
void putPiece(OwnBuffer& from, const char* data, std::size_t size, Mark upTo) {
    if (size == 0) return;
    if (gWriter.pieces == kPieces) flushLocked();
    gPieces[gWriter.pieces++] = {data, size, &from, upTo};
    gWriter.lastIsBuffer = false;
    gWriter.held += size;
    if (gWriter.held >= sizeof gBuffer || gOut.terminal) flushLocked();
}

// The caller holds `b.lock`: hands over its whole lines not yet handed, and with `written`
// has every line of the buffer written out, so that the owner may write over them.
void handOverLocked(OwnBuffer& b, bool written = false) {
    const std::size_t ready = b.committed.load(std::memory_order_acquire);
    const bool more = ready > b.handed;
    const Mark upTo = b.start + ready;
    if (!more && (!written || b.flushedUpTo.load(std::memory_order_acquire) >= upTo)) return;
    {
        std::lock_guard<spin::Mutex> hold(gWriter.lock);
        putPiece(b, b.data.get() + b.handed, ready - b.handed, upTo);
        if (written) flushLocked();
    }
    b.handed = ready;
    b.handedUpTo.store(upTo, std::memory_order_release);
}

// The owner: hands over every whole line and starts the buffer again from its beginning, with
// only an unfinished line (console::write) left in it.
void emptyOwn(OwnBuffer& b) {
    std::lock_guard<spin::Mutex> hold(b.lock);
    handOverLocked(b, /*written=*/true);
    const std::size_t whole = b.handed;
    std::memmove(b.data.get(), b.data.get() + whole, b.used - whole);
    b.start += whole;
    b.used -= whole;
    b.handed = 0;
    b.committed.store(0, std::memory_order_relaxed);
}

void handOverOwn(OwnBuffer& b) {
    std::lock_guard<spin::Mutex> hold(b.lock);
    handOverLocked(b);
}

// The owner, after emptyOwn: writes out what is left (an unfinished line) and then `text`, at
// once, and the buffer is empty.
void writeOutRest(OwnBuffer& b, std::string_view text) {
    std::lock_guard<spin::Mutex> own(b.lock);
    {
        std::lock_guard<spin::Mutex> hold(gWriter.lock);
        putOut(std::string_view(b.data.get(), b.used));
        putOut(text);
        flushLocked();
    }
    b.start += b.used;
    b.used = 0;
    b.handedUpTo.store(b.start, std::memory_order_release);
    b.flushedUpTo.store(b.start, std::memory_order_release);
}

// The owner: `text` and a newline added to its buffer when they fit and it holds no file
// name's mark: almost every line of a worker, copied on the way as the marks are looked for.
bool putOwnPlainLine(OwnBuffer& b, std::string_view text) {
    const std::size_t at = b.used;
    if (at + text.size() + 1 > kOwnSize) return false;
    if (scan(text, b.data.get() + at) & kMarked) return false;
    b.data[at + text.size()] = '\n';
    b.used = at + text.size() + 1;
    b.committed.store(b.used, std::memory_order_release);
    return true;
}

// The owner: `text` added to its buffer, with a newline when `newline`. Only whole lines are
// published, so that nobody hands over a piece of a line.
void putOwn(OwnBuffer& b, std::string_view text, bool newline) {
    std::string rendered;
    text = render(text, kFile, rendered);
    const std::size_t size = text.size() + (newline ? 1 : 0);
    if (b.used + size > kOwnSize) {
        emptyOwn(b);
        if (b.used + size > kOwnSize) {
            // Longer than the buffer: to the writer at once, behind the lines before it.
            std::string whole(text);
            if (newline) whole += '\n';
            writeOutRest(b, whole);
            return;
        }
    }
    const std::size_t at = b.used;
    std::memcpy(b.data.get() + at, text.data(), text.size());
    if (newline) b.data[at + text.size()] = '\n';
    b.used += size;
    std::size_t whole = b.used;
    if (!newline) {
        const std::size_t last = text.rfind('\n');
        if (last == std::string_view::npos) return;
        whole = at + last + 1;
    }
    b.committed.store(whole, std::memory_order_release);
}

// Before init: the line through std::cout or std::cerr, whole, as it is written.
void throughStandardStreams(Stream stream, std::string_view text, bool newline) {
    std::string rendered;
    const std::string_view bytes = render(text, kFile, rendered);
    std::ostream& to = stream == Stream::Out ? std::cout : std::cerr;
    std::lock_guard<spin::Mutex> hold(gWriter.lock);
    to.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (newline) to.put('\n');
}

void emit(Stream stream, std::string_view text, bool newline) {
    if (Redirect* r = tRedirect) {
        std::string* sink = stream == Stream::Out ? r->out : r->err;
        if (!sink) return;
        std::string rendered;
        sink->append(render(text, kFile, rendered));
        if (newline) *sink += '\n';
        return;
    }
    if (OwnBuffer* own = tOwn) {
        if (stream == Stream::Out) {
            if (!newline || !putOwnPlainLine(*own, text)) putOwn(*own, text, newline);
            return;
        }
        handOverOwn(*own);  // what it holds was said first
    }
    if (!gInitialized.load(std::memory_order_acquire)) {
        throughStandardStreams(stream, text, newline);
        return;
    }
    if (newline && stream == Stream::Out) {
        std::lock_guard<spin::Mutex> hold(gWriter.lock);
        if (!gOut.terminal && putPlainLine(text)) return;
    }
    std::string rendered;
    std::lock_guard<spin::Mutex> hold(gWriter.lock);
    Sink& sink = stream == Stream::Out ? gOut : gErr;
    // A line written at once goes to what the descriptor is now, in that file's codeset; a
    // buffered one follows the descriptor when the buffer is written.
    const bool atOnce = stream == Stream::Err || sink.terminal;
    if (atOnce) follow(sink);
    const std::string_view bytes = render(text, sink, rendered);
    if (stream == Stream::Out) {
        if (newline) {
            putOutLine(bytes, atOnce);
        } else {
            putOut(bytes, atOnce);
        }
    } else if (newline) {
        putErrLine(bytes, atOnce);
    } else {
        putErr(bytes, atOnce);
    }
}

// std::cout and std::cerr, once init has run: the tools' own texts, written as they are, in
// the same order as the program's lines.
class StandardBuffer : public std::streambuf {
public:
    explicit StandardBuffer(Stream stream) : stream(stream) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        xsputn(&ch, 1);
        return c;
    }
    std::streamsize xsputn(const char* data, std::streamsize size) override {
        const std::string_view bytes(data, static_cast<std::size_t>(size));
        if (Redirect* r = tRedirect) {
            std::string* sink = stream == Stream::Out ? r->out : r->err;
            if (sink) sink->append(bytes.data(), bytes.size());
            return size;
        }
        if (OwnBuffer* own = tOwn) handOverOwn(*own);  // the thread's lines came first
        std::lock_guard<spin::Mutex> hold(gWriter.lock);
        if (stream == Stream::Out) {
            putOut(bytes);
        } else {
            putErr(bytes);
        }
        return size;
    }
    int sync() override {
        if (tRedirect) return 0;
        if (OwnBuffer* own = tOwn) handOverOwn(*own);
        std::lock_guard<spin::Mutex> hold(gWriter.lock);
        flushLocked();
        return stream == Stream::Out && gOut.broken ? -1 : 0;
    }

private:
    Stream stream;
};

// Writes out what standard output holds when the process ends normally.
struct FlushAtExit {
    ~FlushAtExit() { flush(); }
} gFlushAtExit;

}  // namespace

void init() {
    openClosedStandardDescriptors();
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    gTerminalCodeset = text::terminalCodeset();
    {
        const std::lock_guard<spin::Mutex> hold(gWriter.lock);
        for (Sink* sink : {&gOut, &gErr}) {
            sink->known = false;
            follow(*sink);
        }
    }
    // Never freed: std::cout may be flushed after every object of this file is gone.
    static StandardBuffer* out = new StandardBuffer(Stream::Out);
    static StandardBuffer* err = new StandardBuffer(Stream::Err);
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    gInitialized.store(true, std::memory_order_release);
}

void line(Stream stream, std::string_view text) { emit(stream, text, true); }

void line(Stream stream, const Line& text) { emit(stream, text.view(), true); }

void write(Stream stream, std::string_view text) { emit(stream, text, false); }

bool flush() {
    if (OwnBuffer* own = tOwn) handOverOwn(*own);
    if (!gInitialized.load(std::memory_order_acquire)) {
        std::cout.flush();
        return true;
    }
    std::lock_guard<spin::Mutex> hold(gWriter.lock);
    flushLocked();
    return !gOut.broken;
}

int outputError() {
    std::lock_guard<spin::Mutex> hold(gWriter.lock);
    return gOutError;
}

bool outputIsTerminal() { return gOut.terminal; }

std::string named(std::string_view name) {
    std::string marked(1, kNameStart);
    marked += text::escapeName(name);
    marked += kNameEnd;
    return marked;
}

OwnLines::OwnLines() {
    if (tOwn || !gInitialized.load(std::memory_order_acquire)) return;
    {
        std::lock_guard<spin::Mutex> hold(gWriter.lock);
        if (gOut.terminal) return;
    }
    for (int k = 0; k < kOwnSlots; ++k) {
        OwnBuffer& b = gOwn[k];
        if (b.taken.load(std::memory_order_relaxed) ||
            b.taken.exchange(true, std::memory_order_acquire)) {
            continue;
        }
        if (!b.data) {
            b.data.reset(new (std::nothrow) char[kOwnSize]);
            if (!b.data) {
                b.taken.store(false, std::memory_order_release);
                return;  // the lines go to the writer one by one, as without a buffer
            }
        }
        tOwn = &b;
        tOwnSlot = static_cast<Mark>(k) << kPositionBits;
        active = true;
        return;
    }
}

OwnLines::~OwnLines() {
    if (!active) return;
    OwnBuffer& b = *tOwn;
    emptyOwn(b);
    if (b.used > 0) writeOutRest(b, {});  // an unfinished line, which ends here
    tOwn = nullptr;
    b.taken.store(false, std::memory_order_release);
}

Mark lastLine() {
    const OwnBuffer* own = tOwn;
    return own ? tOwnSlot | (own->start + own->used) : 0;
}

bool pending(Mark mark) {
    if (mark == 0 || (tOwn && (mark & ~kPositionMask) == tOwnSlot)) return false;
    const OwnBuffer& b = gOwn[mark >> kPositionBits];
    return b.handedUpTo.load(std::memory_order_acquire) < (mark & kPositionMask);
}

void handOver(Mark mark) {
    if (!pending(mark)) return;
    OwnBuffer& b = gOwn[mark >> kPositionBits];
    std::lock_guard<spin::Mutex> hold(b.lock);
    // Whoever held the lock before may have handed the line over already.
    if (b.handedUpTo.load(std::memory_order_relaxed) < (mark & kPositionMask)) handOverLocked(b);
}

void makeRoom(std::size_t size) {
    OwnBuffer* own = tOwn;
    if (own && own->used + size > kOwnSize) emptyOwn(*own);
}

bool silenced(Stream stream) {
    const Redirect* r = tRedirect;
    return r && !(stream == Stream::Out ? r->out : r->err);
}

Redirect::Redirect(std::string* out, std::string* err) : out(out), err(err), previous(tRedirect) {
    tRedirect = this;
}

Redirect::~Redirect() { tRedirect = previous; }

Line& Line::name(std::string_view text) { return *this << named(text); }

Line& Line::grow(std::string_view text) {
    if (big.empty()) big.assign(small, size);
    big.append(text.data(), text.size());
    return *this;
}

Line& Line::longInteger(long long value) {
    char digits[24];
    return *this << std::string_view(
               digits, std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
}

Line& Line::operator<<(unsigned int value) {
    char digits[24];
    return *this << std::string_view(
               digits, std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
}

Line& Line::operator<<(double value) {
    // Whole values below a million print as integers ("30", "-15"); -0 keeps its sign.
    if (value > -1e6 && value < 1e6 && value == static_cast<double>(static_cast<int>(value)) &&
        !(value == 0 && std::signbit(value))) {
        return integer(static_cast<int>(value));
    }
    // Formatting a fraction to six digits is slow, and the same learned values are printed
    // over and over in every value list: remember the last text of each slot.
    // A text of six significant digits takes at most 13 bytes ("-1.23457e-308").
    struct Slot {
        std::uint64_t bits = 0;
        char text[15];
        unsigned char size = 0;
    };
    thread_local Slot recent[4096];
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Slot& slot = recent[(bits ^ (bits >> 29) ^ (bits >> 47)) % 4096];
    if (slot.size == 0 || slot.bits != bits) {
#ifdef __EMSCRIPTEN__
        // Its C++ library has no floating to_chars; printf's %.6g is the same text.
        const int written = std::snprintf(slot.text, sizeof slot.text, "%.6g", value);
        if (written < 0 || static_cast<std::size_t>(written) >= sizeof slot.text) {
            char wide[32];
            const int length = std::snprintf(wide, sizeof wide, "%.6g", value);
            return *this << std::string_view(wide,
                                             length < 0 ? 0 : static_cast<std::size_t>(length));
        }
        slot.size = static_cast<unsigned char>(written);
#else
        const auto done = std::to_chars(slot.text, slot.text + sizeof slot.text, value,
                                        std::chars_format::general, 6);
        if (done.ec != std::errc()) {  // never so long; formatted again, not remembered
            char wide[32];
            const auto end =
                std::to_chars(wide, wide + sizeof wide, value, std::chars_format::general, 6).ptr;
            return *this << std::string_view(wide, static_cast<std::size_t>(end - wide));
        }
        slot.size = static_cast<unsigned char>(done.ptr - slot.text);
#endif
        slot.bits = bits;
    }
    // The whole slot where there is room: a copy of a fixed size is a few moves, one of the
    // text's own size a call.
    if (big.empty() && size + sizeof slot.text <= sizeof small) {
        std::memcpy(small + size, slot.text, sizeof slot.text);
        size += slot.size;
        return *this;
    }
    return *this << std::string_view(slot.text, slot.size);
}

}  // namespace console

void writeLine(std::ostream& out, std::string_view line) {
    if (&out == &std::cout || &out == &std::cerr) {
        console::line(&out == &std::cout ? console::Stream::Out : console::Stream::Err, line);
        return;
    }
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out.put('\n');
    out.flush();
}
