#include "board/Console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>

#include "board/Stop.h"

namespace console {

namespace {

std::mutex gLock;
bool gOutIsTerminal = false;
bool gUtf8[2] = {false, false};
thread_local Redirect* tRedirect = nullptr;

bool localeIsUtf8() {
    // LC_CTYPE alone, and only long enough to read its character set: the number formats
    // and every other behaviour stay those of the "C" locale.
    if (!std::setlocale(LC_CTYPE, "")) return false;
    const char* codeset = nl_langinfo(CODESET);
    const bool utf8 =
        codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    std::setlocale(LC_CTYPE, "C");
    return utf8;
}

void openClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is `fd` itself, since those below it are open.
        const int null = ::open("/dev/null", O_RDWR);
        if (null != fd && null >= 0) ::close(null);
    }
}

void noteOutputError(std::FILE* stream) {
    if (!ferror_unlocked(stream)) return;
    if (stream == stdout && errno == EPIPE) stop::request(141);
    std::clearerr(stream);
}

// The caller holds gLock.
void put(Stream stream, std::string_view text) {
    const int index = stream == Stream::Out ? 0 : 1;
    std::string converted;
    if (gUtf8[index]) {
        converted = toUtf8(text);
        text = converted;
    }
    if (stream == Stream::Out) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        if (gOutIsTerminal) std::fflush(stdout);
        noteOutputError(stdout);
    } else {
        // What standard output holds was said first; a log of both streams keeps the order.
        std::fflush(stdout);
        noteOutputError(stdout);
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::clearerr(stderr);  // a failing standard error must not stop the run
    }
}

}  // namespace

bool redirected(Stream stream, std::string_view text) {
    Redirect* r = tRedirect;
    if (!r) return false;
    std::string* sink = stream == Stream::Out ? r->out : r->err;
    if (sink) sink->append(text.data(), text.size());
    return true;
}

void init() {
    openClosedStandardDescriptors();
    ::signal(SIGPIPE, SIG_IGN);
    gOutIsTerminal = ::isatty(1) == 1;
    const bool utf8 = localeIsUtf8();
    gUtf8[0] = utf8 && gOutIsTerminal;
    gUtf8[1] = utf8 && ::isatty(2) == 1;
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

void line(Stream stream, std::string_view text) {
    if (tRedirect) {
        redirected(stream, text);
        redirected(stream, "\n");
        return;
    }
    std::lock_guard<std::mutex> hold(gLock);
    const int index = stream == Stream::Out ? 0 : 1;
    if (stream == Stream::Out && !gOutIsTerminal && !gUtf8[index]) {
        // Into stdio's buffer: two pieces cost no more than one. gLock is the lock of
        // standard output, so stdio's own need not be taken again.
        fwrite_unlocked(text.data(), 1, text.size(), stdout);
        fputc_unlocked('\n', stdout);
        noteOutputError(stdout);
        return;
    }
    if (gUtf8[index] || text.size() > 4096) {
        put(stream, std::string(text) + '\n');
        return;
    }
    // One piece, so that a terminal or standard error gets the line with one write.
    char whole[4097];
    std::memcpy(whole, text.data(), text.size());
    whole[text.size()] = '\n';
    put(stream, std::string_view(whole, text.size() + 1));
}

void line(Stream stream, const Line& text) { line(stream, text.view()); }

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
    struct Slot {
        std::uint64_t bits = 0;
        unsigned char size = 0;
        char text[31];
    };
    thread_local Slot recent[1024];
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Slot& slot = recent[(bits ^ (bits >> 29) ^ (bits >> 47)) % 1024];
    if (slot.size == 0 || slot.bits != bits) {
        const auto end = std::to_chars(slot.text, slot.text + sizeof slot.text, value,
                                       std::chars_format::general, 6)
                             .ptr;
        slot.bits = bits;
        slot.size = static_cast<unsigned char>(end - slot.text);
    }
    return *this << std::string_view(slot.text, slot.size);
}

void write(Stream stream, std::string_view text) {
    if (redirected(stream, text)) return;
    std::lock_guard<std::mutex> hold(gLock);
    put(stream, text);
}

void flush() {
    std::lock_guard<std::mutex> hold(gLock);
    std::fflush(stdout);
    noteOutputError(stdout);
}

Redirect::Redirect(std::string* out, std::string* err) : previous(tRedirect), out(out), err(err) {
    tRedirect = this;
}

Redirect::~Redirect() { tRedirect = previous; }

std::string toUtf8(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size() + 8);
    for (char c : latin1) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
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
