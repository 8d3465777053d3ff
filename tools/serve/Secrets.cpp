/*
 * Makes random hex strings from the system's random source and compares a given string with a
 * secret without stopping at the first difference.
 */
#include "tools/serve/Secrets.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace serve {

bool randomHex(std::size_t bytes, std::string& hex) {
    hex.clear();
    std::vector<unsigned char> raw(bytes);
    std::size_t got = 0;
    while (got < bytes) {
#ifdef __EMSCRIPTEN__
        // Its C library has no getrandom: getentropy is the browser's crypto.getRandomValues.
        const std::size_t piece = std::min<std::size_t>(bytes - got, 256);
        if (::getentropy(raw.data() + got, piece) != 0) return false;
        const ssize_t n = static_cast<ssize_t>(piece);
#else
        const ssize_t n = ::getrandom(raw.data() + got, bytes - got, 0);
        // A signal cut the call short before it gave anything: ask again. A short count is no
        // failure either, as the loop asks for the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
#endif
        got += static_cast<std::size_t>(n);
    }
    static const char kDigits[] = "0123456789abcdef";
    for (unsigned char b : raw) {
        // High half first: the byte 0x3f becomes "3f".
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return true;
}

bool sameSecret(const std::string& given, const std::string& secret) {
    if (given.size() != secret.size()) return false;
    unsigned char differ = 0;
    for (std::size_t i = 0; i < secret.size(); ++i) {
        // Differing bits pile up in `differ`, so it ends at 0 only when every character agreed.
        differ = static_cast<unsigned char>(differ | (given[i] ^ secret[i]));
    }
    return differ == 0;
}

}  // namespace serve
