/*
 * Runs one game between a person and a named agent, and keeps the running games in a store by id.
 * A Game wraps a service::Match: its callback stores the agent's decision view before the agent
 * moves, and learnt then copies what the step changed into the fields json reads. GameStore keeps
 * two lists, playing and finished, ordered by use, with byId pointing into them. The store's mutex
 * guards the lists, while each Game has its own mutex for its moves. A request finds its game,
 * moves it, and reports the end through ended, which lets the store evict it later.
 */
#include "tools/serve/Games.h"

#include <algorithm>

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
    // Works on a copy and can turn learning off but not on, so the caller's settings stay as they
    // were.
    learning.on = learning.on && namedplayers::readsTable(opponent);
    return learning;
}

// The position the agent moves in, as the agent playing decides there: the learners by the
// table's values and their greedy rule; the minimax player among the moves of best exact
// outcome, drawn evenly; the random player among every free cell, evenly. The outcomes stand
// beside them all, as facts of the position.
Json decision(const learning::Table& table, const std::vector<char>& cells,
              const std::string& opponent) {
    Json view = position(table, cells, learning::kAgentSign, ruleOf(opponent));
    if (namedplayers::readsTable(opponent)) {
        view["reads"] = "values";
        return view;
    }
    // This reference stays valid while keys are added to view below, because a Json object is a
    // std::map and inserting does not move its values.
    Json& moves = view["moves"];
    view["greedy"] = nullptr;
    view["record"] = false;
    for (Json& move : moves) move["value"] = nullptr;
    if (opponent == "random") {
        view["reads"] = "uniform";
        // With 7 moves each gets 1/7; with none the loop does not run, so nothing is divided by
        // zero.
        for (Json& move : moves) move["chance"] = 1.0 / static_cast<double>(moves.size());
        return view;
    }
    view["reads"] = "exact";
    // Orders outcomes from the agent's side. Each move must carry a string "outcome", since a
    // const Json may not be asked for a missing key.
    const auto rank = [](const Json& move) {
        const std::string outcome = move["outcome"].get<std::string>();
        return outcome == "win" ? 2 : outcome == "draw" ? 1 : 0;
    };
    // Starts at the lowest rank, a loss. Outcomes loss, draw, draw rank 0, 1, 1, so best becomes 1
    // and the cells of the two draws are listed.
    int best = 0;
    for (const Json& move : moves) best = std::max(best, rank(move));
    Json cellsOfBest = Json::array();
    for (const Json& move : moves) {
        if (rank(move) == best) cellsOfBest.push_back(move["cell"]);
    }
    view["best"] = std::move(cellsOfBest);
    return view;
}

Json lessonJson(const learning::Update& u) {
    const auto marks = board::cellsOf(u.board);
    Json cells = Json::array();
    for (char c : marks) cells.push_back(static_cast<int>(c));
    // The values as the table holds them, to the bit: a reader compares them with the file.
    return {{"board", u.board},
            {"cells", std::move(cells)},
            {"move", u.move},
            {"old", static_cast<double>(u.old)},
            {"reward", static_cast<double>(u.reward)},
            {"next", u.final ? Json(nullptr) : Json(static_cast<double>(u.next))},
            {"alfa", static_cast<double>(u.alfa)},
            {"gamma", static_cast<double>(u.gamma)},
            {"value", static_cast<double>(u.value)}};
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
    // Must exist before the match does: an agent that opens moves inside the Match constructor,
    // and what it learns there belongs to this game's lessons.
    const learning::Lessons taught;
    match = std::make_unique<service::Match>(
        *agent, personFirst, [this](const std::vector<char>& cells) {
            // May run while match is still being built, so it uses nothing but members initialised
            // before it. Keeping agentView declared ahead of match matters for this.
            agentView = decision(this->table, cells, this->opponent);
        });
    learnt(taught.updates());
}

Game::~Game() = default;

// Reads the atomic copy that learnt and end leave, so the store can ask without holding the game's
// mutex.
bool Game::over() const { return finished.load(); }

void Game::learnt(const std::vector<learning::Update>& updates) {
    finished = match->over();
    if (learn) lessons.insert(lessons.end(), updates.begin(), updates.end());
    // A negative agentMove means the agent has made no move to show; agentView then gets no
    // "played" and stays null in a game the person opens.
    if (match->agentMove() >= 0) agentView["played"] = match->agentMove();
}

