#pragma once
// The rules for numbers that every front end shares: whole numbers written in decimal digits,
// numbers whose whole text is the number (the tools' and the page's rule, unlike the program's
// leading-number one), the seed of a run, and numbers printed as a default-formatted stream
// prints them.

#include <string>
#include <string_view>

namespace numbers {

// The one digit loop: true when `text` is one or more decimal digits and nothing else, with
// their value in `value`, which stops at the largest unsigned long long rather than wrapping.
bool readDigits(std::string_view text, unsigned long long& value);

// A whole decimal number from 0 to 4294967295, nothing around it (no sign, no blank).
bool parseWholeNumber(const char* text, unsigned int& value);

// A whole number as the tools' options take it: at most nine decimal digits and nothing else,
// so that every value fits and none wraps; larger counts are never meaningful here.
bool parseNineDigits(const std::string& text, unsigned int& value);
constexpr unsigned int kMostNineDigits = 999999999;

// A decimal floating-point number within the float range, nothing around it.
bool parseReal(const std::string& text, float& value);
// Such a number from 0 to 1: a share of games or moves ("0.7", "1", ".5").
bool parseShare(const std::string& text, float& value);

// The seed of a run: the number in TRISOLO_SEED when it is set, so that a run can be replayed;
// else the time. False when TRISOLO_SEED holds anything but a decimal integer from 0 to
// 4294967295 (the empty text included), rather than silently replaying seed 0.
bool chooseSeed(unsigned int& seed);

// Formats a number as a default-formatted stream would (six significant digits).
std::string formatNumber(double value);
// A number with `decimals` digits after the point, as printf's "%.*f" writes it: "98.96".
std::string fixed(double value, int decimals);

}  // namespace numbers
