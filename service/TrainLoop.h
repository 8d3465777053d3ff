#pragma once
// The one training loop of the tools: the program's learner against an opponent, on a table,
// on the calling thread, until the exact check (analysis/Exact.h) finds the table's greedy
// policy unbeatable from both seats with the best shares an unbeatable player has against
// random play (analysis/BestUnbeatable.h), the games run out or a stop is asked for. A check
// comes before every chunk of games and once more at the end; the sparring trainer is handed
// each check's refutations for the next chunk, and once a check finds the table unbeatable the
// learner explores where it gives wins away; before each game one draw decides who opens (the
// learner plays second in the settings' share of the games). Its defaults are the recipe's
// (service/Recipe.h). It prints nothing: what a person sees is its caller's, told through
// its callbacks. train and serve run it; so may any host that embeds the agents.
//
// One thread, so that a run is the same run wherever it runs: workers would interleave their
// games as the system schedules them (the program's modes 2 and 6 have workers; their runs
// cannot be replayed). The calling thread's random stream is
// seeded from the settings' seed, and the players and the checks draw from it alone, so a
// seeded run is replayed whatever other threads do: two runs on two tables in two threads at
// once are each the run it would be alone.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "learning/Learning.h"
#include "learning/Table.h"
#include "service/NamedPlayers.h"
#include "service/Recipe.h"
#include "service/TrainLog.h"

namespace trainloop {

struct Settings {
    namedplayers::Kind learner = namedplayers::Kind::Q;  // q or sarsa
    // Any player but the agents; sparring and noisy take `noise`, their chance of a random
    // move.
    namedplayers::Kind opponent = namedplayers::Kind::Sparring;
    float noise = recipe::kNoise;
    float alfa = recipe::kAlfa, delta = learning::kDefaultDelta,
          epsilon = learning::kDefaultEpsilon;
    // The share of games the learner plays second, the opponent opening.
    float second = recipe::kSecondShare;
    long long chunk = recipe::kChunk;  // games between checks, at least 1
    long long maxGames = recipe::kMostGames;
    unsigned int seed = 0;
    // Off, a certified table trains on, checked as before, until its games run out: for a
    // learning curve of a given length, or two learners compared over the same games.
    bool untilCertified = true;
    // With untilCertified, the run ends only at a check that also finds the best an unbeatable
    // player has against random play (analysis/BestUnbeatable.h), at both seats; off, at the
    // first that finds the table unbeatable.
    bool untilBest = true;
    // The learner's chance of a random move where the check found it giving wins away, once a
    // check has found it unbeatable (analysis/ExploringLearner.h).
    float explore = recipe::kExplore;
};

// Reads a learner ("q", "sarsa") or an opponent ("sparring:P", "noisy:P", "minimax",
// "random") into `settings`; false when the word is none of them.
bool readLearner(const std::string& word, Settings& settings);
bool readOpponent(const std::string& word, Settings& settings);
// What an opponent's word may be, for a refusal.
extern const char* const kOpponentWords;
// The learner's word.
const char* learnerWord(const Settings& settings);

// One game of a run as it was played, for a host that shows it: every move in order, and for
// each of the learner's the values it chose among, as the table held them at that moment.
struct Played {
    struct Move {
        int cell = 0;
        bool learner = false;  // the learner's move (X), else the opponent's (O)
        // The learner's only: the free cells, their values before the move, and the cell its
        // greedy rule picks among them (Q-learning's a win at once first, SARSA's the first
        // largest value), which a learner that explores does not always play.
        std::vector<char> actions;
        std::vector<float> values;
        int greedy = -1;
    };
    long long game = 0;  // its number in the run, from 1
    bool learnerFirst = false;
    std::vector<Move> moves;
    int winner = 0;  // 1 the learner, 2 the opponent, 0 a draw
};

// What a host that shows a run as it goes asks of it. Nothing here changes which games are
// played or what they teach: a recorded game is played by the same players through the same
// draws, only watched.
struct Watch {
    // Heard after every game with the games the run has played; it may take its time, to
    // pace the run.
    std::function<void(long long played)> played;
    // Records the last game before each check for that check's Progress.
    bool recordGames = false;
};

// What a caller hears after each check.
struct Progress {
    trainlog::Check check;  // its figures, the games played so far first
    double seconds = 0;     // since the run began
    // The positions it can be led into where its move is not a best unbeatable one; none when
    // its shares against random play are the best an unbeatable player has at both seats.
    std::size_t givingAway = 0;
    bool best() const { return givingAway == 0; }
    // The last game of the chunk before this check, when the Watch asks for it and the chunk
    // was played to its end; null otherwise. Valid during the call.
    const Played* game = nullptr;
};

struct Result {
    long long games = 0;
    bool certified = false;  // at the last check
    bool best = false;       // at the last check: no position gives wins away
    // Ended before the games ran out and not by the check that ends the run: by a stop
    // request, the flag, or the callback.
    bool stopped = false;
    double seconds = 0;
};

// Trains `table` as `settings` say. `onCheck` hears every check, between chunks; a false
// answer ends the run there. `stop`, when given, ends it after the game in progress once set,
// as a stop request does (base/Stop.h). `onGames`, when given, hears now and then during a
// chunk how many of its games are played (at most ten times a second). `watch`, when given,
// hears every game and records one a chunk; without it the run costs what it always did.
Result run(learning::Table& table, const Settings& settings,
           const std::function<bool(const Progress&)>& onCheck,
           const std::atomic<bool>* stop = nullptr,
           const std::function<void(long long done, long long chunk)>& onGames = {},
           const Watch* watch = nullptr);

using OnCheck = std::function<bool(const Progress&)>;
using OnGames = std::function<void(long long done, long long chunk)>;

// The same run, played in parts: for a host that cannot give the run a thread of its own (a
// page in the browser, which answers its person between the parts), and for a run stopped and
// then resumed. Each advance goes on where the last one left off, with the run's own random
// stream, which it puts in place of the calling thread's and gives back when it returns: the
// games of a run played in parts, or stopped and resumed, are those of the run played at once,
// whatever the thread drew in between, as long as nothing else changed the table.
class Run {
public:
    // The run does not begin until the first advance; `table`, and `watch` when given (as
    // run() takes it), must outlive it.
    Run(learning::Table& table, const Settings& settings, const Watch* watch = nullptr);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Plays on, as run() does, until the run ends, until a stop (`stop`, or a stop request)
    // after which it checks the table as run() does and pauses, or once `mostGames` games
    // (-1: no bound) are played in this advance, when it returns in the middle of a chunk
    // without a check. True when the run has ended; a paused run resumes with the next advance.
    bool advance(const OnCheck& onCheck, const std::atomic<bool>* stop = nullptr,
                 const OnGames& onGames = {}, long long mostGames = -1);
    bool ended() const;
    // Stopped and not ended: the next advance resumes it.
    bool paused() const;
    // The run so far: its games, the last check's verdict, and the seconds spent in advances.
    const Result& result() const;

private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace trainloop
