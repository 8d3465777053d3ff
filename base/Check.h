#pragma once
// An always-on check for states that cannot happen unless the program itself is wrong: a write
// outside the board, a pick from an empty list. It writes out what standard output holds,
// names the source file (relative to the project: the build maps its own folder away), the
// line, the failed condition and the values given, then aborts. Errors a user can cause are
// never checked this way; they stay values with messages of their own.

#include <sstream>
#include <string>

namespace check {

[[noreturn]] void fail(const char* file, int line, const char* condition,
                       const std::string& values);

inline void describe(std::ostringstream&) {}
template <typename T, typename... Rest>
void describe(std::ostringstream& out, const T& value, const Rest&... rest) {
    out << ' ' << value;
    describe(out, rest...);
}

}  // namespace check

// TRISOLO_CHECK(condition, values...): the values are streamed after the condition's text.
#define TRISOLO_CHECK(condition, ...)                                                \
    do {                                                                             \
        if (!(condition)) {                                                          \
            std::ostringstream trisoloCheckValues;                                   \
            ::check::describe(trisoloCheckValues, __VA_ARGS__);                      \
            ::check::fail(__FILE__, __LINE__, #condition, trisoloCheckValues.str()); \
        }                                                                            \
    } while (0)
