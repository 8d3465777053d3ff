#pragma once
// The learning record of a position: the position itself, the moves that were open in it, one
// learned value per move, and the outcome (-1 while the game is not over, so that an
// unfinished position and a draw are told apart). Records live in the learning players' shared
// table; only their values change after they are built.

#include <string>
#include <vector>

#include "base/Console.h"
#include "board/IState.h"

// "Q(a)=v, " for every move, in list order: the value line of a record's drawing.
std::string valueList(const std::vector<char>& actions, const std::vector<float>& qValues);
// The same list appended to a console line.
void appendValueList(console::Line& to, const std::vector<char>& actions,
                     const std::vector<float>& qValues);
void appendValueList(console::Line& to, const char* actions, const float* qValues,
                     std::size_t count);

class AiState : public IState {
public:
    // A new record for a position met for the first time: every open move starts at 0.
    explicit AiState(std::vector<char> board);
    // A stored record; the board is rebuilt from the id and nothing else is recomputed.
    AiState(unsigned int id, std::vector<char> actions, std::vector<float> qValues, int winner);
    ~AiState() override;

    AiState(const AiState&) = delete;
    AiState& operator=(const AiState&) = delete;

    // The stored move list, not recomputed from the board.
    std::vector<char> getActionsAvailable() override;
    std::vector<char> getBoard() override;
    unsigned int getBoardId() override;
    // The board drawing, then one line "Q(a)=v, " for every move.
    std::string toString() override;
    bool isTerminal() override;
    int getWinner() override;

    bool doesSignWin(char sign);
    // The value of the first entry for `action`; 0 when the move is not in the list.
    float getQ(char action);
    std::vector<float> getQ();
    // Replaces (does not add to) the value of every entry for `action`.
    void updateQ(char action, float value);
    // The move list and its values as they are, for a caller that holds the record's lock and
    // needs no copy on the heap.
    const std::vector<char>& moves() const { return actions; }
    const std::vector<float>& values() const { return qValues; }
    // The nine cells, which never change.
    const std::vector<char>& cells() const { return board; }
    // The values in place, for the table that guards them while players play.
    float* valuesInPlace() { return qValues.data(); }

private:
    std::vector<char> board;
    unsigned int boardId;
    std::vector<char> actions;
    std::vector<float> qValues;
    int winner;
};
