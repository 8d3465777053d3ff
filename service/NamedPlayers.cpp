/*
 * Turns a player's word into a kind with a noise share, and that pair into a player the caller
 * owns. Named carries the result between the two steps: read() fills it and the switching make()
 * builds from it. The overloads that take a word go through read() first, so the spelling of the
 * words is settled in one place. The table passes through by reference and must live as long as
 * the player built on it.
 */
#include "service/NamedPlayers.h"

#include "analysis/FrozenPolicy.h"
#include "analysis/FrozenSarsaPolicy.h"
#include "analysis/NoisyMinimaxPlayer.h"
#include "analysis/SparringTrainer.h"
#include "base/Numbers.h"
#include "learning/QPlayer.h"
#include "learning/SarsaPlayer.h"
#include "players/PlayerNames.h"
#include "players/RandomPlayer.h"
#include "service/Recipe.h"

namespace namedplayers {

bool read(const std::string& word, Named& named) {
    static const std::pair<const char*, Kind> plain[] = {{"q", Kind::Q},
                                                         {"sarsa", Kind::Sarsa},
                                                         {"minimax", Kind::Minimax},
                                                         {"random", Kind::Random}};
    for (const auto& [text, kind] : plain) {
        if (word == text) {
            named = {kind, 0};
            return true;
        }
    }
    static const std::pair<std::string, Kind> noisy[] = {{"noisy:", Kind::Noisy},
                                                         {"sparring:", Kind::Sparring}};
    for (const auto& [prefix, kind] : noisy) {
        // A prefix alone is not enough: the rest must parse as a share, so "noisy:0.3" gives Noisy
        // with p 0.3, while "noisy:" followed by anything parseShare refuses falls through to
        // false. `named` is written only on success.
        float p = 0;
        if (word.compare(0, prefix.size(), prefix) == 0 &&
            numbers::parseShare(word.substr(prefix.size()), p)) {
            named = {kind, p};
            return true;
        }
    }
    return false;
}

const std::vector<std::string>& gameOpponents() {
    static const std::vector<std::string> words = {"q", "sarsa", "minimax", "random"};
    return words;
}

bool readsTable(Kind kind) { return kind == Kind::Q || kind == Kind::Sarsa; }

bool readsTable(const std::string& word) {
    Named named;
    // The order matters: a refused word leaves `named` at its default kind, Q, which would count
    // as reading a table.
    return read(word, named) && readsTable(named.kind);
}

std::unique_ptr<IPlayer> make(const Named& named, char sign, learning::Table& table,
                              const Learning& learning) {
    switch (named.kind) {
        case Kind::Minimax:
            return std::make_unique<analysis::NoisyMinimaxPlayer>(playernames::kMinimaxInGames,
                                                                  sign, 0.0f);
        case Kind::Noisy:
            return std::make_unique<analysis::NoisyMinimaxPlayer>(playernames::kMinimaxInGames,
                                                                  sign, named.p);
        case Kind::Sparring:
            return std::make_unique<analysis::SparringTrainer>(
                playernames::kMinimaxInGames, sign, named.p, trainloop::recipe::kRefuteShare);
        case Kind::Random:
            return std::make_unique<RandomPlayer>(playernames::kRandom, sign);
        case Kind::Sarsa:
            if (!learning.on) return std::make_unique<analysis::FrozenSarsaPolicy>(table);
            return std::make_unique<SarsaPlayer>(table, playernames::kSarsa, sign, learning.epsilon,
                                                 learning.alfa, learning.delta);
        case Kind::Q:
            break;
    }
    // Q leaves the switch by its break and is built here, so the function ends in a return. The
    // frozen policies are given the table alone; the sign and the rates do not reach them.
    if (!learning.on) return std::make_unique<analysis::FrozenPolicy>(table);
    return std::make_unique<QPlayer>(table, playernames::kQLearningInGames, sign, learning.alfa,
                                     learning.delta);
}

std::unique_ptr<IPlayer> make(const std::string& word, char sign, learning::Table& table,
                              const Learning& learning) {
    Named named;
    // Precondition: read() takes the word. The result is not tested here, and a refused word would
    // leave the defaults of Named, which build the q player.
    read(word, named);
    return make(named, sign, table, learning);
}

}  // namespace namedplayers
