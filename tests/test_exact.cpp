#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "analysis/BestUnbeatable.h"
#include "analysis/Blunders.h"
#include "analysis/Exact.h"
#include "analysis/FrozenPolicy.h"
#include "analysis/NoisyMinimaxPlayer.h"
#include "base/Console.h"
#include "board/Common.h"
#include "learning/QPlayer.h"
#include "learning/Table.h"
#include "players/Engine.h"
#include "players/Minimax.h"
#include "service/TrainLoop.h"
#include "tests/LearningSupport.h"

namespace {

using Cells = std::vector<char>;
using Snapshot = std::vector<std::pair<unsigned int, std::vector<float>>>;

class ExactJudges : public FreshTable {};

// Plays `games` seeded games of the Q-learning agent against the noisy minimax player on this
// thread.
void trainHere(int games, unsigned int seed) {
    seedRandom(seed);
    console::Redirect silent(nullptr, nullptr);
    analysis::NoisyMinimaxPlayer trainer("Min-Max algorithm", 2, 0.45f);
    QPlayer learner("AI:QLearning", 1, 0.2f, 0.8f);
    Engine engine(&trainer, &learner);
    for (int i = 0; i < games; ++i) engine.startGame();
}

// The positions eval lists as not minimax-optimal, and the blunders among them, judged again
// here by a fresh minimax search of every child of every position the policy can be led into.
TEST_F(ExactJudges, TheListedPositionsAreThoseAFreshSearchFaults) {
    // An empty table (the lowest free cell everywhere), a half-trained one and a better one.
    for (int games : {0, 300, 3000}) {
        SCOPED_TRACE(games);
        trainHere(games, 17);
        analysis::FrozenPolicy policy(learning::Table::program());
        exact::Search search(policy);
        std::vector<int> line;
        search.worst(Cells(9, 0), true, line);
        search.worst(Cells(9, 0), false, line);
        std::vector<blunders::Blunder> expected;
        for (const auto& [id, cells] : search.reached()) {
            StdState state(cells);
            const int move = policy.getAction(&state);
            int values[9] = {}, best = -2;
            for (std::size_t cell = 0; cell < 9; ++cell) {
                if (cells[cell] != 0) continue;
                Cells next = cells;
                next[cell] = learning::kAgentSign;
                StdState child(next);
                values[cell] =
                    minimax::fullSearch(&child, /*maximizing=*/false, learning::kAgentSign).first;
                best = std::max(best, values[cell]);
            }
            const int chosen = values[static_cast<std::size_t>(move)];
            if (chosen == best) continue;
            unsigned bestMoves = 0;
            for (std::size_t cell = 0; cell < 9; ++cell) {
                if (cells[cell] == 0 && values[cell] == best) bestMoves |= 1u << cell;
            }
            expected.push_back({id, cells, move, chosen, best, bestMoves, false, false});
        }
        const std::vector<blunders::Blunder> listed = blunders::findSuboptimal(policy);
        ASSERT_EQ(listed.size(), expected.size());
        EXPECT_EQ(listed.size(), exact::judgeBothSeats(policy).suboptimal);
        std::size_t losing = 0;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            EXPECT_EQ(listed[i].id, expected[i].id);
            EXPECT_EQ(listed[i].move, expected[i].move) << listed[i].id;
            EXPECT_EQ(listed[i].moveValue, expected[i].moveValue) << listed[i].id;
            EXPECT_EQ(listed[i].bestValue, expected[i].bestValue) << listed[i].id;
            EXPECT_EQ(listed[i].bestMoves, expected[i].bestMoves) << listed[i].id;
            if (expected[i].moveValue < 0 && expected[i].bestValue >= 0) ++losing;
        }
        const std::vector<blunders::Blunder> thrown = blunders::find(policy);
        EXPECT_EQ(thrown.size(), losing);
        for (const blunders::Blunder& b : thrown) EXPECT_LT(b.moveValue, 0) << b.id;
        if (games == 0) {
            EXPECT_GT(losing, 0u) << "the lowest free cell throws games away";
        }
        clear();
    }
}

