/*
 * Builds the result line whole, prefix first, and hands it to the console in one call.
 */
#include "players/GameResult.h"

#include "base/Console.h"

namespace gameresult {

void print(IPlayer* winner) {
    console::Line line;
    line << kPrefix;
    if (winner) {
        line << winner->toString();
    } else {
        line << kDraw;
    }
    console::line(console::Stream::Out, line);
}

}  // namespace gameresult
