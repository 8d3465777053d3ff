#include "tools/serve/Games.h"

#include "base/Console.h"
#include "board/StdState.h"
#include "tools/serve/Secrets.h"
#include "tools/serve/Views.h"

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
      agentView(nullptr) {
    match = std::make_unique<service::Match>(
        *agent, personFirst, [this](const std::vector<char>& cells) {
            agentView = position(this->table, cells, learning::kAgentSign, ruleOf(this->opponent));
        });
    finished = match->over();
}

Game::~Game() = default;

bool Game::over() const { return finished.load(); }

std::string Game::personMoves(int cell) {
    std::string problem = match->play(cell);
    finished = match->over();
    return problem;
}

Json Game::json() const {
    const std::vector<char>& cells = match->cells();
    Json out = {{"opponent", opponent}, {"learn", learn}, {"first", personFirst ? "me" : "agent"}};
    Json list = Json::array();
    for (char c : cells) list.push_back(static_cast<int>(c));
    out["cells"] = list;
    const bool done = match->over();
    out["over"] = done;
    out["toMove"] = done ? Json(nullptr) : Json(match->callerToMove() ? "O" : "X");
    out["agentMove"] = match->agentMove() < 0 ? Json(nullptr) : Json(match->agentMove());
    out["result"] = nullptr;
    if (done) {
        const int winner = match->winner();
        out["result"] = winner == learning::kOpponentSign ? "person"
                        : winner == learning::kAgentSign  ? "agent"
                                                          : "draw";
    }
    out["line"] = winningLine(cells);
    out["agentView"] = agentView;
    out["view"] = position(table, cells,
                           match->callerToMove() ? learning::kOpponentSign : learning::kAgentSign,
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
