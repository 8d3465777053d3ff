#include "tools/serve/Games.h"

#include "base/Console.h"
#include "board/StdState.h"
#include "tools/serve/Secrets.h"

namespace serve {

namespace {

constexpr std::size_t kIdBytes = 16;

// The greedy move a position marks: the SARSA agent's has no look for a win.
Greedy ruleOf(const std::string& opponent) {
    return opponent == "sarsa" ? Greedy::FirstLargest : Greedy::Policy;
}

namedplayers::Learning onlyForTheTable(const std::string& opponent,
                                       namedplayers::Learning learning) {
    learning.on = learning.on && namedplayers::readsTable(opponent);
    return learning;
}

}  // namespace

Game::Game(const std::string& opponent, learning::Table& table,
           const namedplayers::Learning& learning, bool personFirst)
    : opponent(opponent),
      table(table),
      learn(onlyForTheTable(opponent, learning).on),
      personFirst(personFirst),
      agent(namedplayers::make(opponent, learning::kAgentSign, table,
                               onlyForTheTable(opponent, learning))),
      cells(board::emptyBoard()),
      personToMove(personFirst),
      agentView(nullptr) {
    if (!personToMove) agentMoves();
}

Game::~Game() = default;

bool Game::over() const { return finished.load(); }

std::string Game::personMoves(int cell) {
    if (over()) return "the game is over";
    if (cell < 0 || cell >= board::kCells) {
        return "there is no cell " + std::to_string(cell) + ": the cells are 0 to 8";
    }
    if (cells[static_cast<std::size_t>(cell)] != 0) {
        return "cell " + std::to_string(cell) + " is taken";
    }
    cells[static_cast<std::size_t>(cell)] = learning::kOpponentSign;
    lastAgentMove = -1;
    if (StdState(cells).isTerminal()) {
        finish();
    } else {
        agentMoves();
    }
    return "";
}

void Game::agentMoves() {
    StdState state(cells);
    agentView = position(table, cells, learning::kAgentSign, ruleOf(opponent));
    char action;
    {
        const console::Silence silence;  // the learning agents print every update
        action = agent->getAction(&state);
        if (learn) {
            // The agent learns as it moves; the position it answers with is not needed.
            std::unique_ptr<IState> next(agent->takeAction(&state, action));
        }
    }
    cells[static_cast<std::size_t>(action)] = learning::kAgentSign;
    lastAgentMove = action;
    personToMove = true;
    if (StdState(cells).isTerminal()) finish();
}

void Game::finish() {
    if (learn) {
        const console::Silence silence;
        StdState end(cells);
        agent->gameEnded(&end);
    }
    finished = true;
}

Json Game::json() const {
    StdState state(cells);
    Json out = {{"opponent", opponent}, {"learn", learn}, {"first", personFirst ? "me" : "agent"}};
    Json list = Json::array();
    for (char c : cells) list.push_back(static_cast<int>(c));
    out["cells"] = list;
    const bool done = over();
    out["over"] = done;
    out["toMove"] = done ? Json(nullptr) : Json(personToMove ? "O" : "X");
    out["agentMove"] = lastAgentMove < 0 ? Json(nullptr) : Json(lastAgentMove);
    out["result"] = nullptr;
    if (done) {
        const int winner = state.getWinner();
        out["result"] = winner == learning::kOpponentSign ? "person"
                        : winner == learning::kAgentSign  ? "agent"
                                                          : "draw";
    }
    out["line"] = winningLine(cells);
    out["agentView"] = agentView;
    out["view"] =
        position(table, cells, personToMove ? learning::kOpponentSign : learning::kAgentSign,
                 ruleOf(opponent));
    return out;
}

GameStore::GameStore(Clock::duration idle, std::size_t most) : idle(idle), most(most) {}

void GameStore::dropIdle(Order& order, Clock::time_point now) {
    while (!order.empty() && now - order.front().used > idle) {
        byId.erase(order.front().id);
        order.pop_front();
    }
}

GameStore::Added GameStore::add(std::shared_ptr<Game> game, std::string& id,
                                Clock::time_point now) {
    std::lock_guard<std::mutex> hold(mutex);
    dropIdle(playing, now);
    dropIdle(finished, now);
    if (byId.size() >= most) {
        if (finished.empty()) return Added::Full;
        byId.erase(finished.front().id);
        finished.pop_front();
    }
    do {
        if (!randomHex(kIdBytes, id)) return Added::NoId;
    } while (byId.count(id));
    Order& order = game->over() ? finished : playing;
    order.push_back(Entry{id, std::move(game), now, &order == &finished});
    byId[id] = std::prev(order.end());
    return Added::Kept;
}

std::shared_ptr<Game> GameStore::find(const std::string& id, Clock::time_point now) {
    std::lock_guard<std::mutex> hold(mutex);
    const auto found = byId.find(id);
    if (found == byId.end()) return nullptr;
    const Order::iterator entry = found->second;
    Order& order = orderOf(*entry);
    if (now - entry->used > idle) {
        order.erase(entry);
        byId.erase(found);
        return nullptr;
    }
    entry->used = now;
    order.splice(order.end(), order, entry);
    return entry->game;
}

void GameStore::ended(const std::string& id) {
    std::lock_guard<std::mutex> hold(mutex);
    const auto found = byId.find(id);
    if (found == byId.end() || found->second->over) return;
    found->second->over = true;
    finished.splice(finished.end(), playing, found->second);
}

void GameStore::expire(Clock::time_point now) {
    std::lock_guard<std::mutex> hold(mutex);
    dropIdle(playing, now);
    dropIdle(finished, now);
}

std::size_t GameStore::size() {
    std::lock_guard<std::mutex> hold(mutex);
    return byId.size();
}

}  // namespace serve
