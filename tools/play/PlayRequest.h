#pragma once
// What a play session was asked for: its file, the opponent, who opens, and whether the values
// are shown and the agent learns.

#include <string>

#include "tools/play/PlayAgents.h"

namespace play {

struct PlayRequest {
    std::string file;  // empty for an opponent that reads no table
    std::string opponent = "q";
    std::string first = "random";  // who opens every game: me, agent or a draw
    bool showValues = false;
    Learning learning;
};

}  // namespace play
