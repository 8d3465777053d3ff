#include "tools/serve/Games.h"

#include <cstdio>

#include "analysis/FrozenPolicy.h"
#include "analysis/NoisyTrainer.h"
#include "base/Console.h"
#include "board/StdState.h"
#include "learning/QPlayer.h"
#include "learning/SarsaPlayer.h"
#include "players/PlayerNames.h"
#include "players/RandomPlayer.h"

namespace serve {

namespace {

constexpr char kAgent = 1;  // X: the table holds the values of sign 1 only
constexpr char kPerson = 2;

// The program's players, always with sign 1. Without learning, the table's agents only read
// the table: the Q-learning agent as the tools judge it, the SARSA agent with exploration
// off. The minimax player reads the solved game instead of searching the whole tree at every
// move; it chooses among the same best moves, with equal chances.
std::unique_ptr<IPlayer> makeAgent(Opponent opponent, bool learn, const Learning& l) {
    switch (opponent) {
        case Opponent::Minimax:
            return std::make_unique<NoisyTrainer>(names::kMinimaxInGames, kAgent, 0.0f);
        case Opponent::Random:
            return std::make_unique<RandomPlayer>(names::kRandom, kAgent);
        case Opponent::Sarsa:
            if (learn) {
                return std::make_unique<SarsaPlayer>(names::kSarsa, kAgent, l.epsilon, l.alfa,
                                                     l.delta);
            }
            // An epsilon above 1 always takes the greedy move; its learning is never called.
            return std::make_unique<SarsaPlayer>(names::kSarsa, kAgent, /*epsilon=*/2.0f,
                                                 /*alfa=*/0.0f, l.delta);
        case Opponent::Q:
            break;
    }
    static_assert(kAgent == kPolicySign, "the table holds the values of sign 1");
    if (!learn) return std::make_unique<FrozenPolicy>();
    return std::make_unique<QPlayer>(names::kQLearningInGames, kAgent, l.alfa, l.delta);
}

Greedy ruleOf(Opponent opponent) {
    return opponent == Opponent::Sarsa ? Greedy::FirstLargest : Greedy::Policy;
}

}  // namespace

bool opponentOf(const std::string& word, Opponent& opponent) {
    for (Opponent o : {Opponent::Q, Opponent::Sarsa, Opponent::Minimax, Opponent::Random}) {
        if (word == wordOf(o)) {
            opponent = o;
            return true;
        }
    }
    return false;
}

const char* wordOf(Opponent opponent) {
    switch (opponent) {
        case Opponent::Sarsa:
            return "sarsa";
        case Opponent::Minimax:
            return "minimax";
        case Opponent::Random:
            return "random";
        case Opponent::Q:
            break;
    }
    return "q";
}

bool readsTable(Opponent opponent) {
    return opponent == Opponent::Q || opponent == Opponent::Sarsa;
}

Game::Game(Opponent opponent, bool learn, bool personFirst, const Learning& learning)
    : opponent(opponent),
      learn(learn && readsTable(opponent)),
      personFirst(personFirst),
      agent(makeAgent(opponent, this->learn, learning)),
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
    cells[static_cast<std::size_t>(cell)] = kPerson;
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
    agentView = position(cells, kAgent, ruleOf(opponent));
    char action;
    {
        const console::Silence silence;  // the learning agents print every update
        action = agent->getAction(&state);
        if (learn) {
            // The agent learns as it moves; the position it answers with is not needed.
            std::unique_ptr<IState> next(agent->takeAction(&state, action));
        }
    }
    cells[static_cast<std::size_t>(action)] = kAgent;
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
    Json out = {
        {"opponent", wordOf(opponent)}, {"learn", learn}, {"first", personFirst ? "me" : "agent"}};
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
        out["result"] = winner == kPerson ? "person" : winner == kAgent ? "agent" : "draw";
    }
    out["line"] = winningLine(cells);
    out["agentView"] = agentView;
    out["view"] = position(cells, personToMove ? kPerson : kAgent, ruleOf(opponent));
    return out;
}

GameStore::GameStore(Clock::duration idle, std::size_t most) : idle(idle), most(most) {
    std::random_device entropy;
    ids.seed((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy());
}

std::string GameStore::newId() {
    for (;;) {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(ids()));
        if (!games.count(text)) return text;
    }
}

bool GameStore::makeRoom() {
    auto oldest = games.end();
    for (auto it = games.begin(); it != games.end(); ++it) {
        if (!it->second.game->over()) continue;
        if (oldest == games.end() || it->second.used < oldest->second.used) oldest = it;
    }
    if (oldest == games.end()) return false;
    games.erase(oldest);
    return true;
}

bool GameStore::add(std::shared_ptr<Game> game, std::string& id) {
    std::lock_guard<std::mutex> hold(mutex);
    const Clock::time_point now = Clock::now();
    dropIdle(now);
    if (games.size() >= most && !makeRoom()) return false;
    id = newId();
    games[id] = Entry{std::move(game), now};
    return true;
}

std::shared_ptr<Game> GameStore::find(const std::string& id) {
    std::lock_guard<std::mutex> hold(mutex);
    const auto it = games.find(id);
    if (it == games.end()) return nullptr;
    const Clock::time_point now = Clock::now();
    if (now - it->second.used > idle) {
        games.erase(it);
        return nullptr;
    }
    it->second.used = now;
    return it->second.game;
}

void GameStore::dropIdle(Clock::time_point now) {
    for (auto it = games.begin(); it != games.end();) {
        it = now - it->second.used > idle ? games.erase(it) : std::next(it);
    }
}

void GameStore::expire() {
    std::lock_guard<std::mutex> hold(mutex);
    dropIdle(Clock::now());
}

std::size_t GameStore::size() {
    std::lock_guard<std::mutex> hold(mutex);
    return games.size();
}

}  // namespace serve
