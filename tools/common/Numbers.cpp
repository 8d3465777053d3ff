/*
 * Strict parsers for option values, which accept a text only when the number fills it.
 */
#include "tools/common/Numbers.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "base/Numbers.h"

namespace toolnumbers {

bool parseNineDigits(const std::string& text, unsigned int& value) {
    // The length is tested first: nine digits stay below 4294967295, the 32-bit limit, while ten
    // could pass it.
    return text.size() <= 9 && parseWholeNumber(text.c_str(), value);
}

bool parseReal(const std::string& text, float& value) {
    // strtof would skip leading blanks; the tool takes the whole text or nothing.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    errno = 0;
    // strtof sets errno only on an error, hence the reset before it. `value` is written even when
    // the text is then refused.
    value = std::strtof(text.c_str(), &end);
    return *end == '\0' && errno != ERANGE && std::isfinite(value);
}

bool parseShare(const std::string& text, float& value) {
    // A local takes the number, so a refusal leaves the caller's `value` untouched.
    float read = 0;
    if (!parseReal(text, read) || read < 0 || read > 1) return false;
    value = read;
    return true;
}

std::string learningRange(learning::Parameter parameter) {
    if (parameter == learning::Parameter::Epsilon) return "a finite number";
    return "a number from 0 to 1";
}

}  // namespace toolnumbers
