#include "players/HumanPlayer.h"

#include <algorithm>
#include <climits>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>

#include "base/Console.h"
#include "base/Numbers.h"
#include "base/Stop.h"
#include "board/Common.h"

namespace {

// Longer than any number the player takes, and short enough that no input grows the memory.
constexpr std::size_t kLongestWord = 64;

bool isBlank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Discards what is left of the current line, its newline included.
void dropRestOfLine(std::streambuf& in) {
    for (int c = in.sbumpc(); c != EOF && c != '\n'; c = in.sbumpc()) {
        if (stop::requested()) return;
    }
}

enum class Word { Read, TooLong, End };

// The next whitespace-separated word, its ending blank left unread. A word longer than
// kLongestWord is no number: it is discarded with the rest of its line as it is read.
Word nextWord(std::streambuf& in, std::string& word) {
    word.clear();
    int c = in.sgetc();
    for (; c != EOF && isBlank(c); c = in.snextc()) {
    }
    if (c == EOF) return Word::End;
    for (; c != EOF && !isBlank(c); c = in.snextc()) {
        if (word.size() == kLongestWord) {
            dropRestOfLine(in);
            return Word::TooLong;
        }
        word += static_cast<char>(c);
    }
    return Word::Read;
}

// A whole decimal integer within 32 bits, an optional sign included; "0x4", "4.5" and "abc"
// are not numbers, however they start.
bool wholeInteger(const std::string& word, long long& value) {
    const bool negative = word[0] == '-';
    const std::size_t signs = negative || word[0] == '+' ? 1 : 0;
    unsigned long long digits = 0;
    if (!numbers::readDigits(std::string_view(word).substr(signs), digits)) return false;
    const unsigned long long most = negative ? static_cast<unsigned long long>(INT_MAX) + 1
                                             : static_cast<unsigned long long>(INT_MAX);
    if (digits > most) return false;
    value = negative ? -static_cast<long long>(digits) : static_cast<long long>(digits);
    return true;
}

}  // namespace

HumanPlayer::HumanPlayer(std::string name, int sign)
    : players::FixedPlayer(std::move(name), sign) {}

char HumanPlayer::getAction(IState* state) {
    const std::vector<char> actions = state->getActionsAvailable();
    console::Line prompt("Selezionare la mossa da fare tra le seguenti: ");
    for (char a : actions) prompt << static_cast<int>(a) << ' ';
    console::line(console::Stream::Out, prompt);

    std::streambuf& in = *std::cin.rdbuf();
    std::string word;
    for (;;) {
        // The person must see the prompt before the program waits for them.
        console::flush();
        if (stop::requested()) throw InputEnded();
        const Word got = nextWord(in, word);
        if (got == Word::End || stop::requested()) throw InputEnded();
        long long move = 0;
        if (got == Word::Read && wholeInteger(word, move)) {
            if (std::find(actions.begin(), actions.end(), move) != actions.end()) {
                return static_cast<char>(move);
            }
            // A number that is no free cell: the next number on the same line is still meant
            // as a move ("3 7" plays 7 when 3 is taken).
        } else if (got == Word::Read) {
            // Not a number: whatever followed it on the line was typed on the same mistake.
            dropRestOfLine(in);
        }
        writeLine(std::cout, "La mossa inserita non \xE8 tra quelle possibili!");
    }
}
