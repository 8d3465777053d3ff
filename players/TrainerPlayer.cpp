#include "players/TrainerPlayer.h"

#include <utility>

#include "players/Minimax.h"

TrainerPlayer::TrainerPlayer(std::string name, int sign)
    : players::FixedPlayer(std::move(name), sign) {}

char TrainerPlayer::getAction(IState* state) {
    StdState copy(state->getBoard());
    const char own = getSign();
    const char other = own == 2 ? 1 : 2;
    return funMax_min(&copy, /*maximizing=*/true, own, other).second;
}

std::pair<int, char> TrainerPlayer::funMax_min(StdState* state, bool maximizing, char ownSign,
                                               char otherSign) {
    // Every mark that is not the searcher's is the opponent's, so the search never needs the
    // opponent's sign itself.
    (void)otherSign;
    return minimax::search(state, maximizing, ownSign);
}
