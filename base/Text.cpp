/*
 * Turns values and names into printable text and converts Latin-1 text to the codeset a terminal
 * expects. A codeset is found by reducing its name to lower case without '-' or '_' and matching
 * that against a short list, whether the name comes from the C library or from a locale string.
 * The conversions then work byte by byte, since each Latin-1 byte is one character.
 * terminalCodeset changes the process-wide locale while it runs, so call it before other threads
 * depend on the locale.
 */
#include "base/Text.h"

#include <langinfo.h>

#include <array>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace text {

std::string errorInBrackets(long long error) {
    return std::string(" (") + std::strerror(static_cast<int>(error)) + ")";
}

std::string floatText(float value) {
    char text[32];
    // Nine significant digits are enough for a float to read back as the same value; six would
    // merge neighbouring ones.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

std::string escapeName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        const unsigned char b = static_cast<unsigned char>(c);
        // Compared unsigned: where char is signed, bytes from 0x80 up would be negative and count
        // as control characters. They pass unchanged, so a UTF-8 name stays intact.
        if (b >= 0x20 && b != 0x7F) {
            out += c;
            continue;
        }
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default: {
                static const char kHex[] = "0123456789abcdef";
                out += "\\x";
                // High half first, always two digits: byte 0x1B becomes \x1b.
                out += kHex[b >> 4];
                out += kHex[b & 15];
            }
        }
    }
    return out;
}

namespace {

// The codeset part of a locale name, lower case and without '-' or '_': "utf8", "iso885915".
std::string codesetPart(std::string_view locale) {
    const std::size_t dot = locale.find('.');
    if (dot == std::string_view::npos) return "";
    std::string_view part = locale.substr(dot + 1);
    // Drops a modifier: "de_DE.ISO-8859-15@euro" ends as "iso885915". Without '@', find gives npos
    // and substr keeps everything.
    part = part.substr(0, part.find('@'));
    std::string out;
    for (char c : part) {
        if (c == '-' || c == '_') continue;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

Codeset codesetOfName(const std::string& name) {
    if (name == "utf8") return Codeset::Utf8;
    if (name == "iso88591" || name == "iso885915" || name == "cp1252" || name == "windows1252") {
        return Codeset::Latin1;
    }
    // An unknown or empty name falls back to ASCII, which the other codesets here can also show.
    return Codeset::Ascii;
}

// The ASCII form of the Latin-1 bytes 0xA0..0xFF.
const std::array<const char*, 96> kAscii = {
    " ",  "!",  "c",  "L",  "?", "Y", "|",  "S", "\"", "(c)", "a",  "<<", "!",  "-",  "(R)", "-",
    "o",  "+-", "2",  "3",  "'", "u", "P",  ".", ",",  "1",   "o",  ">>", "?",  "?",  "?",   "?",
    "A'", "A'", "A",  "A",  "A", "A", "AE", "C", "E'", "E'",  "E",  "E",  "I'", "I'", "I",   "I",
    "D",  "N",  "O'", "O'", "O", "O", "O",  "x", "O",  "U'",  "U'", "U",  "U",  "Y'", "Th",  "ss",
    "a'", "a'", "a",  "a",  "a", "a", "ae", "c", "e'", "e'",  "e",  "e",  "i'", "i'", "i",   "i",
    "d",  "n",  "o'", "o'", "o", "o", "o",  "/", "o",  "u'",  "u'", "u",  "u",  "y'", "th",  "y",
};

}  // namespace

Codeset codesetOfLocale(std::string_view locale) { return codesetOfName(codesetPart(locale)); }

Codeset terminalCodeset() {
    // The C library knows the codeset of an installed locale; a locale that is not installed
    // still says in its name what the terminal expects.
    if (std::setlocale(LC_CTYPE, "")) {
        std::string name;
        for (const char* c = nl_langinfo(CODESET); c && *c; ++c) {
            if (*c == '-' || *c == '_') continue;
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        }
        // Only after the name is copied, since setlocale may overwrite the string nl_langinfo
        // returned.
        std::setlocale(LC_CTYPE, "C");
        return codesetOfName(name);
    }
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first variable that is not empty decides, even if it names no codeset: LC_ALL=C
        // gives ASCII whatever LANG says.
        if (value && *value) return codesetOfLocale(value);
    }
    return Codeset::Ascii;
}

std::string toUtf8(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size() + 8);
    for (char c : latin1) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            // Two bytes cover all of Latin-1: 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

std::string toAscii(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size() + 8);
    for (char c : latin1) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else if (b >= 0xA0) {
            // 0xE9 picks entry 73, "e'"; an entry may be longer than one character, so columns can
            // shift.
            out += kAscii[b - 0xA0];
        } else {
            // 0x80 to 0x9F are control codes in Latin-1 and have no ASCII form.
            out += '?';
        }
    }
    return out;
}

std::string convert(std::string_view latin1, Codeset codeset) {
    switch (codeset) {
        case Codeset::Utf8:
            return toUtf8(latin1);
        case Codeset::Ascii:
            return toAscii(latin1);
        case Codeset::Latin1:
            break;
    }
    return std::string(latin1);
}

}  // namespace text
