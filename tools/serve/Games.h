#pragma once
// The games people play on the page: a person is O and an agent X, as in trisolo-tools play,
// against the opponents of service/NamedPlayers.h; with learning on, the agent learns into
// serve's table as in modes 1 and 4, and with it off it only reads the table.
//
// The store holds at most a fixed number of games under ids that cannot be guessed, in order
// of last use, so that finding, expiring and making room take constant time whatever the
// number of games: a game idle for longer than the idle time is gone, and when the store is
// full the finished game used least recently makes room for a new one; an unfinished one
// never does.
//
// A game's agent holds records of the table from one move to the next, so a change of the
// whole table (a run from an empty table, the table as it was restored) first ends every game:
// the requests that make or move a game hold the store's tableUse shared, the change holds it
// alone and ends them (endAll); a request that still holds an ended game finds it gone.

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "learning/Lessons.h"
#include "learning/Table.h"
#include "players/IPlayer.h"
#include "service/Match.h"
#include "service/NamedPlayers.h"
#include "tools/serve/Json.h"

namespace serve {

class Game {
public:
    // `opponent` is a word of service/NamedPlayers.h, playing from `table`, which must outlive
    // the game; learning is for q and sarsa only. When the agent opens, it moves at once.
    Game(const std::string& opponent, learning::Table& table,
         const namedplayers::Learning& learning, bool personFirst);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // The person takes `cell`, and the agent answers unless the game is over. Empty when the
    // move was made, else why it is no move ("cell 4 is taken").
    std::string personMoves(int cell);

    bool over() const;
    bool learns() const { return learn; }
    // Ended for a change of the whole table: its agent is gone, and it takes no more moves.
    bool gone() const { return ended; }
    void end();
    // {opponent, learn, first, cells, toMove, agentMove, over, result, line, agentView, view,
    // lessons}. The agent's view is the position it last moved in as it chose there: a
    // learner's values (reads "values"), the minimax player's exact outcomes with its best moves
    // (reads "exact"), the random player's even chances (reads "uniform"), and the cell it
    // played. The lessons are the updates a learning game made, in order, as the rule computed
    // them; empty for a game that does not learn.
    Json json() const;

    // Guards the game against two requests at once; held by the store's callers.
    std::mutex mutex;

private:
    // After a step of the match: whether it ended, what it taught, the agent's move.
    void learnt(const std::vector<learning::Update>& updates);

    const std::string opponent;
    learning::Table& table;
    const bool learn;
    const bool personFirst;
    std::unique_ptr<IPlayer> agent;
    Json agentView;  // the position the agent last moved in, as it saw it
    std::unique_ptr<service::Match> match;
    std::atomic<bool> finished{false};
    bool ended = false;
    std::vector<learning::Update> lessons;
};

class GameStore {
public:
    using Clock = std::chrono::steady_clock;
    GameStore(Clock::duration idle, std::size_t most);

    enum class Added { Kept, Full, NoId };
    // Keeps `game` under a new id, 16 bytes from the kernel's random source in hex. Full when
    // the store holds only unfinished games; NoId when the kernel gives no random bytes.
    Added add(std::shared_ptr<Game> game, std::string& id, Clock::time_point now = Clock::now());
    // The game of `id`, whose idle time starts again; null when there is none or it has
    // expired.
    std::shared_ptr<Game> find(const std::string& id, Clock::time_point now = Clock::now());
    // Tells the store that the game of `id` is over, so that it may make room from now on.
    void ended(const std::string& id);
    // Drops the games idle for longer than the idle time.
    void expire(Clock::time_point now = Clock::now());
    std::size_t size();
    // Ends and forgets every game; the caller holds tableUse alone.
    void endAll();

    // Held shared while a game is made or moved, alone while the whole table changes.
    std::shared_mutex tableUse;

private:
    struct Entry {
        std::string id;
        std::shared_ptr<Game> game;
        Clock::time_point used;
        bool over = false;
    };
    using Order = std::list<Entry>;  // least recently used first
    Order& orderOf(const Entry& entry) { return entry.over ? finished : playing; }
    // The caller holds the mutex.
    void dropIdle(Order& order, Clock::time_point now);

    const Clock::duration idle;
    const std::size_t most;
    std::mutex mutex;
    Order playing, finished;
    std::unordered_map<std::string, Order::iterator> byId;
};

}  // namespace serve
