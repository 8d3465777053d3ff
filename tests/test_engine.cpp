/*
 * Plays whole games through Engine with players that follow a prepared list of cells, and compares
 * the printed text, the winner and the end-of-game calls with known answers. Seeding the next draw
 * settles who opens, so a game's whole course is known beforehand. The scripted moves build
 * counted positions, whose number must be back at zero once a game is over, even when an exception
 * ends it. A script needs a cell for each turn its player gets, since asking for one more throws.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Numbers.h"
#include "board/StdState.h"
#include "players/Engine.h"
#include "tests/TestSupport.h"

namespace {

using Cells = std::vector<char>;

// A position that counts how many of its kind are alive, to prove the engine frees them all.
class CountedState : public StdState {
public:
    // This constructor is the one place that counts up, while the destructor counts down for every
    // object. An implicitly copied CountedState would therefore push the count too low.
    explicit CountedState(Cells cells) : StdState(std::move(cells)) { ++alive; }
    ~CountedState() override { --alive; }
    static int alive;
};
int CountedState::alive = 0;

// Plays a fixed list of cells and records what the engine tells it.
class ScriptedPlayer : public IPlayer {
public:
    ScriptedPlayer(std::string name, char sign, Cells moves, std::vector<std::string>* log)
        : name(std::move(name)), sign(sign), moves(std::move(moves)), log(log) {}

    char getAction(IState*) override {
        // next is the number of moves already given, so throwAt = 1 fails on the second turn, and
        // the default -1 matches no turn.
        if (throwAt == static_cast<int>(next)) throw std::runtime_error("player failed");
        return moves.at(next++);
    }
    std::string toString() override { return name; }
    IState* takeAction(IState* state, char action) override {
        Cells cells = state->getBoard();
        cells[action] = sign;
        // The caller receives a raw pointer and has to delete it; the checks that alive is zero
        // depend on that.
        return new CountedState(cells);
    }
    void gameEnded(IState* state) override {
        log->push_back(name + " ended " + std::to_string(state->getBoardId()));
    }
    char getSign() override { return sign; }

    int throwAt = -1;

private:
    std::string name;
    char sign;
    Cells moves;
    std::size_t next = 0;
    // Both players of a game write to the same log, so the order of its entries shows who was told
    // first.
    std::vector<std::string>* log;
};

struct Game {
    IPlayer* winner;
    std::string output;
};

Game play(IPlayer& first, IPlayer& second, int draw) {
    seedForNextDraw(draw);
    Capture out;
    Engine engine(&first, &second);
    IPlayer* winner = engine.startGame();
    return {winner, out.text()};
}

TEST(Engine, FirstPlayerMovesFirstOnlyBelowOneHalf) {
    std::vector<std::string> log;
    // 16383 / 32767 < 0.5 <= 16384 / 32767.
    for (int draw : {0, 16383, 16384, 32767}) {
        // Each script is a full row, and the opener places its third mark on the fifth move,
        // before the other's third. The winner therefore also tells who opened.
        ScriptedPlayer a("A", 1, {0, 1, 2}, &log);
        ScriptedPlayer b("B", 2, {3, 4, 5}, &log);
        const Game g = play(a, b, draw);
        const std::string expectedTurn = draw < 16384 ? "A" : "B";
        const std::string firstLines =
            "r:" + numbers::formatNumber(static_cast<float>(draw) / 32767.0f) +
            "\n -------  Tocca a: " + expectedTurn + " -------\n";
        EXPECT_EQ(g.output.substr(0, firstLines.size()), firstLines) << "draw " << draw;
        EXPECT_EQ(g.winner, draw < 16384 ? static_cast<IPlayer*>(&a) : &b);
    }
}

TEST(Engine, PrintsEveryPositionAfterItsMoveAndNeverTheEmptyBoard) {
    std::vector<std::string> log;
    ScriptedPlayer a("A", 1, {4, 0, 8}, &log);
    ScriptedPlayer b("B", 2, {1, 2}, &log);
    const Game g = play(a, b, 0);
    const std::string expected =
        "r:0\n"
        " -------  Tocca a: A -------\n | | \n-----\n |X| \n-----\n | | \n\n"
        " -------  Tocca a: B -------\n |O| \n-----\n |X| \n-----\n | | \n\n"
        " -------  Tocca a: A -------\nX|O| \n-----\n |X| \n-----\n | | \n\n"
        " -------  Tocca a: B -------\nX|O|O\n-----\n |X| \n-----\n | | \n\n"
        " -------  Tocca a: A -------\nX|O|O\n-----\n |X| \n-----\n | |X\n\n";
    EXPECT_EQ(g.output, expected);
    EXPECT_EQ(g.winner, &a);
}

// playGame is the game after startGame's draw: the player given opens, the same lines follow
// without the draw's, and the engine itself draws nothing.
TEST(Engine, PlayGameLetsTheGivenPlayerOpenAndDrawsNothing) {
    for (const bool secondOpens : {false, true}) {
        std::vector<std::string> log;
        ScriptedPlayer a("A", 1, {0, 1, 2}, &log), b("B", 2, {3, 4, 5}, &log);
        // A script cannot be rewound, so the reference game needs its own pair of players.
        ScriptedPlayer a2("A", 1, {0, 1, 2}, &log), b2("B", 2, {3, 4, 5}, &log);
        seedRandom(4);
        const std::vector<int> untouched = nextDraws();
        // Reading the draws used them up; the same seed puts the stream back at its start, so any
        // draw made by playGame would shift the comparison below.
        seedRandom(4);
        std::string text;
        {
            Capture out;
            Engine engine(&a, &b);
            IPlayer* opener = secondOpens ? static_cast<IPlayer*>(&b) : &a;
            EXPECT_EQ(engine.playGame(opener), opener);
            text = out.text();
        }
        EXPECT_EQ(nextDraws(), untouched);
        const Game reference = play(a2, b2, secondOpens ? 32767 : 0);
        EXPECT_EQ("r:" + numbers::formatNumber(secondOpens ? 1.0f : 0.0f) + "\n" + text,
                  reference.output);
    }
}

TEST(Engine, GameEndedGoesToFirstThenSecondWhoeverMovedFirst) {
    std::vector<std::string> log;
    ScriptedPlayer a("A", 1, {3, 4}, &log);
    ScriptedPlayer b("B", 2, {0, 1, 2}, &log);
    const Game g = play(a, b, 32767);  // B opens and completes the top row
    EXPECT_EQ(g.winner, &b);
    // The final position is rebuilt by hand: B's marks on 0, 1, 2 and A's on 3, 4.
    const std::string id = std::to_string(StdState({2, 2, 2, 1, 1, 0, 0, 0, 0}).getBoardId());
    EXPECT_EQ(log, (std::vector<std::string>{"A ended " + id, "B ended " + id}));
}

TEST(Engine, WinnerIsResolvedForEitherPlayerAndDrawIsNull) {
    std::vector<std::string> log;
    {
        // The second player wins with sign 1 while the first holds sign 2: found only by the
        // first player's sign not matching.
        ScriptedPlayer a("A", 2, {3, 4}, &log);
        ScriptedPlayer b("B", 1, {0, 1, 2}, &log);
        EXPECT_EQ(play(a, b, 32767).winner, &b);
    }
    {
        ScriptedPlayer a("A", 2, {0, 1, 2}, &log);
        ScriptedPlayer b("B", 1, {3, 4}, &log);
        EXPECT_EQ(play(a, b, 0).winner, &a);
    }
    {
        // X O X / X O O / O X X: a full board with no line.
        ScriptedPlayer a("A", 1, {0, 2, 3, 7, 8}, &log);
        ScriptedPlayer b("B", 2, {1, 4, 5, 6}, &log);
        // The two games above wrote to this log as well; without clearing it, the count would be
        // six instead of two.
        log.clear();
        EXPECT_EQ(play(a, b, 0).winner, nullptr);
        EXPECT_EQ(log.size(), 2u);
    }
    EXPECT_EQ(CountedState::alive, 0);
}

TEST(Engine, TwoGamesOnOneEngineAreIndependent) {
    std::vector<std::string> log;
    // The lists hold two games in a row, because a player goes on from where the first game left
    // it: three moves a game for A, two for B.
    ScriptedPlayer a("A", 1, {0, 1, 2, 0, 1, 2}, &log);
    ScriptedPlayer b("B", 2, {3, 4, 3, 4}, &log);
    Capture out;
    Engine engine(&a, &b);
    seedForNextDraw(0);
    EXPECT_EQ(engine.startGame(), &a);
    seedForNextDraw(0);
    EXPECT_EQ(engine.startGame(), &a);
    const std::string text = out.text();
    EXPECT_EQ(text.rfind("r:", 0), 0u);
    EXPECT_NE(text.find("\nr:"), std::string::npos);
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(CountedState::alive, 0);
}

TEST(Engine, AnExceptionFromAPlayerLeavesNoPositionBehind) {
    std::vector<std::string> log;
    ScriptedPlayer a("A", 1, {0, 1, 2}, &log);
    ScriptedPlayer b("B", 2, {3, 4}, &log);
    // A plays 0, B plays 3, A plays 1, and B's second turn throws with three positions already
    // made. The engine still exists when alive is checked, so startGame itself must free them
    // while the exception passes through.
    b.throwAt = 1;
    seedForNextDraw(0);
    Capture out;
    Engine engine(&a, &b);
    EXPECT_THROW(engine.startGame(), std::runtime_error);
    EXPECT_EQ(CountedState::alive, 0);
}

// A player that answers a taken or an outside cell stops the program instead of overwriting a
// mark, whichever player opens.
TEST(Engine, AMoveOnATakenCellOrOffTheBoardIsAFault) {
    // The draw is not seeded, so both scripts lead to the same bad move whoever opens. With 4 and
    // 4 the second mover repeats the opener's cell, and the board number is 81 (1 * 3^4) or 162 (2
    // * 3^4), depending on the opener's sign. In the other cases the first moves, 0 and 1, are
    // legal and the opener's second move is off the board.
    const struct {
        Cells first, second;
        const char* pattern;
    } cases[] = {
        {{4, 4}, {4, 4}, "move 4 board (81|162)"},
        {{0, 9}, {1, 9}, "move 9"},
        {{0, -1}, {1, -1}, "move -1"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> log;
        ScriptedPlayer a("A", 1, c.first, &log);
        ScriptedPlayer b("B", 2, c.second, &log);
        // The death test runs the game in a child process, so the test itself carries on to the
        // next case; the pattern is matched against what the child wrote to stderr.
        EXPECT_DEATH(Engine(&a, &b).startGame(), c.pattern);
    }
}

}  // namespace
