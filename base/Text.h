#pragma once
// Text for the console: file names made safe for a one-line message, and the program's Latin-1
// texts in the character set of the terminal they go to.

#include <string>
#include <string_view>

namespace text {

// `name` with its control characters (C0 and DEL) written as escapes ("\n", "\t", "\x1b"), so
// that a message stays one line and no name can drive the terminal. Every other byte, a
// backslash included, passes through as it is.
std::string escapeName(std::string_view name);

// The system's words for errno `error`, after a blank and in brackets: " (Permission denied)".
std::string errorInBrackets(long long error);

// A float in nine significant digits, which read back give the same float; "nan", "inf" or
// "-inf" as printf writes them.
std::string floatText(float value);

// How a terminal shows the program's Latin-1 texts.
enum class Codeset { Latin1, Utf8, Ascii };

// The codeset a locale name stands for ("it_IT.UTF-8", "C", "en_US.ISO-8859-15@euro"): UTF-8
// as UTF-8; ISO-8859-1, ISO-8859-15 and CP1252 as the Latin-1 bytes; anything else, the C and
// POSIX locales included, as ASCII.
Codeset codesetOfLocale(std::string_view locale);
// The codeset of this process's LC_CTYPE, as the C library reads it from LC_ALL, LC_CTYPE and
// LANG; the number formats and every other part of the locale are not touched.
Codeset terminalCodeset();

// Latin-1 to UTF-8.
std::string toUtf8(std::string_view latin1);
// Latin-1 to ASCII, as Italian is typed without accents: an accented vowel becomes the vowel and
// an apostrophe ("\xE0" -> "a'", "\xC8" -> "E'"), other letters lose their marks, and what has
// no letter of its own becomes '?'.
std::string toAscii(std::string_view latin1);
// The text in the given codeset.
std::string convert(std::string_view latin1, Codeset codeset);

}  // namespace text
