#include "service/TrainLoop.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "analysis/BestUnbeatable.h"
#include "analysis/Exact.h"
#include "analysis/ExploringLearner.h"
#include "analysis/FrozenPolicy.h"
#include "analysis/SparringTrainer.h"
#include "base/Console.h"
#include "base/Stop.h"
#include "board/Common.h"
#include "learning/Learning.h"
#include "players/Engine.h"

namespace trainloop {

namespace {

using Clock = std::chrono::steady_clock;
using namedplayers::Kind;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What a check tells.
trainlog::Check checkOf(long long games, const exact::Verdict& v, analysis::FrozenPolicy& policy) {
    trainlog::Check check;
    check.games = games;
    check.worstFirst = v.first;
    check.worstSecond = v.second;
    check.reached = v.reached;
    check.suboptimal = v.suboptimal;
    for (const bool policyFirst : {true, false}) {
        const exact::Shares s = exact::againstRandom(policy, policyFirst);
        (policyFirst ? check.first : check.second) = {s.percent(s.wins), s.percent(s.draws),
                                                      s.percent(s.losses)};
    }
    return check;
}

// A player of a recorded game: it plays as the player it stands for, with the same draws, and
// notes each of its moves, and the learner's values before them, in the game being recorded.
class Noting : public IPlayer {
public:
    Noting(IPlayer& player, const learning::Table& table, bool learner, bool qRule)
        : player(player), table(table), learner(learner), qRule(qRule) {}

    void noteInto(Played* game) { into = game; }

    char getAction(IState* state) override {
        Played::Move move;
        move.learner = learner;
        if (learner) {
            const std::vector<char> cells = state->getBoard();
            const learning::Table::Values known = table.valuesOf(state->getBoardId(), cells);
            const std::size_t pick =
                qRule ? learning::qChoice(cells, known.actions, known.values, player.getSign())
                      : learning::greedyIndex(known.values);
            move.greedy = known.actions.empty() ? -1 : known.actions[pick];
            move.actions = known.actions;
            move.values = known.values;
        }
        const char action = player.getAction(state);
        move.cell = action;
        into->moves.push_back(std::move(move));
        return action;
    }
    std::string toString() override { return player.toString(); }
    IState* takeAction(IState* state, char action) override {
        return player.takeAction(state, action);
    }
    void gameEnded(IState* state) override { player.gameEnded(state); }
    char getSign() override { return player.getSign(); }

private:
    IPlayer& player;
    const learning::Table& table;
    const bool learner;
    const bool qRule;
    Played* into = nullptr;
};

// The games of a run: its learner, its opponent and its engine.
class Pairing {
public:
    Pairing(learning::Table& table, const Settings& s, const std::atomic<bool>* stop,
            const Watch* watch)
        : opponent(namedplayers::make({s.opponent, s.noise}, 2, table, {})),
          learner(namedplayers::make({s.learner, 0}, 1, table, {true, s.alfa, s.delta, s.epsilon})),
          explorer(*learner, s.explore),
          engine(opponent.get(), &explorer),
          sparring(dynamic_cast<analysis::SparringTrainer*>(opponent.get())),
          second(s.second),
          flag(stop),
          watch(watch) {
        if (watch && watch->recordGames) {
            const bool q = s.learner != Kind::Sarsa;
            notedOpponent = std::make_unique<Noting>(*opponent, table, false, q);
            notedLearner = std::make_unique<Noting>(explorer, table, true, q);
            noted = std::make_unique<Engine>(notedOpponent.get(), notedLearner.get());
        }
    }
    Pairing(const Pairing&) = delete;
    Pairing& operator=(const Pairing&) = delete;

    bool stopped() const { return stop::requested() || (flag && flag->load()); }
    // The flag that stops the games from now on.
    void stopWith(const std::atomic<bool>* stop) { flag = stop; }