std::string Game::personMoves(int cell) {
    // After end the agent the match was built on is destroyed, so play must not be reached.
    if (ended) return "the game ended when the whole table changed";
    const learning::Lessons taught;
    std::string problem = match->play(cell);
    learnt(taught.updates());
    return problem;
}

void Game::end() {
    // A plain bool, unlike finished, so it is written under the game's mutex, which endAll takes
    // before calling end.
    ended = true;
    finished = true;
    agent.reset();
}

Json Game::json() const {
    // Reads the match and the table but not the agent, which may already be gone.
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
    // Computed from the table as it is now, for the side to move, whereas agentView is the
    // snapshot taken when the agent last chose.
    out["view"] = position(table, cells,
                           match->callerToMove() ? learning::kOpponentSign : learning::kAgentSign,
                           ruleOf(opponent));
    Json taught = Json::array();
    for (const learning::Update& u : lessons) taught.push_back(lessonJson(u));
    out["lessons"] = std::move(taught);
    return out;
}

GameStore::GameStore(Clock::duration idle, std::size_t most) : idle(idle), most(most) {}

void GameStore::dropIdle(Order& order, Clock::time_point now) {
    // The front is the least recently used, so the loop can stop at the first game still fresh.
    // With a limit of 10 minutes and games last used 12, 9 and 4 minutes ago, it drops the first
    // and stops at the second; one idle for exactly 10 stays.
    while (!order.empty() && now - order.front().used > idle) {
        byId.erase(order.front().id);
        order.pop_front();
    }
}

GameStore::Added GameStore::add(std::shared_ptr<Game> game, std::string& id,
                                Clock::time_point now) {
    std::lock_guard<std::mutex> hold(mutex);
    // Expired games go first, so that they neither count against the limit nor cost a finished
    // game its place.
    dropIdle(playing, now);
    dropIdle(finished, now);
    if (byId.size() >= most) {
        if (finished.empty()) return Added::Full;
        // The map entry goes before the list entry, whose id is the key. A request that still
        // holds the shared_ptr keeps the game alive.
        byId.erase(finished.front().id);
        finished.pop_front();
    }
    do {
        if (!randomHex(kIdBytes, id)) return Added::NoId;
    } while (byId.count(id));
    // Chosen before game is moved from. The entry's over flag must match the list it is in,
    // because orderOf picks the list by that flag.
    Order& order = game->over() ? finished : playing;
    order.push_back(Entry{id, std::move(game), now, &order == &finished});
    // List iterators survive splices and the removal of other entries, which is why the map can
    // hold them.
    byId[id] = std::prev(order.end());
    return Added::Kept;
}

std::shared_ptr<Game> GameStore::find(const std::string& id, Clock::time_point now) {
    std::lock_guard<std::mutex> hold(mutex);
    const auto found = byId.find(id);
    if (found == byId.end()) return nullptr;
    const Order::iterator entry = found->second;
    Order& order = orderOf(*entry);
    // Checked here too, since the game may have expired without dropIdle having run since.
    if (now - entry->used > idle) {
        order.erase(entry);
        byId.erase(found);
        return nullptr;
    }
    entry->used = now;
    // Moves the entry to the back without copying it, so the iterator in byId still points to it.
    order.splice(order.end(), order, entry);
    return entry->game;
}

void GameStore::ended(const std::string& id) {
    std::lock_guard<std::mutex> hold(mutex);
    const auto found = byId.find(id);
    // A second call must stop here: the splice below takes the entry out of playing, and it would
    // no longer be there.
    if (found == byId.end() || found->second->over) return;
    found->second->over = true;
    finished.splice(finished.end(), playing, found->second);
}

void GameStore::expire(Clock::time_point now) {
    std::lock_guard<std::mutex> hold(mutex);
    dropIdle(playing, now);
    dropIdle(finished, now);
}

void GameStore::endAll() {
    // The games are moved out under the store's mutex and ended after it is released, so waiting
    // for a game in the middle of a move does not block the store or nest the two locks.
    std::vector<std::shared_ptr<Game>> games;
    {
        std::lock_guard<std::mutex> hold(mutex);
        for (Order* order : {&playing, &finished}) {
            for (Entry& entry : *order) games.push_back(std::move(entry.game));
            order->clear();
        }
        byId.clear();
    }
    for (const std::shared_ptr<Game>& game : games) {
        std::lock_guard<std::mutex> hold(game->mutex);
        game->end();
    }
}

std::size_t GameStore::size() {
    std::lock_guard<std::mutex> hold(mutex);
    return byId.size();
}

}  // namespace serve
