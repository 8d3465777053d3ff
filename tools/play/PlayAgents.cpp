#include "tools/play/PlayAgents.h"

#include <boost/thread/locks.hpp>

#include "base/Numbers.h"
#include "board/Common.h"
#include "board/StdState.h"
#include "learning/AiPlayer.h"
#include "learning/Learning.h"
#include "learning/QPlayer.h"
#include "learning/SarsaPlayer.h"
#include "players/FixedPlayer.h"
#include "players/RandomPlayer.h"
#include "players/TrainerPlayer.h"

namespace play {

namespace {

// The Q-learning agent's choice without its learning: its getAction only reads the table, and
// moves are made as a fixed player makes them, so no update ever runs.
class FrozenQ : public FixedPlayer {
public:
    FrozenQ()
        : FixedPlayer("AI:Q-Learning", kAgentSign), agent("AI:Q-Learning", kAgentSign, 0, 0) {}
    char getAction(IState* state) override { return agent.getAction(state); }

private:
    QPlayer agent;
};

// The SARSA agent's choice with exploration off. Its own getAction draws a random number at
// every move even when it cannot explore, so the greedy rule is applied here instead.
class GreedySarsa : public FixedPlayer {
public:
    GreedySarsa() : FixedPlayer("AI:Sarsa", kAgentSign) {}
    char getAction(IState* state) override {
        boost::unique_lock<boost::recursive_mutex> guard(AiPlayer::threadMutex);
        const auto found = AiPlayer::states.find(state->getBoardId());
        if (found == AiPlayer::states.end()) return state->getActionsAvailable().front();
        AiState* record = found->second;
        return record->getActionsAvailable()[learning::greedyIndex(record->getQ())];
    }
};

}  // namespace

bool readsTable(const std::string& opponent) { return opponent == "q" || opponent == "sarsa"; }

std::unique_ptr<IPlayer> makeOpponent(const std::string& opponent, const Learning& learning) {
    if (opponent == "minimax") return std::make_unique<TrainerPlayer>("Min-Max", kAgentSign);
    if (opponent == "random") return std::make_unique<RandomPlayer>("RandomPlayer", kAgentSign);
    if (opponent == "sarsa") {
        if (!learning.on) return std::make_unique<GreedySarsa>();
        return std::make_unique<SarsaPlayer>("AI:Sarsa", kAgentSign, learning.epsilon,
                                             learning.alfa, learning.delta);
    }
    if (!learning.on) return std::make_unique<FrozenQ>();
    return std::make_unique<QPlayer>("AI:Q-Learning", kAgentSign, learning.alfa, learning.delta);
}

std::string describeOpponent(const std::string& opponent) {
    if (opponent == "minimax") return "the minimax player";
    if (opponent == "random") return "the random player";
    if (opponent == "sarsa") return "the SARSA agent";
    return "the Q-learning agent";
}

std::string valuesText(const std::vector<char>& board) {
    StdState position(board);
    boost::unique_lock<boost::recursive_mutex> guard(AiPlayer::threadMutex);
    const auto found = AiPlayer::states.find(position.getBoardId());
    // A position the table has not met has the value 0 for every move, as a new record would.
    const std::vector<char> moves = found == AiPlayer::states.end()
                                        ? position.getActionsAvailable()
                                        : found->second->getActionsAvailable();
    const std::vector<float> values = found == AiPlayer::states.end()
                                          ? std::vector<float>(moves.size(), 0.0f)
                                          : found->second->getQ();
    std::string text;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (i > 0) text += ' ';
        text += std::to_string(moves[i] + 1) + '=' + formatNumber(static_cast<double>(values[i]));
    }
    return text;
}

}  // namespace play
