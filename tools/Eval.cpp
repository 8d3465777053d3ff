/*
 * Measures how well the greedy policy of a learned table plays. The table is filled into shared
 * state, not handed to the agent, so that must happen before the policy is first asked for a move.
 * FrozenPolicy then serves both judges: an exhaustive search over every reply of the opponent,
 * which also compares the policy's moves with minimax, and a series of real games counted by seat.
 * Both judges draw from one random generator, so their order affects the figures of the games.
 */
#include "tools/Eval.h"

#include <iostream>
#include <memory>
#include <set>
#include <sstream>

#include "board/Common.h"
#include "board/Console.h"
#include "board/StdState.h"
#include "learning/AiPlayer.h"
#include "learning/Learning.h"
#include "learning/QPlayer.h"
#include "players/Engine.h"
#include "players/FixedPlayer.h"
#include "players/RandomPlayer.h"
#include "players/TrainerPlayer.h"
#include "tools/SharedTable.h"
#include "tools/TableFile.h"

namespace eval {

namespace {

using Cells = std::vector<char>;
constexpr char kPolicySign = 1;  // the training runs teach sign 1
constexpr char kOpponentSign = 2;

// The Q-learning agent's choice without its learning: getAction of a QPlayer reads the table
// and changes no value; moves are made as a fixed player makes them, so no update ever runs.
class FrozenPolicy : public FixedPlayer {
public:
    FrozenPolicy()
        : FixedPlayer("AI:Q-Learning", kPolicySign),
          agent("AI:Q-Learning", kPolicySign, /*alfa=*/0, learning::kDefaultDelta) {}
    char getAction(IState* state) override {
        // Nine free cells mean that the policy opens the game. playSeats clears the flag before
        // each game and reads it afterwards to find the seat; whatever the exact search leaves in
        // it is wiped by that reset.
        if (state->getActionsAvailable().size() == 9) movedFirst = true;
        return agent.getAction(state);
    }

    QPlayer agent;
    bool movedFirst = false;
};

// An outcome from the policy's side: -1 loss, 0 draw, 1 win.
int outcomeOf(StdState& state) {
    const int w = state.getWinner();
    return w == 0 ? 0 : (w == kPolicySign ? 1 : -1);
}

const char* outcomeText(int outcome) {
    return outcome > 0 ? "win" : (outcome == 0 ? "draw" : "loss");
}

// The policy against every line of play of any opponent.
class ExactSearch {
public:
    explicit ExactSearch(FrozenPolicy& policy) : policy(policy) {}

    // The worst outcome the policy can be held to from `cells`, and one line of play (cells in
    // the order played) that leads to it.
    int worst(const Cells& cells, bool policyToMove, std::vector<int>& line) {
        StdState state(cells);
        if (state.isTerminal()) return outcomeOf(state);
        if (policyToMove) {
            // Only the policy's own choice is followed here, while every reply of the opponent is
            // tried below. The result is therefore what this policy can be held to, not the value
            // of best play.
            const int move = policy.getAction(&state);
            judge(state, move);
            Cells next = cells;
            next[move] = kPolicySign;
            line.push_back(move);
            return worst(next, false, line);
        }
        // Above every real outcome, so the first reply tried always replaces it.
        int result = 2;
        std::vector<int> bestLine;
        for (char cell : state.getActionsAvailable()) {
            Cells next = cells;
            next[cell] = kOpponentSign;
            std::vector<int> tail{cell};
            const int r = worst(next, true, tail);
            // Each reply builds its own tail, so a rejected one leaves no trace in `line`. The
            // strict comparison keeps the first of equally bad replies: with outcomes 0, -1, -1
            // the line of the second is kept.
            if (r < result) {
                result = r;
                bestLine = tail;
            }
        }
        line.insert(line.end(), bestLine.begin(), bestLine.end());
        return result;
    }

    std::size_t reached() const { return seen.size(); }
    std::size_t suboptimal() const { return wrong.size(); }

private:
    // Records whether `move` keeps the minimax value of a position the policy reached.
    void judge(StdState& state, int move) {
        const unsigned int id = state.getBoardId();
        // Different move orders can lead to the same board. Judging it once spares repeated
        // minimax searches and makes both counts run over distinct positions instead of visits.
        if (!seen.insert(id).second) return;
        // Below every minimax value, so the first child always replaces `best`.
        int best = -2, chosen = -2;
        for (char cell : state.getActionsAvailable()) {
            Cells next = state.getBoard();
            next[cell] = kPolicySign;
            StdState child(next);
            // The policy has just moved in `child`, so the opponent, the minimizing side, is next.
            // The signs keep the policy as the searcher, and 1 still means that the policy wins.
            const int value =
                TrainerPlayer::funMax_min(&child, /*maximizing=*/false, kPolicySign, kOpponentSign)
                    .first;
            if (value > best) best = value;
            if (cell == move) chosen = value;
        }
        // Only a drop in value counts. With moves worth 1, 1 and 0, either 1 is accepted even if
        // it wins more slowly, and the 0 records the position.
        if (chosen < best) wrong.insert(id);
    }

