/*
 * Registers the eval command and carries it out. Parsing only checks the words given and leaves a
 * closure in work; running that closure calls runEval, which reads the data file into a table,
 * wraps it in a frozen policy and has that policy judged by exact search. From there it either
 * prints the lists asked for, or prints the verdict, plays games against two opponents and adds
 * the exact shares. The seed is settled before the file is read, so a refused seed ends the run
 * with 2 whatever the file holds.
 */
#include "tools/eval/Eval.h"

#include <iostream>
#include <memory>
#include <vector>

#include "analysis/BestUnbeatable.h"
#include "analysis/Blunders.h"
#include "analysis/Exact.h"
#include "analysis/FrozenPolicy.h"
#include "base/Console.h"
#include "base/Numbers.h"
#include "base/Text.h"
#include "players/Engine.h"
#include "service/NamedPlayers.h"
#include "tools/common/TableFile.h"
#include "tools/common/ToolSeed.h"

namespace eval {

namespace {

// Kept apart from 1 and 2, which report failures, so a script can tell a beatable table from a run
// that did not finish.
constexpr int kBeatable = 3;

// Counted from the policy's side. In the arrays of two, index 0 holds the games it opened and
// index 1 those it played second.
struct Tally {
    int wins = 0, draws = 0, losses = 0;
};

// Plays until each seat has `games` games; the engine draws who opens, as in the program.
void playSeats(analysis::FrozenPolicy& policy, IPlayer& opponent, int games, Tally seats[2]) {
    Engine engine(&policy, &opponent);
    int played[2] = {0, 0};
    while (played[0] < games || played[1] < games) {
        // Cleared before each game because the seat is read from it afterwards; a value left over
        // from the last game would credit the wrong seat.
        policy.movedFirst = false;
        IPlayer* winner = engine.startGame();
        const int seat = policy.movedFirst ? 0 : 1;
        // A game for a seat that is already full is played but not counted. With games at 1000 and
        // 1000 / 998 played, another opening by the policy changes nothing and the loop goes on
        // until the second seat has its last two.
        if (played[seat] >= games) continue;
        ++played[seat];
        if (winner == &policy) {
            ++seats[seat].wins;
        } else if (winner) {
            ++seats[seat].losses;
        } else {
            // No winner means a draw.
            ++seats[seat].draws;
        }
    }
}

void reportGames(std::ostream& out, analysis::FrozenPolicy& policy, learning::Table& table,
                 unsigned int games, unsigned int seed) {
    // The minimax player's move is read from the game solved once, uniformly among its best
    // moves: the same candidates a fresh search draws among, for a lookup instead of the whole
    // tree below every move.
    const std::unique_ptr<IPlayer> minimax =
        namedplayers::make("minimax", learning::kOpponentSign, table, {});
    const std::unique_ptr<IPlayer> random =
        namedplayers::make("random", learning::kOpponentSign, table, {});
    Tally vsMinimax[2], vsRandom[2];
    {
        // Confined to this block so that it has ended before the report is written to out, which
        // is std::cout for the command.
        const console::Silence silence;
        playSeats(policy, *minimax, static_cast<int>(games), vsMinimax);
        playSeats(policy, *random, static_cast<int>(games), vsRandom);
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
        EvalRequest request;
        std::string games;
    };
    // The options write into these fields during parsing, after this function has returned, so the
    // callback shares ownership to keep them alive.
    auto words = std::make_shared<Words>();
    CLI::App* eval = options::addCommand(
        tool, "eval", "Judge the learned greedy policy: exact search and games from each seat");
    options::addFile(*eval, words->request.file, "the data file");
    eval->add_option("GAMES", words->games, "games from each seat against each player (1000)");
    eval->add_flag("--blunders", words->request.blunders,
                   "list instead the reached positions where its move loses by force although "
                   "a move that does not lose exists");
    eval->add_flag("--suboptimal", words->request.suboptimal,
                   "list instead the reached positions where its move is not minimax-optimal, "
                   "with the best moves");
    eval->add_flag("--gives-away", words->request.givesAway,
                   "list instead the reached positions where its move is not one the best "
                   "unbeatable player makes: it gives away some of the wins an unbeatable player "
                   "keeps against random play, or does not keep the minimax value");
    eval->add_flag("--exit-code", words->request.exitCode,
                   "make the verdict the exit status: 0 unbeatable, 3 beatable");
    eval->callback([eval, words, &work] {
        options::rejectExtras(*eval);
        EvalRequest request = words->request;
        // Without GAMES the default in EvalRequest stands, and the text is not parsed at all.
        if (eval->count("GAMES") > 0) {
            // With several list flags the message names the first in this order: --blunders before
            // --suboptimal before --gives-away.
            if (request.blunders || request.suboptimal || request.givesAway) {
                options::refuse(std::string(request.blunders     ? "--blunders"
                                            : request.suboptimal ? "--suboptimal"
                                                                 : "--gives-away") +
                                " plays no games: drop GAMES");
            }
            if (!numbers::parseNineDigits(words->games, request.games) || request.games == 0) {
                options::refuse("GAMES wants a whole number from 1 to " +
                                std::to_string(numbers::kMostNineDigits) + ", not '" +
                                words->games + "'");
            }
        }
        // The request is captured by copy because the work runs after this callback's local is
        // gone.
        work = [request] { return runEval(request, std::cout, std::cerr); };
    });
}

int runEval(const EvalRequest& request, std::ostream& out, std::ostream& err) {
    const bool lists = request.blunders || request.suboptimal || request.givesAway;
    unsigned int seed = 0;
    // Lists play no games, so they skip the seed and cannot be stopped by a refused one.
    if (!lists && !toolseed::start("eval", err, seed)) return 2;
    tablefile::Contents table;
    if (!tablefile::read(request.file, table, err)) return 1;
    learning::Table values;
    const std::size_t loaded = tablefile::fill(values, table);

    analysis::FrozenPolicy policy(values);
    // Needed for lists too, since the exit status below rests on it.
    const exact::Verdict verdict = exact::judgeBothSeats(policy);
    out << "table: " << text::escapeName(request.file) << " (" << loaded << " records)\n";
    if (lists) {
        // The flags do not exclude each other; several lists come out one after the other in this
        // order.
        if (request.blunders) blunders::print(out, blunders::find(policy));
        if (request.suboptimal) blunders::printSuboptimal(out, blunders::findSuboptimal(policy));
        if (request.givesAway) bestunbeatable::print(out, bestunbeatable::givingAway(policy));
    } else {
        out << "policy: the Q-learning agent's greedy choice, an immediate win first;\n"
               "        no learning, no exploration\n";
        exact::printVerdict(out, verdict);
        reportGames(out, policy, values, request.games, seed);
        exact::printRandomShares(out, policy);
        bestunbeatable::printBeside(out, policy);
    }
    // For a beatable table, --blunders --exit-code prints the list and returns 3, while --blunders
    // alone returns 0.
    return request.exitCode && !verdict.unbeatable() ? kBeatable : 0;
}

}  // namespace eval
