#include "players/HumanPlayer.h"

#include <algorithm>
#include <climits>
#include <iostream>
#include <limits>
#include <utility>

#include "board/Common.h"
#include "board/Stop.h"

namespace {

// A whole decimal integer within 32 bits, an optional sign included; "0x4", "4.5" and "abc"
// are not numbers, however they start.
bool wholeInteger(const std::string& word, long long& value) {
    std::size_t i = word[0] == '-' || word[0] == '+' ? 1 : 0;
    if (i == word.size()) return false;
    value = 0;
    for (; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9') return false;
        value = value * 10 + (word[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (word[0] == '-') value = -value;
    return value >= INT_MIN && value <= INT_MAX;
}

}  // namespace

HumanPlayer::HumanPlayer(std::string name, int sign) : FixedPlayer(std::move(name), sign) {}

char HumanPlayer::getAction(IState* state) {
    const std::vector<char> actions = state->getActionsAvailable();
    console::Line prompt("Selezionare la mossa da fare tra le seguenti: ");
    for (char a : actions) prompt << static_cast<int>(a) << ' ';
    console::line(console::Stream::Out, prompt);

    for (;;) {
        // The person must see the prompt before the program waits for them.
        console::flush();
        std::string word;
        if (stop::requested() || !(std::cin >> word)) throw InputEnded();
        long long move = 0;
        if (wholeInteger(word, move)) {
            if (std::find(actions.begin(), actions.end(), move) != actions.end()) {
                return static_cast<char>(move);
            }
            // A number that is no free cell: the next number on the same line is still meant
            // as a move ("3 7" plays 7 when 3 is taken).
        } else {
            // Not a number: whatever followed it on the line was typed on the same mistake.
            std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        }
        writeLine(std::cout, "La mossa inserita non \xE8 tra quelle possibili!");
    }
}
