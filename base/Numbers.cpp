/*
 * Turns text into numbers and numbers into text. The whole-number readers share one digit loop and
 * then apply their own limit, while the share reader narrows what the real-number reader accepts.
 * Readers return false on bad text, and all but the real-number one then leave the caller's value
 * untouched.
 */
#include "base/Numbers.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "base/Console.h"

namespace numbers {

bool readDigits(std::string_view text, unsigned long long& value) {
    if (text.empty()) return false;
    const unsigned long long most = std::numeric_limits<unsigned long long>::max();
    unsigned long long whole = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        const unsigned digit = static_cast<unsigned>(c - '0');
        // The test comes before the multiplication, so nothing wraps: after 1844674407370955161, a
        // 5 gives exactly the maximum and a 6 sticks at it.
        whole = whole > (most - digit) / 10 ? most : whole * 10 + digit;
    }
    value = whole;
    return true;
}

bool parseWholeNumber(const char* text, unsigned int& value) {
    unsigned long long whole = 0;
    if (!readDigits(text, whole) || whole > 0xFFFFFFFFull) return false;
    value = static_cast<unsigned int>(whole);
    return true;
}

bool parseNineDigits(const std::string& text, unsigned int& value) {
    // Every byte counts, a NUL included: "1\0xyz" is no number.
    unsigned long long whole = 0;
    if (text.size() > 9 || !readDigits(text, whole)) return false;
    value = static_cast<unsigned int>(whole);
    return true;
}

bool parseReal(const std::string& text, float& value) {
    // strtof would skip leading blanks; the whole text is the number or nothing is.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    // strtof does not clear errno on success, so a stale ERANGE would reject a good number.
    errno = 0;
    value = std::strtof(text.c_str(), &end);
    // The whole text, a NUL inside it included, or nothing.
    return end == text.c_str() + text.size() && errno != ERANGE && std::isfinite(value);
}

bool parseShare(const std::string& text, float& value) {
    float read = 0;
    if (!parseReal(text, read) || read < 0 || read > 1) return false;
    value = read;
    return true;
}

bool chooseSeed(unsigned int& seed) {
    if (const char* fixed = std::getenv("TRISOLO_SEED")) return parseWholeNumber(fixed, seed);
    seed = static_cast<unsigned int>(std::time(nullptr));
    return true;
}

std::string formatNumber(double value) {
    console::Line text;
    text << value;
    return std::string(text.view());
}

std::string fixed(double value, int decimals) {
    // Beside 309 digits, a sign, the point and the final NUL, 88 decimals still fit; snprintf cuts
    // off the rest.
    char text[400];  // the longest double, written in full
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace numbers