// The policy's worst outcome from `cells`, written plainly: every opponent move, the policy's
// answer, to the end.
int worstHere(analysis::FrozenPolicy& policy, const Cells& cells, bool policyToMove) {
    StdState state(cells);
    if (state.isTerminal()) return board::outcomeFor(state.getWinner(), learning::kAgentSign);
    Cells next = cells;
    if (policyToMove) {
        next[policy.getAction(&state)] = learning::kAgentSign;
        return worstHere(policy, next, false);
    }
    int worst = 1;
    for (const char cell : board::freeCells(cells)) {
        next = cells;
        next[cell] = learning::kOpponentSign;
        worst = std::min(worst, worstHere(policy, next, true));
    }
    return worst;
}

// The opponent's positions some opponent can lead the policy into, from both seats.
void reachable(analysis::FrozenPolicy& policy, const Cells& cells, bool policyToMove,
               std::map<unsigned int, Cells>& found) {
    StdState state(cells);
    if (state.isTerminal()) return;
    Cells next = cells;
    if (policyToMove) {
        next[policy.getAction(&state)] = learning::kAgentSign;
        reachable(policy, next, false, found);
        return;
    }
    if (!found.emplace(state.getBoardId(), cells).second) return;
    for (const char cell : board::freeCells(cells)) {
        next = cells;
        next[cell] = learning::kOpponentSign;
        reachable(policy, next, true, found);
    }
}

// Every position the policy can be led into and forced to lose from is listed, with exactly
// the moves that keep it lost (only the minimax-best of them when there are any), and no
// other position is.
TEST_F(ExactJudges, RefutationsAreTheMovesThatKeepThePolicyLost) {
    for (int games : {0, 300, 3000}) {
        SCOPED_TRACE(games);
        trainHere(games, 23);
        analysis::FrozenPolicy policy(learning::Table::program());
        std::map<unsigned int, Cells> positions;
        reachable(policy, Cells(9, 0), true, positions);
        reachable(policy, Cells(9, 0), false, positions);
        std::map<unsigned int, unsigned> expected;
        for (const auto& [id, cells] : positions) {
            unsigned losing = 0;
            for (const char cell : board::freeCells(cells)) {
                Cells next = cells;
                next[cell] = learning::kOpponentSign;
                if (worstHere(policy, next, true) < 0) losing |= 1u << cell;
            }
            const unsigned best = losing & minimax::bestMoves(cells, learning::kOpponentSign);
            if (losing != 0) expected[id] = best != 0 ? best : losing;
        }
        EXPECT_EQ(exact::refutations(policy), expected);
        if (games == 0) {
            EXPECT_FALSE(expected.empty()) << "the lowest free cell can be beaten";
        }
        clear();
    }
}

TEST_F(ExactJudges, SharesAgainstRandomAreWholePartsOfEveryLine) {
    for (int games : {0, 3000}) {
        trainHere(games, 5);
        analysis::FrozenPolicy policy(learning::Table::program());
        const exact::Verdict verdict = exact::judgeBothSeats(policy);
        for (bool first : {true, false}) {
            const exact::Shares s = exact::againstRandom(policy, first);
            EXPECT_EQ(s.wins + s.draws + s.losses, s.total);
            // Some line loses exactly when the worst outcome of that seat is a loss.
            EXPECT_EQ(s.losses > 0, (first ? verdict.first : verdict.second) < 0) << games;
        }
        clear();
    }
}

class TrainingLoop : public FreshTable {};

Snapshot snapshot() {
    Snapshot all;
    learning::Table::program().forEach(
        [&](AiState& record) { all.emplace_back(record.getBoardId(), record.getQ()); });
    return all;
}

// A run plays exactly its games, a check before each chunk and one after the last, and stops
// where the callback says so; a seeded run is the same run every time: the games are played
// on one thread, so nothing depends on an interleaving.
TEST_F(TrainingLoop, ARunPlaysItsGamesChunkByChunkAndASeededRunIsReplayed) {
    trainloop::Settings settings;
    settings.seed = 3;
    settings.chunk = 7;
    settings.maxGames = 258;
    std::vector<long long> expected;
    for (long long games = 0; games < 258; games += 7) expected.push_back(games);
    expected.push_back(258);
    Snapshot first;
    for (int run = 0; run < 2; ++run) {
        clear();
        std::vector<long long> checked;
        const trainloop::Result r =
            trainloop::run(learning::Table::program(), settings, [&](const trainloop::Progress& p) {
                checked.push_back(p.check.games);
                return true;
            });
        EXPECT_EQ(checked, expected);
        EXPECT_EQ(r.games, 258);
        EXPECT_FALSE(r.certified || r.stopped);
        const Snapshot after = snapshot();
        EXPECT_FALSE(after.empty());
        if (run == 0) first = after;
    }
    EXPECT_EQ(snapshot(), first);

    clear();
    const trainloop::Result stopped =
        trainloop::run(learning::Table::program(), settings,
                       [](const trainloop::Progress& p) { return p.check.games < 14; });
    EXPECT_EQ(stopped.games, 14);
    EXPECT_TRUE(stopped.stopped);
}

