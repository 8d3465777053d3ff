#include "tools/eval/Eval.h"

#include <iostream>
#include <memory>
#include <sstream>

#include "analysis/Blunders.h"
#include "analysis/Exact.h"
#include "analysis/FrozenPolicy.h"
#include "base/Console.h"
#include "base/Numbers.h"
#include "board/Common.h"
#include "board/StdState.h"
#include "learning/AiPlayer.h"
#include "players/Engine.h"
#include "players/PlayerNames.h"
#include "players/RandomPlayer.h"
#include "players/TrainerPlayer.h"
#include "tools/common/Numbers.h"
#include "tools/common/Seed.h"
#include "tools/common/SharedTable.h"
#include "tools/common/TableFile.h"

namespace eval {

namespace {

using Cells = std::vector<char>;
using exact::outcomeText;

std::string lineText(const std::vector<int>& line, bool policyFirst) {
    std::ostringstream text;
    bool policy = policyFirst;
    for (std::size_t i = 0; i < line.size(); ++i) {
        text << (i ? " " : "") << board::signLetter(policy ? kPolicySign : kOpponentSign)
             << line[i];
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
void reportSearch(std::ostream& out, exact::Search& search) {
    std::vector<int> firstLine, secondLine;
    const int asFirst = search.worst(board::emptyBoard(), true, firstLine);
    const int asSecond = search.worst(board::emptyBoard(), false, secondLine);
    out << "exact search against every opponent:\n"
        << "  moving first:  worst outcome " << outcomeText(asFirst);
    if (asFirst < 0) out << ", e.g. " << lineText(firstLine, true);
    out << "\n  moving second: worst outcome " << outcomeText(asSecond);
    if (asSecond < 0) out << ", e.g. " << lineText(secondLine, false);
    out << "\n  unbeatable: " << (asFirst >= 0 && asSecond >= 0 ? "yes" : "no") << "\n"
        << "  positions it reaches: " << search.reached().size()
        << ", where its move is not minimax-optimal: " << search.suboptimal() << "\n";
}

void reportGames(std::ostream& out, FrozenPolicy& policy, unsigned int games, unsigned int seed) {
    TrainerPlayer minimax(names::kMinimaxInGames, kOpponentSign);
    RandomPlayer random(names::kRandom, kOpponentSign);
    Tally vsMinimax[2], vsRandom[2];
    {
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
        bool blunders = false;
    };
    auto words = std::make_shared<Words>();
    CLI::App* eval = options::addCommand(
        tool, "eval", "Judge the learned greedy policy: exact search and games from each seat");
    options::addFile(*eval, words->file, "the data file");
    eval->add_option("GAMES", words->games, "games from each seat against each player (1000)");
    eval->add_flag("--blunders", words->blunders,
                   "list instead the reached positions where its move loses by force although "
                   "a move that does not lose exists");
    eval->callback([eval, words, &work] {
        options::rejectExtras(*eval);
        unsigned int games = 1000;
        if (eval->count("GAMES") > 0 &&
            (!toolnumbers::parseNineDigits(words->games, games) || games == 0)) {
            options::refuse("GAMES wants a whole number from 1, not '" + words->games + "'");
        }
        if (words->blunders) {
            if (eval->count("GAMES") > 0) options::refuse("--blunders plays no games: drop GAMES");
            work = [words] { return runBlunders(words->file, std::cout, std::cerr); };
            return;
        }
        work = [words, games] { return runEval(words->file, games, std::cout, std::cerr); };
    });
}

int runEval(const std::string& file, unsigned int games, std::ostream& out, std::ostream& err) {
    unsigned int seed = 0;
    if (!toolseed::start("eval", err, seed)) return 2;
    tablefile::Table table;
    if (!tablefile::read(file, table, err)) return 1;
    const std::size_t loaded = sharedtable::fill(table);

    FrozenPolicy policy;
    exact::Search search(policy, exact::Judge::Searched);
    out << "table: " << file << " (" << loaded << " records)\n"
        << "policy: the Q-learning agent's greedy choice, an immediate win first; no learning, "
           "no exploration\n";
    reportSearch(out, search);
    reportGames(out, policy, games, seed);
    exact::printRandomShares(out, policy);
    return 0;
}

int runBlunders(const std::string& file, std::ostream& out, std::ostream& err) {
    tablefile::Table table;
    if (!tablefile::read(file, table, err)) return 1;
    const std::size_t loaded = sharedtable::fill(table);
    FrozenPolicy policy;
    out << "table: " << file << " (" << loaded << " records)\n";
    blunders::print(out, blunders::find(policy));
    return 0;
}

}  // namespace eval
