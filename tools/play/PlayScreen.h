#pragma once
// What a person sees and types in trisolo-tools play: the board with the free cells numbered
// 0 to 8 in place (service/BoardPicture.h), and answers read a line at a time. A stop request
// (Ctrl-C, see base/Stop.h) makes a waiting read give up, so that the session can end with the
// score.

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "learning/Lessons.h"

namespace play {

// The free cells as a person types them: "1 2 4".
std::string freeCellsText(const std::vector<char>& board);

enum class Answer { Line, Ended, Interrupted };

// Writes `prompt` and reads one line into `line`, its ending "\r" dropped.
Answer ask(std::istream& in, std::ostream& out, const std::string& prompt, std::string& line);

// What one game taught the agent, update by update, with what its rule computed each new value
// from, in lines of at most 80 columns; empty when nothing was learned:
//
//   What this game taught the agent, update by update (alfa 0.3, gamma 0.8):
//     position     move   old value    reward  next value   new value
//     X../.O./...     8           0         0        14.2       3.408
//     XX./OO./X..     2           0       100         end          30
//   new = old + alfa * (reward + gamma * next - old); next is the value of the
//   agent's next move, its greedy one for Q-learning, its drawn one for SARSA.
std::string lessonsText(const std::vector<learning::Update>& updates);

// The cell (0..8) a person means by `text` ("4" or " 4 " is cell 4), or why it is no move: the
// text is empty when it is one. A move is a whole decimal number naming a free cell; an empty
// line, a negative number and two numbers on a line are each told as such.
std::string readMove(const std::string& text, const std::vector<char>& board, int& cell);

}  // namespace play
