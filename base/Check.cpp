#include "base/Check.h"

#include <cstdlib>
#include <string>

#include "base/Console.h"

namespace check {

void fail(const char* file, int line, const char* condition, const std::string& values) {
    // What the run said so far comes first, so that the report follows the last line it
    // printed.
    console::flush();
    console::line(console::Stream::Err, std::string("trisolo: controllo fallito in ") + file + ":" +
                                            std::to_string(line) + ": " + condition +
                                            " (valori:" + values + ")");
    std::abort();
}

}  // namespace check
