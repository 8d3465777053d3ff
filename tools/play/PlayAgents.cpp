#include "tools/play/PlayAgents.h"

#include "board/StdState.h"

namespace play {

bool readsTable(const std::string& opponent) { return namedplayers::readsTable(opponent); }

std::unique_ptr<IPlayer> makeOpponent(const std::string& opponent, learning::Table& table,
                                      const Learning& learning) {
    return namedplayers::make(opponent, learning::kAgentSign, table, learning);
}

std::string describeOpponent(const std::string& opponent) {
    if (opponent == "minimax") return "the minimax player";
    if (opponent == "random") return "the random player";
    if (opponent == "sarsa") return "the SARSA agent";
    return "the Q-learning agent";
}

boardpicture::Marks valuesOnBoard(const learning::Table& table, const std::vector<char>& board) {
    // A position the table has not met has the value 0 for every move, as a new record would.
    const learning::Table::Values known = table.valuesOf(board::boardId(board), board);
    return boardpicture::withValues(known.actions, known.values);
}

}  // namespace play