// A run that is not to end at certification plays all its games, checked as before; the
// one that ends there stops at its first certified check.
TEST_F(TrainingLoop, ARunPastCertificationPlaysAllItsGames) {
    trainloop::Settings settings;
    settings.seed = 1;
    settings.untilBest = false;
    learning::Table certifiedAt;
    const trainloop::Result first =
        trainloop::run(certifiedAt, settings, [](const trainloop::Progress&) { return true; });
    ASSERT_TRUE(first.certified);
    EXPECT_FALSE(first.stopped);

    settings.untilCertified = false;
    settings.maxGames = first.games + 2 * settings.chunk;
    learning::Table onwards;
    std::vector<long long> checks, certifiedChecks;
    const trainloop::Result r =
        trainloop::run(onwards, settings, [&](const trainloop::Progress& p) {
            checks.push_back(p.check.games);
            if (p.check.unbeatable()) certifiedChecks.push_back(p.check.games);
            return true;
        });
    EXPECT_EQ(r.games, settings.maxGames);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(checks.size(), static_cast<std::size_t>(settings.maxGames / settings.chunk + 1));
    // The same seed plays the same games up to the first certification.
    ASSERT_FALSE(certifiedChecks.empty());
    EXPECT_EQ(certifiedChecks.front(), first.games);
}

// A run played in parts (a few games an advance, the thread drawing for itself in between),
// stopped at a check and in the middle of a chunk and each time resumed, plays the games of
// the run played at once: the same table byte for byte, the same games and verdict, and at
// every chunk's end the same check, with the same recorded game. Each stop adds a check of the
// table as it stands, and the run hands the calling thread its stream back as it was.
TEST_F(TrainingLoop, ARunPlayedInPartsStoppedAndResumedIsTheRunPlayedAtOnce) {
    struct Case {
        namedplayers::Kind learner, opponent;
        long long chunk, maxGames, budget;
    };
    using K = namedplayers::Kind;
    for (const Case& c :
         {Case{K::Q, K::Sparring, 500, 1000000, 230}, Case{K::Sarsa, K::Noisy, 97, 2000, 150},
          Case{K::Q, K::Random, 50, 1500, 7}}) {
        trainloop::Settings s;
        s.learner = c.learner;
        s.opponent = c.opponent;
        s.chunk = c.chunk;
        s.maxGames = c.maxGames;
        s.seed = 9;
        // Both watched: the last game of each chunk, as its cells in order, by the check that
        // tells it.
        using Recorded = std::map<long long, std::vector<int>>;
        const auto record = [](Recorded& into, const trainloop::Progress& p) {
            if (!p.game) return;
            std::vector<int>& cells = into[p.check.games];
            cells.clear();
            for (const trainloop::Played::Move& m : p.game->moves) cells.push_back(m.cell);
        };
        trainloop::Watch watch;
        watch.recordGames = true;
        std::vector<long long> wholeChecks;
        Recorded wholeGames, partGames;
        learning::Table whole;
        const trainloop::Result at = trainloop::run(
            whole, s,
            [&](const trainloop::Progress& p) {
                wholeChecks.push_back(p.check.games);
                record(wholeGames, p);
                return true;
            },
            nullptr, {}, &watch);

        learning::Table parts;
        trainloop::Run run(parts, s, &watch);
        std::vector<long long> heard;
        std::atomic<bool> stop{false};
        int advances = 0, pauses = 0;
        bool ended = false;
        while (!ended) {
            ASSERT_LT(advances, 100000);
            ++advances;
            // Every fifth advance is stopped before it plays a game, in the middle of a chunk;
            // every seventh by its first check, at the end of a chunk. Not in the last chunk,
            // where the check of a stop may find the run at its end, which ends it there.
            const bool early = run.result().games + c.chunk < at.games;
            stop = early && advances % 5 == 0;
            const bool stopAtCheck = early && advances % 7 == 0;
            const std::uint64_t thread = streamState();
            ended = run.advance(
                [&](const trainloop::Progress& p) {
                    heard.push_back(p.check.games);
                    record(partGames, p);
                    if (stopAtCheck) stop = true;
                    return true;
                },
                &stop, {}, c.budget);
            EXPECT_EQ(streamState(), thread);
            EXPECT_EQ(run.paused(), !ended && stop.load());
            EXPECT_EQ(run.result().stopped, run.paused() || (ended && at.stopped));
            pauses += run.paused();
            rndf();  // the thread's own draws change nothing of the run
        }
        // The checks at the chunks' ends, once each: those of the run played at once.
        std::vector<long long> chunkChecks;
        for (long long games : heard) {
            const bool chunkEnd = games % c.chunk == 0 || games == at.games;
            if (chunkEnd && (chunkChecks.empty() || chunkChecks.back() != games)) {
                chunkChecks.push_back(games);
            }
        }
        EXPECT_GT(pauses, 0);
        EXPECT_TRUE(parts.encode() == whole.encode()) << static_cast<int>(c.learner);
        EXPECT_EQ(run.result().games, at.games);
        EXPECT_EQ(run.result().certified, at.certified);
        EXPECT_EQ(run.result().best, at.best);
        EXPECT_EQ(chunkChecks, wholeChecks);
        EXPECT_EQ(wholeGames.size(), wholeChecks.size() - 1);
        EXPECT_EQ(partGames, wholeGames);
        EXPECT_TRUE(run.ended());
        EXPECT_TRUE(run.advance([](const trainloop::Progress&) { return true; }));
    }
}

