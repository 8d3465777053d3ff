#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "board/Common.h"
#include "board/StdState.h"
#include "players/Engine.h"
#include "players/TrainerPlayer.h"
#include "tests/TestSupport.h"

namespace {

using Cells = std::vector<char>;

// The search written the plain way: a StdState per node, a score list per node, one draw per
// non-terminal node. The fast search must agree with it in result and in draws.
struct Reference {
    long long visited = 0;
    long long draws = 0;

    std::pair<int, char> search(StdState* state, bool maximizing, char own, char other) {
        ++visited;
        if (state->isTerminal()) {
            const int w = state->getWinner();
            return {w == 0 ? 0 : (w == own ? 1 : -1), -1};
        }
        const Cells actions = state->getActionsAvailable();
        std::vector<int> scores;
        int best = maximizing ? -10 : 10;
        for (char a : actions) {
            Cells cells = state->getBoard();
            cells[a] = maximizing ? own : other;
            std::unique_ptr<StdState> child(new StdState(cells));
            const int score = search(child.get(), !maximizing, own, other).first;
            scores.push_back(score);
            if (maximizing ? score > best : score < best) best = score;
        }
        Cells candidates;
        for (std::size_t k = 0; k < actions.size(); ++k) {
            if (scores[k] == best) candidates.push_back(actions[k]);
        }
        ++draws;
        return {best, candidates[rndi(static_cast<int>(candidates.size()) - 1)]};
    }
};

// The next few raw draws, to compare where two computations left the generator.
TEST(TrainerPlayer, EmptyBoardSearchDrawsOncePerNonTerminalPosition) {
    Reference ref;
    StdState empty(Cells(9, 0));
    seedRandom(11);
    ref.search(&empty, true, 1, 2);
    EXPECT_EQ(ref.visited, 549946);
    EXPECT_EQ(ref.draws, 294778);

    seedRandom(11);
    for (int i = 0; i < 294778; ++i) rand15();
    const std::vector<int> after = nextDraws();

    TrainerPlayer trainer("Min-Max", 1);
    seedRandom(11);
    trainer.getAction(&empty);
    EXPECT_EQ(nextDraws(), after);
}

TEST(TrainerPlayer, EmptyBoardChoiceIsTheLastDrawOverAllNineCells) {
    // The top node draws last, after every position below it; all nine cells draw.
    TrainerPlayer trainer("Min-Max", 2);
    StdState empty(Cells(9, 0));
    std::set<int> chosen;
    for (unsigned int seed = 0; seed < 40; ++seed) {
        seedRandom(seed);
        for (int i = 0; i < 294777; ++i) rand15();
        const int expected = rndi(8);
        seedRandom(seed);
        const int move = trainer.getAction(&empty);
        EXPECT_EQ(move, expected) << "seed " << seed;
        chosen.insert(move);
    }
    EXPECT_EQ(chosen.size(), 9u);
}

TEST(TrainerPlayer, AgreesWithThePlainSearchInResultAndDraws) {
    // Every position after one or two moves, and a few later ones, for both signs and both
    // sides to move.
    std::vector<Cells> boards;
    for (int a = 0; a < 9; ++a) {
        Cells one(9, 0);
        one[a] = 1;
        boards.push_back(one);
        for (int b = 0; b < 9; ++b) {
            if (b == a) continue;
            Cells two = one;
            two[b] = 2;
            boards.push_back(two);
        }
    }
    boards.push_back({1, 2, 0, 0, 1, 0, 0, 0, 0});
    boards.push_back({1, 2, 1, 2, 1, 0, 2, 0, 0});
    boards.push_back({2, 2, 1, 1, 1, 2, 2, 1, 0});  // one cell left
    boards.push_back({1, 1, 1, 2, 2, 0, 0, 0, 0});  // already over

    unsigned int seed = 100;
    for (const Cells& cells : boards) {
        for (bool maximizing : {true, false}) {
            for (char own : {char{1}, char{2}}) {
                const char other = own == 1 ? 2 : 1;
                StdState a(cells), b(cells);
                Reference ref;
                seedRandom(seed);
                const auto expected = ref.search(&a, maximizing, own, other);
                const std::vector<int> expectedAfter = nextDraws();
                seedRandom(seed);
                const auto got = TrainerPlayer::funMax_min(&b, maximizing, own, other);
                EXPECT_EQ(got, expected) << "board id " << a.getBoardId();
                EXPECT_EQ(nextDraws(), expectedAfter) << "board id " << a.getBoardId();
                EXPECT_EQ(b.getBoard(), cells);
                ++seed;
            }
        }
    }
}

// Ties are broken at random: every seed scores the position alike and picks one of the moves
// that keep the score, and the seeds between them pick every one.
TEST(TrainerPlayer, EverySeedPicksOneOfTheBestMovesAndTheSeedsPickThemAll) {
    struct Case {
        const char* what;
        Cells cells;
        char own;            // the searcher's sign, to move
        int score;           // for the searcher
        std::set<int> best;  // the moves that keep the score
    };
    const Case cases[] = {
        // X holds 0 and 1 and threatens 2; O, at the centre, has one saving move.
        {"forced block", {1, 1, 0, 0, 2, 0, 0, 0, 0}, 2, 0, {2}},
        // X to move: 2 wins at once, 3 and 6 each open two lines: a quick win and slow ones
        // score alike.
        {"quick and slow wins", {1, 1, 0, 0, 2, 0, 0, 2, 0}, 1, 1, {2, 3, 6}},
        // O faces two open lines of X (cells 2 and 6): every move loses, and is still legal.
        {"lost position", {1, 1, 0, 1, 2, 0, 0, 0, 2}, 2, -1, {2, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StdState position(c.cells);
        const char other = c.own == 1 ? 2 : 1;
        TrainerPlayer trainer("Min-Max", c.own);
        std::set<int> chosen;
        for (unsigned int seed = 0; seed < 200; ++seed) {
            seedRandom(seed);
            const auto result = TrainerPlayer::funMax_min(&position, true, c.own, other);
            EXPECT_EQ(result.first, c.score) << "seed " << seed;
            seedRandom(seed);
            EXPECT_EQ(trainer.getAction(&position), result.second) << "seed " << seed;
            chosen.insert(result.second);
        }
        EXPECT_EQ(chosen, c.best);
    }
}

TEST(TrainerPlayer, TerminalPositionScoresWithoutAMove) {
    StdState won({2, 2, 2, 1, 1, 0, 0, 0, 0});
    StdState draw({1, 2, 1, 1, 2, 2, 2, 1, 1});
    seedRandom(3);
    const std::vector<int> untouched = nextDraws();
    seedRandom(3);
    EXPECT_EQ(TrainerPlayer::funMax_min(&won, true, 2, 1), std::make_pair(1, char(-1)));
    EXPECT_EQ(TrainerPlayer::funMax_min(&won, false, 1, 2), std::make_pair(-1, char(-1)));
    EXPECT_EQ(TrainerPlayer::funMax_min(&draw, true, 1, 2), std::make_pair(0, char(-1)));
    EXPECT_EQ(nextDraws(), untouched);
}

TEST(TrainerPlayer, TwoMinimaxPlayersAlwaysDraw) {
    TrainerPlayer x("Min-Max X", 1);
    TrainerPlayer o("Min-Max O", 2);
    Engine engine(&x, &o);
    Capture out;
    for (unsigned int seed = 0; seed < 12; ++seed) {
        seedRandom(seed);
        EXPECT_EQ(engine.startGame(), nullptr) << "seed " << seed;
    }
}

}  // namespace
