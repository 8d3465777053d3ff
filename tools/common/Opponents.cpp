/*
 * Maps an opponent's word to a new player with the agent's sign. known tells whether a word may be
 * passed to make, and the learning switch decides whether q and sarsa get a player that learns or
 * a frozen policy over the same table.
 */
#include "tools/common/Opponents.h"

#include "analysis/FrozenPolicy.h"
#include "analysis/FrozenSarsaPolicy.h"
#include "analysis/NoisyMinimaxPlayer.h"
#include "learning/QPlayer.h"
#include "learning/SarsaPlayer.h"
#include "players/PlayerNames.h"
#include "players/RandomPlayer.h"

namespace opponents {

// The frozen policies are built without a sign, so this keeps theirs equal to the one the other
// players are given here.
static_assert(kAgentSign == kPolicySign, "the table holds the values of sign 1");

bool known(const std::string& word) {
    return word == "q" || word == "sarsa" || word == "minimax" || word == "random";
}

bool readsTable(const std::string& word) { return word == "q" || word == "sarsa"; }

std::unique_ptr<IPlayer> make(const std::string& word, learning::Table& table,
                              const Learning& learning) {
    if (word == "minimax") {
        // The noisy minimax player that never errs: the solved game's best moves, one drawn at
        // random.
        return std::make_unique<NoisyMinimaxPlayer>(names::kMinimaxInGames, kAgentSign, 0.0f);
    }
    if (word == "random") return std::make_unique<RandomPlayer>(names::kRandom, kAgentSign);
    if (word == "sarsa") {
        if (!learning.on) return std::make_unique<FrozenSarsaPolicy>(table);
        return std::make_unique<SarsaPlayer>(table, names::kSarsa, kAgentSign, learning.epsilon,
                                             learning.alfa, learning.delta);
    }
    // Any word not matched above ends here and plays as q, so callers must rule out unknown words
    // with known first.
    if (!learning.on) return std::make_unique<FrozenPolicy>(table);
    return std::make_unique<QPlayer>(table, names::kQLearningInGames, kAgentSign, learning.alfa,
                                     learning.delta);
}

}  // namespace opponents
