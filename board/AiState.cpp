/*
 * Pairs a board with its open moves and a learned value for each, in two lists matched by index. A
 * record built from cells derives its id, moves and outcome once; one built from an id takes
 * moves, values and outcome as given and rebuilds only the cells. Afterwards updateQ alone changes
 * a record.
 */
#include "board/AiState.h"

#include <utility>

#include "base/Console.h"
#include "board/Common.h"
#include "board/StdState.h"

AiState::AiState(std::vector<char> cells) : board(std::move(cells)), boardId(0), winner(-1) {
    // Name lookup before :: skips variables, so this reaches the namespace despite the member
    // called board.
    boardId = board::boardId(board);
    actions = board::freeCells(board);
    qValues.assign(actions.size(), 0.0f);
    const bool open = !actions.empty();
    if (doesSignWin(2)) {
        winner = 2;
    } else if (doesSignWin(1)) {
        winner = 1;
    } else {
        // With no line for either sign, a free cell means play goes on (-1) and a full board is a
        // draw (0).
        winner = open ? -1 : 0;
    }
}

AiState::AiState(unsigned int id, std::vector<char> actions, std::vector<float> qValues, int winner)
    : boardId(id), actions(std::move(actions)), qValues(std::move(qValues)), winner(winner) {
    const auto cells = board::cellsOf(id);
    board.assign(cells.begin(), cells.end());
}

AiState::~AiState() {}

std::vector<char> AiState::getActionsAvailable() { return actions; }

std::vector<char> AiState::getBoard() { return board; }

unsigned int AiState::getBoardId() { return boardId; }

void appendValueList(console::Line& to, const std::vector<char>& actions,
                     const std::vector<float>& qValues) {
    appendValueList(to, actions.data(), qValues.data(), qValues.size());
}

void appendValueList(console::Line& to, const char* actions, const float* qValues,
                     std::size_t count) {
    // The count is that of the values, so actions must hold at least as many entries. Move 4
    // valued 0.5 gives "Q(4)=0.5, ", and the last entry keeps its separator.
    for (std::size_t k = 0; k < count; ++k) {
        to << "Q(" << static_cast<int>(actions[k]) << ")=" << static_cast<double>(qValues[k])
           << ", ";
    }
}

std::string valueList(const std::vector<char>& actions, const std::vector<float>& qValues) {
    console::Line text;
    appendValueList(text, actions, qValues);
    return std::string(text.view());
}

std::string AiState::toString() { return board::draw(board) + valueList(actions, qValues) + '\n'; }

bool AiState::isTerminal() { return winner != -1; }

int AiState::getWinner() { return winner; }

bool AiState::doesSignWin(char sign) { return board::signWins(board, sign); }

float AiState::getQ(char action) {
    for (std::size_t k = 0; k < actions.size(); ++k) {
        if (actions[k] == action) return qValues[k];
    }
    // A missing move thus reads the same as one still at its starting value.
    return 0.0f;
}

std::vector<float> AiState::getQ() { return qValues; }

void AiState::updateQ(char action, float value) {
    for (std::size_t k = 0; k < actions.size(); ++k) {
        if (actions[k] == action) qValues[k] = value;
    }
}
