#pragma once
// What serve was started with: its file, where it listens and who it lets in, and whether and
// how the page's games learn; read by the command (tools/serve/ServeCommand.cpp) and by the
// routes that follow it.

#include <string>
#include <vector>

#include "learning/Learning.h"

namespace serve {

struct Settings {
    std::string file;
    int port = 8080;  // 0: a free one
    std::string bind = "127.0.0.1";
    std::vector<std::string> allowHosts;
    bool readOnly = false;
    // Why the table is read-only, in the page's words, when the host has its own reason (the
    // page without a server: another tab keeps the table); empty for --read-only.
    std::string readOnlyWhy;
    int idleMinutes = 30;
    bool noToken = false;
    // Whether games may learn (each game says whether it does), with these parameters.
    bool learn = false;
    float alfa = learning::kDefaultAlfa, delta = learning::kDefaultDelta,
          epsilon = learning::kDefaultEpsilon;
};

}  // namespace serve
