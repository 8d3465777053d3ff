#include "tools/play/PlayAgents.h"

#include "analysis/FrozenPolicy.h"
#include "board/Common.h"
#include "board/StdState.h"
#include "learning/Learning.h"
#include "learning/QPlayer.h"
#include "learning/SarsaPlayer.h"
#include "learning/Table.h"
#include "players/FixedPlayer.h"
#include "players/PlayerNames.h"
#include "players/RandomPlayer.h"
#include "players/TrainerPlayer.h"

namespace play {

namespace {

// The SARSA agent's choice with exploration off. Its own getAction draws a random number at
// every move even when it cannot explore, so the greedy rule is applied here instead.
class GreedySarsa : public FixedPlayer {
public:
    GreedySarsa() : FixedPlayer(names::kSarsa, kAgentSign) {}
    char getAction(IState* state) override {
        const table::Values known = table::valuesOf(state->getBoardId(), state->getBoard());
        return known.actions[learning::greedyIndex(known.values)];
    }
};

}  // namespace

bool readsTable(const std::string& opponent) { return opponent == "q" || opponent == "sarsa"; }

std::unique_ptr<IPlayer> makeOpponent(const std::string& opponent, const Learning& learning) {
    if (opponent == "minimax")
        return std::make_unique<TrainerPlayer>(names::kMinimaxInGames, kAgentSign);
    if (opponent == "random") return std::make_unique<RandomPlayer>(names::kRandom, kAgentSign);
    if (opponent == "sarsa") {
        if (!learning.on) return std::make_unique<GreedySarsa>();
        return std::make_unique<SarsaPlayer>(names::kSarsa, kAgentSign, learning.epsilon,
                                             learning.alfa, learning.delta);
    }
    // The agent the tools judge: the same frozen greedy policy.
    static_assert(kAgentSign == kPolicySign, "the table holds the values of sign 1");
    if (!learning.on) return std::make_unique<FrozenPolicy>();
    return std::make_unique<QPlayer>(names::kQLearningInGames, kAgentSign, learning.alfa,
                                     learning.delta);
}

std::string describeOpponent(const std::string& opponent) {
    if (opponent == "minimax") return "the minimax player";
    if (opponent == "random") return "the random player";
    if (opponent == "sarsa") return "the SARSA agent";
    return "the Q-learning agent";
}

boardpicture::Marks valuesOnBoard(const std::vector<char>& board) {
    // A position the table has not met has the value 0 for every move, as a new record would.
    const table::Values known = table::valuesOf(board::boardId(board), board);
    return boardpicture::withValues(known.actions, known.values);
}

}  // namespace play
