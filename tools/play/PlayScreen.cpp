/*
 * Turns the game into text for the person and the person's lines into moves. ask() writes a prompt
 * and tells a line from the end of input and from a stop request; readMove() then makes a cell of
 * that line or says in words why it cannot. The functions keep no state between calls.
 */
#include "tools/play/PlayScreen.h"

#include "base/Numbers.h"
#include "base/Stop.h"
#include "board/StdState.h"
#include "service/Lines.h"
#include "tools/common/TableFile.h"

namespace play {

namespace {

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    // For " 4 " the first and the last kept character are both at index 1, which gives a length of
    // 1 - 1 + 1 = 1.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string freeCellsText(const std::vector<char>& board) {
    std::string text;
    for (char cell : board::freeCells(board)) {
        if (!text.empty()) text += ' ';
        // to_string takes the char as an int, so cell 4 becomes the digit 4 and not the character
        // with that code.
        text += std::to_string(cell);
    }
    return text;
}

Answer ask(std::istream& in, std::ostream& out, const std::string& prompt, std::string& line) {
    out << prompt << std::flush;
    // Checked before reading, so that a request already made does not wait for a line, and again
    // after a failed read, which a stop would otherwise make look like the end of input.
    if (stop::requested()) return Answer::Interrupted;
    if (!lines::read(in, line)) {
        if (stop::requested()) return Answer::Interrupted;
        return Answer::Ended;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return Answer::Line;
}

std::string lessonsText(const std::vector<learning::Update>& updates) {
    if (updates.empty()) return "";
    const auto column = [](const std::string& text, std::size_t width) {
        // The comparison keeps the unsigned subtraction from wrapping: "8" in width 7 gets 6
        // spaces, and a text wider than its column is left whole.
        return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
    };
    // The heading shows the rates of the first update for the whole game, so it relies on their
    // staying the same throughout.
    const learning::Update& first = updates.front();
    std::string text = "\nWhat this game taught the agent, update by update (alfa " +
                       numbers::formatNumber(first.alfa) + ", gamma " +
                       numbers::formatNumber(first.gamma) +
                       "):\n  position     move   old value    reward  next value   new value\n";
    for (const learning::Update& u : updates) {
        const auto cells = board::cellsOf(u.board);
        text += "  " + board::compactPicture({cells.begin(), cells.end()}) +
                column(std::to_string(u.move), 7) + column(numbers::formatNumber(u.old), 12) +
                column(numbers::formatNumber(u.reward), 10) +
                column(u.final ? "end" : numbers::formatNumber(u.next), 12) +
                column(numbers::formatNumber(u.value), 12) + "\n";
    }
    return text +
           "new = old + alfa * (reward + gamma * next - old); next is the value of the\n"
           "agent's next move, its greedy one for Q-learning, its drawn one for SARSA.\n";
}

std::string readMove(const std::string& text, const std::vector<char>& board, int& cell) {
    const std::string word = trimmed(text);
    if (word.empty()) return "the line is empty: type the number of a free cell";
    const bool digits = word.find_first_not_of("0123456789") == std::string::npos;
    // "-1": a number, of no cell; "4 5": numbers, one too many.
    if (!digits && word[0] == '-' && word.size() > 1 &&
        word.find_first_not_of("0123456789", 1) == std::string::npos) {
        return "there is no cell " + word + ": the cells are 0 to 8";
    }
    // The word is already trimmed, so a blank still in it stands between two numbers, as in "4 5".
    if (!digits && word.find_first_not_of("0123456789 \t") == std::string::npos) {
        return "'" + word + "' holds more than one number; type one cell at a time";
    }
    if (!digits) return "'" + word + "' is not a number";
    unsigned int number = 0;
    // The range is checked before the number serves as an index into the board below.
    if (!numbers::parseNineDigits(word, number) || number >= board::kCells) {
        return "there is no cell " + word + ": the cells are 0 to 8";
    }
    cell = static_cast<int>(number);
    if (board[static_cast<std::size_t>(cell)] != 0) return "cell " + word + " is taken";
    return "";
}

}  // namespace play