    // Plays `games` games of a chunk of `chunk`, the chunk's first `done` and the run's first
    // `before` played, fewer when a stop comes (after the game in progress); returns how many it
    // played. The chunk's last game, when the watch records games and it is among them, is
    // recorded into `last`.
    long long play(long long games, long long before, long long done, long long chunk,
                   const OnGames& onGames, Played& last, bool& recorded) {
        const auto every = std::chrono::milliseconds(100);
        auto next = Clock::now() + every;
        long long played = 0;
        recorded = false;
        while (played < games && !stopped()) {
            {
                // The players and the engine print every move.
                const console::Silence silence;
                // Drawn as the engine draws its coin, so that a share of 0.5 is the program's
                // toss.
                const bool opponentOpens = rndf() < second;
                if (noted && done + played + 1 == chunk) {
                    last = Played();
                    last.game = before + played + 1;
                    last.learnerFirst = !opponentOpens;
                    notedOpponent->noteInto(&last);
                    notedLearner->noteInto(&last);
                    const IPlayer* won =
                        noted->playGame(opponentOpens ? notedOpponent.get() : notedLearner.get());
                    last.winner = won == notedLearner.get() ? 1 : won ? 2 : 0;
                    recorded = true;
                } else {
                    engine.playGame(opponentOpens ? opponent.get()
                                                  : static_cast<IPlayer*>(&explorer));
                }
            }
            ++played;
            if (watch && watch->played) watch->played(before + played);
            // The clock is read once every 256 games, a fraction of a millisecond of play.
            if ((played & 255) == 0 && onGames && Clock::now() >= next) {
                onGames(done + played, chunk);
                next = Clock::now() + every;
            }
        }
        return played;
    }

    // Aims the sparring trainer at the check's refutations, and once the check finds the table
    // unbeatable, the learner's exploration at the positions that give wins away.
    void aimAt(analysis::FrozenPolicy& policy, bool unbeatable,
               const std::vector<bestunbeatable::Place>& givingAway) {
        if (sparring) sparring->aimAt(exact::refutations(policy));
        std::set<unsigned int> explore;
        if (unbeatable) {
            for (const bestunbeatable::Place& place : givingAway) explore.insert(place.id);
        }
        explorer.exploreAt(std::move(explore));
    }

private:
    // Declared in the order the program's runs keep: the opponent first, then the learner.
    std::unique_ptr<IPlayer> opponent;
    std::unique_ptr<IPlayer> learner;
    analysis::ExploringLearner explorer;  // the learner, as it plays
    Engine engine;
    analysis::SparringTrainer* sparring;  // the opponent, when it is the sparring trainer
    float second;
    const std::atomic<bool>* flag;
    const Watch* watch;
    // The same players, noting their moves, for the games a watch records.
    std::unique_ptr<Noting> notedOpponent, notedLearner;
    std::unique_ptr<Engine> noted;
};

// Whether the run has met what ends it.
bool reached(const Result& result, const Settings& s) {
    return s.untilCertified && result.certified && (result.best || !s.untilBest);
}

}  // namespace

const char* const kOpponentWords = "sparring:P, noisy:P, minimax or random, with P from 0 to 1";

bool readLearner(const std::string& word, Settings& settings) {
    namedplayers::Named named;
    if (!namedplayers::read(word, named) || !namedplayers::readsTable(named.kind)) return false;
    settings.learner = named.kind;
    return true;
}

bool readOpponent(const std::string& word, Settings& settings) {
    namedplayers::Named named;
    if (!namedplayers::read(word, named) || namedplayers::readsTable(named.kind)) return false;
    settings.opponent = named.kind;
    if (named.kind == Kind::Noisy || named.kind == Kind::Sparring) settings.noise = named.p;
    return true;
}

const char* learnerWord(const Settings& settings) {
    return settings.learner == Kind::Sarsa ? "sarsa" : "q";
}

Result run(learning::Table& table, const Settings& s,
           const std::function<bool(const Progress&)>& onCheck, const std::atomic<bool>* stop,
           const std::function<void(long long done, long long chunk)>& onGames,
           const Watch* watch) {
    Run whole(table, s, watch);
    whole.advance(onCheck, stop, onGames);
    return whole.result();
}

// Where a run stands between advances: the check comes before each chunk and after the last;
// once a check has let the run go on, the players are aimed at what it found and a chunk of
// games begins.
struct Run::State {
    enum class Next { Check, Aim, Play, Ended };

