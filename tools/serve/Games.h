#pragma once
// The games people play on the page: a person is O and an agent X, as in trisolo-tools play;
// the agent is one of the program's players, and with learning on it learns into the shared
// table as in modes 1 and 4. The store holds at most a fixed number of games: a game idle for
// longer than the idle time is gone, and when the store is full a finished game makes room for
// a new one, but an unfinished one never does.

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "players/IPlayer.h"
#include "tools/serve/Views.h"

namespace serve {

enum class Opponent { Q, Sarsa, Minimax, Random };

struct Learning {
    float alfa = -1, delta = -1, epsilon = -1;  // -1: the program's default
};

class Game {
public:
    // `learn` is for the table's agents (q and sarsa) only. When the agent opens, it moves at
    // once.
    Game(Opponent opponent, bool learn, bool personFirst, const Learning& learning);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // The person takes `cell`, and the agent answers unless the game is over. Empty when the
    // move was made, else why it is no move ("cell 4 is taken").
    std::string personMoves(int cell);

    bool over() const;
    bool learns() const { return learn; }
    // {opponent, learn, first, cells, toMove, agentMove, over, result, line, agentView, view}
    Json json() const;

    // Guards the game against two requests at once; held by the store's callers.
    std::mutex mutex;

private:
    void agentMoves();
    void finish();

    const Opponent opponent;
    const bool learn;
    const bool personFirst;
    std::unique_ptr<IPlayer> agent;
    std::vector<char> cells;
    bool personToMove;
    int lastAgentMove = -1;             // the agent's answer to the person's last move, -1 for none
    Json agentView;                     // the position the agent last moved in, as it saw it
    std::atomic<bool> finished{false};  // read by the store without the game's mutex
};

// The opponent a word of the API names ("q", "sarsa", "minimax", "random"); false when none.
bool opponentOf(const std::string& word, Opponent& opponent);
const char* wordOf(Opponent opponent);
// Whether the opponent plays from the learned table, and so can learn.
bool readsTable(Opponent opponent);

class GameStore {
public:
    GameStore(std::chrono::steady_clock::duration idle, std::size_t most);

    // Keeps `game` under a new id. False when the store is full of unfinished games.
    bool add(std::shared_ptr<Game> game, std::string& id);
    // The game of `id`, and its idle time starts again; null when there is none or it has
    // expired.
    std::shared_ptr<Game> find(const std::string& id);
    // Drops the games idle for too long.
    void expire();
    std::size_t size();
    std::size_t capacity() const { return most; }
    std::chrono::steady_clock::duration idleTime() const { return idle; }

private:
    struct Entry {
        std::shared_ptr<Game> game;
        std::chrono::steady_clock::time_point used;
    };
    using Clock = std::chrono::steady_clock;
    // The caller holds the mutex.
    void dropIdle(Clock::time_point now);
    bool makeRoom();
    std::string newId();

    const Clock::duration idle;
    const std::size_t most;
    std::mutex mutex;
    std::map<std::string, Entry> games;
    std::mt19937_64 ids;
};

}  // namespace serve
