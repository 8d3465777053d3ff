#include "base/Numbers.h"

#include <cstdlib>
#include <ctime>

#include "base/Console.h"

bool parseWholeNumber(const char* text, unsigned int& value) {
    unsigned long long whole = 0;
    if (!*text) return false;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        whole = whole * 10 + static_cast<unsigned>(*c - '0');
        if (whole > 0xFFFFFFFFull) return false;
    }
    value = static_cast<unsigned int>(whole);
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