    FrozenPolicy& policy;
    // One search object serves both seats in reportSearch, so these sets, and the counts taken
    // from them, cover the two together.
    std::set<unsigned int> seen;
    std::set<unsigned int> wrong;
};

// Moves alternate, so knowing who opened is enough to label them: 4, 0, 8 gives "X4 O0 X8" when
// the policy opens and "O4 X0 O8" otherwise. X is the policy in either seat.
std::string lineText(const std::vector<int>& line, bool policyFirst) {
    std::ostringstream text;
    bool policy = policyFirst;
    for (std::size_t i = 0; i < line.size(); ++i) {
        text << (i ? " " : "") << (policy ? "X" : "O") << line[i];
        policy = !policy;
    }
    return text.str();
}

struct Tally {
    int wins = 0, draws = 0, losses = 0;
};

// Plays until each seat has `games` games; the engine draws who opens, as in the program.
void playSeats(FrozenPolicy& policy, IPlayer& opponent, int games, Tally seats[2]) {
    Engine engine(&policy, &opponent);
    int played[2] = {0, 0};
    while (played[0] < games || played[1] < games) {
        policy.movedFirst = false;
        IPlayer* winner = engine.startGame();
        const int seat = policy.movedFirst ? 0 : 1;
        // The opener is not ours to choose, so surplus games of a full seat are played and
        // dropped. With `games` at 1 and the policy opening twice before it moves second, three
        // games are played and two counted.
        if (played[seat] >= games) continue;
        ++played[seat];
        if (winner == &policy) {
            ++seats[seat].wins;
        } else if (winner) {
            ++seats[seat].losses;
        } else {
            ++seats[seat].draws;
        }
    }
}

// The exact search's verdict on both seats.
void reportSearch(std::ostream& out, ExactSearch& search) {
    std::vector<int> firstLine, secondLine;
    const int asFirst = search.worst(Cells(9, 0), true, firstLine);
    const int asSecond = search.worst(Cells(9, 0), false, secondLine);
    out << "exact search against every opponent:\n"
        << "  moving first:  worst outcome " << outcomeText(asFirst);
    // A line of play is shown only as proof of a loss.
    if (asFirst < 0) out << ", e.g. " << lineText(firstLine, true);
    out << "\n  moving second: worst outcome " << outcomeText(asSecond);
    if (asSecond < 0) out << ", e.g. " << lineText(secondLine, false);
    out << "\n  unbeatable: " << (asFirst >= 0 && asSecond >= 0 ? "yes" : "no") << "\n"
        << "  positions it reaches: " << search.reached()
        << ", where its move is not minimax-optimal: " << search.suboptimal() << "\n";
}

void reportGames(std::ostream& out, FrozenPolicy& policy, unsigned int games, unsigned int seed) {
    TrainerPlayer minimax("Min-Max", kOpponentSign);
    RandomPlayer random("RandomPlayer", kOpponentSign);
    Tally vsMinimax[2], vsRandom[2];
    {
        // The block ends the redirection before the report below is written, which matters when
        // `out` is std::cout.
        console::Redirect silent(nullptr, nullptr);  // the engine prints every game
        playSeats(policy, minimax, static_cast<int>(games), vsMinimax);
        playSeats(policy, random, static_cast<int>(games), vsRandom);
    }

    out << "games, " << games << " from each seat (seed " << seed << "), wins / draws / losses:\n";
    auto row = [&](const char* name, const Tally& t) {
        out << "  " << name << t.wins << " / " << t.draws << " / " << t.losses << "\n";
    };
    row("vs minimax, moving first:  ", vsMinimax[0]);
    row("vs minimax, moving second: ", vsMinimax[1]);
    row("vs random, moving first:   ", vsRandom[0]);
    row("vs random, moving second:  ", vsRandom[1]);
}

}  // namespace

void addCommand(CLI::App& tool, options::Work& work) {
    struct Words {
        std::string file;
        std::string games;
    };
    auto words = std::make_shared<Words>();
    CLI::App* eval = options::addCommand(
        tool, "eval", "Judge the learned greedy policy: exact search and games from each seat");
    eval->add_option("FILE", words->file, "the data file")->required();
    eval->add_option("GAMES", words->games, "games from each seat against each player (1000)");
    eval->callback([eval, words, &work] {
        options::rejectExtras(*eval);
        unsigned int games = 1000;
        if (eval->count("GAMES") > 0 &&
            (!tablefile::parseNumber(words->games, games) || games == 0)) {
            options::refuse("GAMES wants a whole number from 1, not '" + words->games + "'");
        }
        // Holding `words` keeps the file name alive until the work runs.
        work = [words, games] { return runEval(words->file, games, std::cout, std::cerr); };
    });
}

int runEval(const std::string& file, unsigned int games, std::ostream& out, std::ostream& err) {
    tablefile::Table table;
    if (!tablefile::read(file, table, err)) return 1;
    unsigned int seed = 0;
    // Settled before the table is filled or anything is printed, so a bad seed leaves no partial
    // report.
    if (!chooseSeed(seed)) {
        err << "trisolo-tools: TRISOLO_SEED must be a whole number from 0 to 4294967295\n";
        return 1;
    }
    const std::size_t loaded = sharedtable::fill(table);
    // Must precede the search as well as the games: the minimax calls in judge draw random numbers
    // too, and the printed seed describes the whole run.
    seedRandom(seed);

    FrozenPolicy policy;
    ExactSearch search(policy);
    out << "table: " << file << " (" << loaded << " records)\n"
        << "policy: the Q-learning agent's greedy choice, an immediate win first; no learning, "
           "no exploration\n";
    reportSearch(out, search);
    reportGames(out, policy, games, seed);
    return 0;
}

}  // namespace eval
