/*
 * Takes bytes straight from the stream's buffer, so the tail of an overlong line is consumed
 * without being stored.
 */
#include "service/Lines.h"

#include <streambuf>

namespace lines {

bool read(std::istream& in, std::string& line) {
    line.clear();
    std::streambuf* source = in.rdbuf();
    bool any = false;
    for (int c = source->sbumpc();; c = source->sbumpc()) {
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            // True for a last line that has no newline.
            return any;
        }
        if (c == '\n') return true;
        any = true;
        if (line.size() < kLongest) line += static_cast<char>(c);
    }
}

}  // namespace lines
