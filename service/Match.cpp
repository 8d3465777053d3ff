/*
 * Plays one game between an agent and a caller who hands in one cell at a time. A call of play
 * places the caller's sign and has the agent answer before it returns, so between calls it is the
 * caller's turn or the game is over. The move that finishes the board, from either side, leads to
 * end, which tells the agent.
 */
#include "service/Match.h"

#include <memory>

#include "base/Console.h"
#include "board/StdState.h"

namespace service {

namespace {

bool finished(const std::vector<char>& cells) { return !board::isOpen(cells.data()); }

std::string answerText(int cell, const std::vector<char>& cells) {
    return "the agent answered cell " + std::to_string(cell) + " on " +
           board::compactPicture(cells) + ", which is not a free cell";
}

}  // namespace

Match::BadAnswer::BadAnswer(int cell, const std::vector<char>& cells)
    : std::runtime_error(answerText(cell, cells)), cell(cell), cells(cells) {}

Match::Match(IPlayer& agent, bool callerFirst, Watch beforeAgent)
    : agent(agent),
      beforeAgent(std::move(beforeAgent)),
      agentMark(agent.getSign()),
      callerMark(agentMark == 1 ? 2 : 1),
      position(board::emptyBoard()),
      callerTurn(callerFirst) {
    // The agent's opening is played here, so construction can already throw BadAnswer.
    if (!callerTurn) agentMoves();
}

std::string Match::whyNot(int cell) const {
    if (ended) return "the game is over";
    if (cell < 0 || cell >= board::kCells) {
        return "there is no cell " + std::to_string(cell) + ": the cells are 0 to 8";
    }
    // Indexing is valid only after the range test above.
    if (position[static_cast<std::size_t>(cell)] != 0) {
        return "cell " + std::to_string(cell) + " is taken";
    }
    return "";
}

std::string Match::play(int cell) {
    std::string why = whyNot(cell);
    if (!why.empty()) return why;
    const std::vector<char> before = position;
    const int answer = lastAnswer;
    try {
        position[static_cast<std::size_t>(cell)] = callerMark;
        lastAnswer = -1;
        callerTurn = false;
        if (finished(position)) {
            end();
        } else {
            agentMoves();
        }
    } catch (...) {
        // The agent may throw halfway; putting all four back lets the caller try again from the
        // same board.
        position = before;
        lastAnswer = answer;
        callerTurn = true;
        ended = false;
        throw;
    }
    return "";
}

int Match::winner() const {
    if (!ended) return 0;
    const int code = StdState(position).getWinner();
    // Any other code, a draw included, becomes 0, as for a game still going.
    return code == 1 || code == 2 ? code : 0;
}

void Match::agentMoves() {
    if (beforeAgent) beforeAgent(position);
    StdState state(position);
    char action;
    {
        const console::Silence silence;
        action = agent.getAction(&state);
        if (action < 0 || action >= board::kCells ||
            position[static_cast<std::size_t>(action)] != 0) {
            throw BadAnswer(action, position);
        }
        // The returned state is owned here and dropped; the match keeps its own board.
        const std::unique_ptr<IState> next(agent.takeAction(&state, action));
    }
    position[static_cast<std::size_t>(action)] = agentMark;
    lastAnswer = action;
    callerTurn = true;
    if (finished(position)) end();
}

void Match::end() {
    ended = true;
    StdState last(position);
    const console::Silence silence;
    agent.gameEnded(&last);
}

}  // namespace service
