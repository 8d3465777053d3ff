#include "learning/SarsaPlayer.h"

#include <boost/thread/locks.hpp>
#include <iostream>

#include "base/Check.h"
#include "base/Console.h"
#include "board/Common.h"
#include "board/StdState.h"
#include "learning/Learning.h"

using Guard = boost::unique_lock<boost::recursive_mutex>;

SarsaPlayer::SarsaPlayer(const std::string& name, int sign, float epsilon, float alfa, float delta)
    : AiPlayer(name, sign),
      epsilon(learning::orDefault(epsilon, learning::kDefaultEpsilon)),
      alfa(learning::orDefault(alfa, learning::kDefaultAlfa)),
      delta(learning::orDefault(delta, learning::kDefaultDelta)) {}

char SarsaPlayer::getAction(IState* state) {
    using console::Stream;
    console::Line line;
    line << "SarsaPlayer::getAction(" << state->getBoardId() << ')';
    console::line(Stream::Out, line);
    Guard guard(threadMutex);
    AiState* record = recordOf(state);
    const std::vector<char> actions = record->getActionsAvailable();
    TRISOLO_CHECK(!actions.empty(), "board id", record->getBoardId());
    const std::vector<float> values = record->getQ();
    const std::size_t greedy = learning::greedyIndex(values);
    // Only this call's hold: inside takeAction the lock stays with the caller.
    guard.unlock();

    line.clear();
    line << "Azioni disponibili: ";
    appendValueList(line, actions, values);
    console::line(Stream::Out, line);
    if (actions.size() == 1) return actions[0];

    const float r = rndf();
    if (r < epsilon) {
        line.clear();
        line << "r < epsi --> Azione: " << static_cast<int>(actions[greedy]);
        console::line(Stream::Out, line);
        return actions[greedy];
    }
    // Exploring never picks the greedy move.
    std::vector<char> others;
    for (std::size_t j = 0; j < actions.size(); ++j) {
        if (j != greedy) others.push_back(actions[j]);
    }
    const char explored = others[rndi(static_cast<int>(others.size()) - 1)];
    line.clear();
    line << "r > epsi --> Azione: " << static_cast<int>(explored);
    console::line(Stream::Out, line);
    return explored;
}

IState* SarsaPlayer::takeAction(IState* state, char action) {
    writeLine(std::cout, "SarsaPlayer::takeAction(..)");
    // On-policy: the update's target is a fresh draw of this player's own rule.
    return learnAndMove(state, action, prevState, prevAction, alfa, delta);
}

void SarsaPlayer::gameEnded(IState* state) {
    writeLine(std::cout, "SarsaPlayer::gameEnded()");
    learnFromEnd(state, prevState, prevAction, alfa);
}
