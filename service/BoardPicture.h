#pragma once
// The board as every command of trisolo-tools draws it: X and O, and in each free cell its
// number, 0 to 8 as the program and the data file count them, so that a move read off a
// picture is typed or named as it is shown. On request a value under each free cell with the
// best move marked, and the winning line of a finished game marked:
//
//    X | 1 | 2          X  | [1] |  2         X | X |[O]
//   ---+---+---            | +0  | -50       ---+---+---
//    3 | O | 5        -----+-----+-----       X |[O]| 5
//   ---+---+---         3  |  O  |  5        ---+---+---
//    6 | 7 | 8         +0  |     | +0        [O]| 7 | 8
//                     -----+-----+-----
//                       6  |  7  |  8
//                      +0  | +0  | +0
//
// Marks are brackets, so that a picture reads the same in a file, a pipe and any terminal.

#include <array>
#include <string>
#include <vector>

namespace boardpicture {

// What a picture shows besides the marks and the numbers of the free cells.
struct Marks {
    // A text under each free cell that has one (a value); the texts of taken cells are not
    // drawn.
    std::array<std::string, 9> notes;
    // A free cell drawn in brackets, the best move; -1 for none.
    int marked = -1;
    // Every line a sign holds drawn in brackets.
    bool winningLine = false;
};

// A value as the pictures write it: signed, three significant digits ("+14.2", "-50", "+0").
std::string valueText(float value);

// The values of `moves` as notes, with the best move marked: the first largest value, the
// choice the agents make by their values.
Marks withValues(const std::vector<char>& moves, const std::vector<float>& values);

// The picture of `cells` (0 free, 1 X, 2 O), every line ended by a newline.
std::string draw(const std::vector<char>& cells, const Marks& marks = Marks());

}  // namespace boardpicture