// Seeds 1 to 5 end at the best unbeatable player: certified, no position giving wins away,
// and its exact shares against random play the best an unbeatable player has from both seats.
// The same seed told to stop at certification ends at the first certified check of the
// longer run, which plays the same games up to there.
TEST_F(TrainingLoop, EachSeedEndsAtTheBestUnbeatablePlayer) {
    for (unsigned int seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        trainloop::Settings settings;
        settings.seed = seed;
        learning::Table table;
        long long certifiedAt = -1;
        std::size_t lastAway = 1;
        const trainloop::Result r =
            trainloop::run(table, settings, [&](const trainloop::Progress& p) {
                if (p.check.unbeatable() && certifiedAt < 0) certifiedAt = p.check.games;
                lastAway = p.givingAway;
                return true;
            });
        EXPECT_TRUE(r.certified);
        EXPECT_TRUE(r.best);
        EXPECT_FALSE(r.stopped);
        EXPECT_EQ(lastAway, 0u);
        EXPECT_LT(r.games, settings.maxGames);
        analysis::FrozenPolicy policy(table);
        EXPECT_TRUE(bestunbeatable::givingAway(policy).empty());
        for (const bool first : {true, false}) {
            const exact::Shares s = exact::againstRandom(policy, first);
            EXPECT_EQ(s.wins, bestunbeatable::best(first).wins) << first;
            EXPECT_EQ(s.losses, 0u) << first;
        }

        settings.untilBest = false;
        learning::Table certified;
        const trainloop::Result shorter =
            trainloop::run(certified, settings, [](const trainloop::Progress&) { return true; });
        EXPECT_TRUE(shorter.certified);
        EXPECT_EQ(shorter.games, certifiedAt);
    }
}

// The share of games the learner plays second decides who opens: at 0 it opens every game, so
// it moves only where both signs have as many marks; at 1 never, so always with one mark more
// of the other sign; in between, both.
TEST_F(TrainingLoop, TheSecondShareDecidesWhoOpens) {
    for (const float second : {0.0f, 0.9f, 1.0f}) {
        SCOPED_TRACE(second);
        clear();
        trainloop::Settings settings;
        settings.second = second;
        settings.maxGames = 200;
        trainloop::run(learning::Table::program(), settings,
                       [](const trainloop::Progress&) { return true; });
        bool opened = false, answered = false;
        learning::Table::program().forEach([&](AiState& record) {
            int marks[3] = {0, 0, 0};
            for (const char cell : record.getBoard()) ++marks[static_cast<int>(cell)];
            (marks[1] == marks[2] ? opened : answered) = true;
            EXPECT_LE(marks[2] - marks[1], 1);
            EXPECT_GE(marks[2] - marks[1], 0);
        });
        EXPECT_EQ(opened, second < 1);
        EXPECT_EQ(answered, second > 0);
    }
}

}  // namespace