    State(learning::Table& table, const Settings& s, const Watch* watch)
        : settings(s), games(table, s, nullptr, watch), policy(table) {}

    // The check before the next chunk; true when it ends the run.
    bool check(const OnCheck& onCheck, Clock::time_point from) {
        exact::Search search(policy);
        const exact::Verdict verdict = exact::judgeBothSeats(search);
        givingAway = bestunbeatable::givingAway(policy, search);
        unbeatable = verdict.unbeatable();
        result.certified = unbeatable;
        result.best = givingAway.empty();
        Progress progress{checkOf(result.games, verdict, policy), seconds(from), givingAway.size()};
        if (recorded) progress.game = &last;
        const bool heard = onCheck(progress);
        return reached(result, settings) || !heard || result.games >= settings.maxGames;
    }

    // The run's seconds so far, those of this advance from `from` included.
    double seconds(Clock::time_point from) const { return result.seconds + since(from); }

    const Settings settings;
    Pairing games;
    analysis::FrozenPolicy policy;
    // The run's own random stream: seeded as run() seeds the thread's, and kept between advances.
    std::uint64_t stream = workerSeed(settings.seed, 0);
    Next next = Next::Check;
    long long chunk = 0;  // the games of the chunk in progress
    long long left = 0;   // those still to play
    bool pausedNow = false;
    // What the last check found, for the chunk that follows it.
    bool unbeatable = false;
    std::vector<bestunbeatable::Place> givingAway;
    // The chunk's last game, when the watch records it and it was played.
    Played last;
    bool recorded = false;
    Result result;
};

Run::Run(learning::Table& table, const Settings& settings, const Watch* watch)
    : state(std::make_unique<State>(table, settings, watch)) {}

Run::~Run() = default;

bool Run::ended() const { return state->next == State::Next::Ended; }

bool Run::paused() const { return state->pausedNow; }

const Result& Run::result() const { return state->result; }

bool Run::advance(const OnCheck& onCheck, const std::atomic<bool>* stop, const OnGames& onGames,
                  long long mostGames) {
    State& r = *state;
    using Next = State::Next;
    if (r.next == Next::Ended) return true;
    const Clock::time_point start = Clock::now();
    const std::uint64_t callers = streamState();
    setStreamState(r.stream);
    r.games.stopWith(stop);
    r.pausedNow = false;
    long long budget = mostGames;
    for (;;) {
        if (r.next == Next::Check) {
            if (r.check(onCheck, start)) {
                r.next = Next::Ended;
                break;
            }
            r.next = Next::Aim;
            if (r.games.stopped()) {
                r.pausedNow = true;
                break;
            }
        }
        if (r.next == Next::Aim) {
            r.games.aimAt(r.policy, r.unbeatable, r.givingAway);
            r.chunk = std::min(r.settings.chunk, r.settings.maxGames - r.result.games);
            r.left = r.chunk;
            r.next = Next::Play;
        }
        if (budget == 0) break;
        const long long wanted = budget < 0 ? r.left : std::min(r.left, budget);
        const long long played = r.games.play(wanted, r.result.games, r.chunk - r.left, r.chunk,
                                              onGames, r.last, r.recorded);
        r.result.games += played;
        r.left -= played;
        if (budget > 0) budget -= played;
        if (r.left == 0) {
            r.next = Next::Check;
        } else if (played < wanted) {
            // A stop in the middle of the chunk: the table is checked as it stands, and the rest
            // of the chunk waits for the run to resume, aimed as it was.
            if (r.check(onCheck, start)) {
                r.next = Next::Ended;
            } else {
                r.pausedNow = true;
            }
            break;
        }
    }
    r.stream = streamState();
    setStreamState(callers);
    r.games.stopWith(nullptr);
    r.result.seconds += since(start);
    r.result.stopped = r.pausedNow || (r.next == Next::Ended && !reached(r.result, r.settings) &&
                                       r.result.games < r.settings.maxGames);
    return r.next == Next::Ended;
}

}  // namespace trainloop
