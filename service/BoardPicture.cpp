#include "service/BoardPicture.h"

#include <algorithm>
#include <cstdio>

#include "board/StdState.h"
#include "learning/Learning.h"
#include "service/Positions.h"

namespace boardpicture {

namespace {

// `text` in the middle of `width` columns, the odd column to the right.
std::string centred(const std::string& text, std::size_t width) {
    if (text.size() >= width) return text;
    const std::size_t left = (width - text.size()) / 2;
    return std::string(left, ' ') + text + std::string(width - text.size() - left, ' ');
}

std::string withoutTrailingBlanks(std::string line) {
    line.erase(line.find_last_not_of(' ') + 1);
    return line + "\n";
}

// The cells on a line that a sign holds; a board no game reaches may show both signs' lines.
std::array<bool, 9> onWinningLines(const std::vector<char>& cells) {
    std::array<bool, 9> on{};
    for (char sign : {char{1}, char{2}}) {
        for (const auto& line : board::linesHeld(cells, sign)) {
            for (int cell : line) on[static_cast<std::size_t>(cell)] = true;
        }
    }
    return on;
}

}  // namespace

std::string valueText(float value) {
    char text[32];
    // The sign sets a value apart from the cell numbers beside it.
    std::snprintf(text, sizeof text, "%+.3g", static_cast<double>(value));
    return text;
}

Marks withValues(const std::vector<char>& moves, const std::vector<float>& values) {
    Marks marks;
    for (std::size_t i = 0; i < moves.size() && i < values.size(); ++i) {
        marks.notes[static_cast<std::size_t>(moves[i])] = valueText(values[i]);
    }
    if (!moves.empty() && moves.size() == values.size()) {
        marks.marked = moves[learning::greedyIndex(values)];
    }
    return marks;
}

std::string draw(const std::vector<char>& cells, const Marks& marks) {
    const std::array<bool, 9> onLine =
        marks.winningLine ? onWinningLines(cells) : std::array<bool, 9>{};
    std::size_t widest = 0;
    bool notes = false;
    for (std::size_t cell = 0; cell < 9; ++cell) {
        if (cells[cell] != 0 || marks.notes[cell].empty()) continue;
        notes = true;
        widest = std::max(widest, marks.notes[cell].size());
    }
    // A blank either side of the widest text, and an odd width so that one letter is centred.
    std::size_t width = std::max<std::size_t>(3, widest + 2);
    if (notes && width % 2 == 0) ++width;

    std::string picture;
    for (std::size_t row = 0; row < 3; ++row) {
        if (row > 0) {
            const std::string rule(width, '-');
            picture += rule + "+" + rule + "+" + rule + "\n";
        }
        std::string top, under;
        bool anyNote = false;
        for (std::size_t column = 0; column < 3; ++column) {
            const std::size_t cell = row * 3 + column;
            const bool taken = cells[cell] != 0;
            const std::string face =
                taken ? std::string(1, board::signLetter(cells[cell])) : std::to_string(cell);
            const bool bracketed = taken ? onLine[cell] : static_cast<int>(cell) == marks.marked;
            const std::string note = taken ? "" : marks.notes[cell];
            anyNote = anyNote || !note.empty();
            const std::string separator = column > 0 ? "|" : "";
            top += separator + centred(bracketed ? "[" + face + "]" : face, width);
            under += separator + centred(note, width);
        }
        picture += withoutTrailingBlanks(top);
        if (anyNote) picture += withoutTrailingBlanks(under);
    }
    return picture;
}

}  // namespace boardpicture
