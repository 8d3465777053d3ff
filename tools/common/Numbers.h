#pragma once
// Numbers as the commands of trisolo-tools read them: the whole text is the number, or it is
// refused, unlike the program's leading-number rule.

#include <string>

#include "learning/Learning.h"

namespace toolnumbers {

// A whole number as the tool's options take it: at most nine decimal digits and nothing else,
// so that every value fits and none wraps; larger counts are never meaningful here.
bool parseNineDigits(const std::string& text, unsigned int& value);
constexpr unsigned int kMostNineDigits = 999999999;

// A decimal floating-point number within the float range, nothing around it.
bool parseReal(const std::string& text, float& value);
// Such a number from 0 to 1: a share of games or moves ("0.7", "1", ".5").
bool parseShare(const std::string& text, float& value);

// What a learning parameter takes, for a refusal: "a number from 0 to 1 (or -1 for the
// default)", "a finite number".
std::string learningRange(learning::Parameter parameter);

}  // namespace toolnumbers
