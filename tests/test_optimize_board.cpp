/*
 * Checks that a reducer brings the boards of a game into one fixed orientation through a recorded
 * series of flips, and that the same series leads back to the real board. optimizeUp has to see
 * the boards in order of play: the first single mark and the board after it settle the series, and
 * later boards just have it applied. That history is why each case builds its own reducer. The
 * helpers build boards, name recorded flips, collect mirror images and play out complete games, so
 * the expectations rest on geometry and counting, not on the reducer's own answers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "board/OptimizeBoard.h"
#include "board/StdState.h"

namespace {

using Cells = std::vector<char>;

static_assert(!std::is_copy_constructible_v<OptimizeBoard> &&
                  !std::is_copy_assignable_v<OptimizeBoard>,
              "a reducer owns raw pointers to its flips");

// The match is on the exact dynamic type, so a class derived from one of the four flips would come
// out as "unknown" and fail the comparison with the expected names.
std::string flipName(const IBoardOperation* flip) {
    if (typeid(*flip) == typeid(FlipNE_SWOp)) return "NE_SW";
    if (typeid(*flip) == typeid(FlipNW_SEOp)) return "NW_SE";
    if (typeid(*flip) == typeid(FlipVerticalOp)) return "Vertical";
    if (typeid(*flip) == typeid(FlipHorizontalOp)) return "Horizontal";
    return "unknown";
}

// The order of getOperations is kept, and the tests compare it as a sequence: the same flips
// recorded in another order count as a failure.
std::vector<std::string> flipNames(const OptimizeBoard& reducer) {
    std::vector<std::string> names;
    for (const IBoardOperation* flip : reducer.getOperations()) names.push_back(flipName(flip));
    return names;
}

// Cells are numbered row by row from 0 to 8 and the index is not checked. {{8, 1}, {3, 2}} gives 0
// 0 0 2 0 0 0 0 1; a cell listed twice keeps its last sign.
Cells withMarks(std::initializer_list<std::pair<int, char>> marks) {
    Cells cells(9, 0);
    for (const auto& [cell, sign] : marks) cells[cell] = sign;
    return cells;
}

// The centre, cell 4, answers false just as the edges do, so callers that care about it test for 4
// first.
bool isCorner(int cell) { return cell == 0 || cell == 2 || cell == 6 || cell == 8; }

// Every board reachable from `cells` by the four flips: the eight images under the board's
// symmetries (fewer when the board is symmetric itself).
std::set<Cells> mirrorImages(const Cells& cells) {
    FlipNE_SWOp neSw;
    FlipNW_SEOp nwSe;
    FlipVerticalOp vertical;
    FlipHorizontalOp horizontal;
    IBoardOperation* flips[] = {&neSw, &nwSe, &vertical, &horizontal};
    std::set<Cells> seen{cells};
    std::vector<Cells> pending{cells};
    while (!pending.empty()) {
        // Taken by value, since pop_back would leave a reference to the last element dangling.
        Cells current = pending.back();
        pending.pop_back();
        for (IBoardOperation* flip : flips) {
            Cells next = current;
            flip->op(next);
            // A board is queued only when it is new to the set. Flips lead back to boards already
            // met, so without this test the loop would never end.
            if (seen.insert(next).second) pending.push_back(next);
        }
    }
    return seen;
}

// What a test can see of a reducer's state, to show that a call left it alone.
struct Snapshot {
    bool firstMoveDone;
    bool secondMoveDone;
    char firstSign;
    // Compared by address, not by kind of flip. Equality therefore means the same flip objects in
    // the same order, which suits two snapshots of one reducer; two reducers compare equal here
    // only while both lists are empty.
    std::vector<const IBoardOperation*> operations;
    bool operator==(const Snapshot& o) const {
        return firstMoveDone == o.firstMoveDone && secondMoveDone == o.secondMoveDone &&
               firstSign == o.firstSign && operations == o.operations;
    }
};

Snapshot snapshot(const OptimizeBoard& r) {
    return {r.isFirstMoveDone(), r.isSecondMoveDone(), r.getFirstSign(), r.getOperations()};
}

TEST(Flip, EachFlipIsTheMirrorOnItsAxisAndItsOwnInverse) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<IBoardOperation>()> make;
        // Where the cell at (row, column) goes, worked out from the geometry of the axis.
        std::function<int(int, int)> image;
        // The cells the flip leaves in place.
        std::set<int> axis;
    };
    // Cell 5, at row 1 and column 2, shows the four formulas apart: NE_SW sends it to 0 * 3 + 1 =
    // 1, NW_SE to 2 * 3 + 1 = 7, Vertical to 1 * 3 + 0 = 3, and Horizontal keeps it on 5.
    const Case cases[] = {
        {"NE_SW",
         [] { return std::make_unique<FlipNE_SWOp>(); },
         [](int r, int c) { return (2 - c) * 3 + (2 - r); },
         {2, 4, 6}},
        {"NW_SE",
         [] { return std::make_unique<FlipNW_SEOp>(); },
         [](int r, int c) { return c * 3 + r; },
         {0, 4, 8}},
        {"Vertical",
         [] { return std::make_unique<FlipVerticalOp>(); },
         [](int r, int c) { return r * 3 + (2 - c); },
         {1, 4, 7}},
        {"Horizontal",
         [] { return std::make_unique<FlipHorizontalOp>(); },
         [](int r, int c) { return (2 - r) * 3 + c; },
         {3, 4, 5}},
    };
    // Distinct values show where every cell went, not only the marked ones.
    const Cells start = {10, 11, 12, 13, 14, 15, 16, 17, 18};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<IBoardOperation> flip = c.make();
        Cells once = start;
        flip->op(once);
        std::set<int> fixed;
        for (int i = 0; i < 9; ++i) {
            const int to = c.image(i / 3, i % 3);
            EXPECT_EQ(once[to], start[i]) << "cell " << i;
            if (to == i) fixed.insert(i);
        }
        // `fixed` is computed from the formula alone, so this checks the table's geometry against
        // its axis; the loop above ties that formula to what the flip really does.
        EXPECT_EQ(fixed, c.axis);
        Cells twice = once;
        flip->op(twice);
        EXPECT_EQ(twice, start);
    }
}

TEST(OptimizeBoard, FirstMarkGoesToCornerZeroEdgeOneOrCentre) {
    struct Case {
        int cell;
        std::vector<std::string> flips;
        int endsOn;
    };
    // The flips are listed in the order they are applied. Mark 8 goes to 2 by Horizontal, to 0 by
    // Vertical, and stays on 0 under NW_SE, which is recorded for a corner even though it does not
    // move the mark. Mark 5 goes to 3 by Vertical and to 1 by NW_SE.
    const Case cases[] = {
        {0, {"NW_SE"}, 0},
        {1, {}, 1},
        {2, {"Vertical", "NW_SE"}, 0},
        {3, {"NW_SE"}, 1},
        {4, {}, 4},
        {5, {"Vertical", "NW_SE"}, 1},
        {6, {"Horizontal", "NW_SE"}, 0},
        {7, {"Horizontal"}, 1},
        {8, {"Horizontal", "Vertical", "NW_SE"}, 0},
    };
    for (const Case& c : cases) {
        for (char sign : {char{1}, char{2}}) {
            SCOPED_TRACE("mark " + std::to_string(sign) + " on cell " + std::to_string(c.cell));
            OptimizeBoard reducer;
            const Cells board = withMarks({{c.cell, sign}});
            const Cells up = reducer.optimizeUp(board);
            EXPECT_EQ(up, withMarks({{c.endsOn, sign}}));
            EXPECT_EQ(flipNames(reducer), c.flips);
            EXPECT_EQ(reducer.getFirstSign(), sign);
            EXPECT_TRUE(reducer.isFirstMoveDone());
            EXPECT_FALSE(reducer.isSecondMoveDone());
            // The way back has to undo the last flip first. For a mark on 5, now on 1, NW_SE gives
            // 3 and Vertical gives 5; in recording order Vertical would leave it on 1 and NW_SE
            // would end on 3.
            EXPECT_EQ(reducer.optimizeDown(up), board);
        }
    }
}

TEST(OptimizeBoard, EmptyBoardIsReturnedUnchangedAndChangesNothingAtAnyTime) {
    const Cells empty(9, 0);
    // Three moves of one game, each followed by an empty board.
    const Cells moves[] = {withMarks({{8, 1}}), withMarks({{8, 1}, {3, 2}}),
                           withMarks({{8, 1}, {3, 2}, {4, 1}})};
    OptimizeBoard reducer;
    // Taken before any move, so the first check covers a reducer that has no orientation yet.
    Snapshot before = snapshot(reducer);
    EXPECT_EQ(reducer.optimizeUp(empty), empty);
    EXPECT_EQ(snapshot(reducer), before);
    for (const Cells& board : moves) {
        reducer.optimizeUp(board);
        // Renewed after each move, because the move itself may change the state; just the empty
        // board that follows must not.
        before = snapshot(reducer);
        EXPECT_EQ(reducer.optimizeUp(empty), empty);
        EXPECT_EQ(snapshot(reducer), before);
    }
    // The empty boards did not count as moves: both opening steps still ran (3 reads as 7
    // after the first three flips, hence the fourth).
    EXPECT_EQ(flipNames(reducer),
              (std::vector<std::string>{"Horizontal", "Vertical", "NW_SE", "NW_SE"}));
}

TEST(OptimizeBoard, SecondMoveIsChosenOnTheBoardAsTheFirstMoveLeftIt) {
    // Both boards are given in real orientation. `flips` is the whole recorded series.
    struct Case {
        const char* name;
        Cells first;
        Cells second;
        std::vector<std::string> flips;
        Cells up;
    };
    // For "edge 3, then 0", NW_SE takes 3 to 1 and leaves 0 in place. The second mark then lies in
    // the left column, so Vertical is added: it moves 0 to 2 and keeps the first mark on 1.
    const Case cases[] = {
        {"centre, then edge 5",
         withMarks({{4, 1}}),
         withMarks({{4, 1}, {5, 2}}),
         {"NE_SW"},
         withMarks({{4, 1}, {1, 2}})},
        {"centre, then edge 1: already canonical",
         withMarks({{4, 1}}),
         withMarks({{4, 1}, {1, 2}}),
         {},
         withMarks({{4, 1}, {1, 2}})},
        {"centre, then corner 2: already canonical",
         withMarks({{4, 2}}),
         withMarks({{4, 2}, {2, 1}}),
         {},
         withMarks({{4, 2}, {2, 1}})},
        // 7 reads as 3 once the first three flips are applied: a fourth flip is needed.
        {"corner 8, then 7",
         withMarks({{8, 1}}),
         withMarks({{8, 1}, {7, 2}}),
         {"Horizontal", "Vertical", "NW_SE", "NW_SE"},
         withMarks({{0, 1}, {1, 2}})},
        // 5 reads as 1, above the diagonal: no further flip, but the series still applies.
        {"corner 8, then 5",
         withMarks({{8, 1}}),
         withMarks({{8, 1}, {5, 2}}),
         {"Horizontal", "Vertical", "NW_SE"},
         withMarks({{0, 1}, {1, 2}})},
        {"corner 0, then 3",
         withMarks({{0, 1}}),
         withMarks({{0, 1}, {3, 2}}),
         {"NW_SE"},
         withMarks({{0, 1}, {1, 2}})},
        {"edge 3, then 0",
         withMarks({{3, 1}}),
         withMarks({{3, 1}, {0, 2}}),
         {"NW_SE", "Vertical"},
         withMarks({{1, 1}, {2, 2}})},
        {"edge 7, then 6",
         withMarks({{7, 2}}),
         withMarks({{7, 2}, {6, 1}}),
         {"Horizontal", "Vertical"},
         withMarks({{1, 2}, {2, 1}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptimizeBoard reducer;
        // The result is not needed, but the call is: it records the first mark's flips, and
        // without it the second board would be taken for an opening not seen from its start.
        reducer.optimizeUp(c.first);
        const Cells up = reducer.optimizeUp(c.second);
        EXPECT_EQ(up, c.up);
        EXPECT_EQ(flipNames(reducer), c.flips);
        EXPECT_TRUE(reducer.isSecondMoveDone());
        EXPECT_EQ(reducer.optimizeDown(up), c.second);
    }
}

TEST(OptimizeBoard, EveryTwoMoveOpeningMapsToOneRepresentativeOfItsMirrorClass) {
    for (char firstSign : {char{1}, char{2}}) {
        // 3 minus a sign is the other sign: 1 becomes 2 and 2 becomes 1.
        const char secondSign = static_cast<char>(3 - firstSign);
        std::map<Cells, std::set<Cells>> representatives;  // mirror class -> boards it became
        int openings = 0;
        for (int first = 0; first < 9; ++first) {
            for (int second = 0; second < 9; ++second) {
                if (second == first) continue;
                ++openings;
                SCOPED_TRACE("sign " + std::to_string(firstSign) + " on " + std::to_string(first) +
                             ", then " + std::to_string(second));
                OptimizeBoard reducer;
                const Cells one = withMarks({{first, firstSign}});
                const Cells two = withMarks({{first, firstSign}, {second, secondSign}});
                const Cells upOne = reducer.optimizeUp(one);
                // Going down between the two moves also shows that the first move's flips alone
                // can be undone, before the second move may add to them.
                ASSERT_EQ(reducer.optimizeDown(upOne), one);
                const Cells up = reducer.optimizeUp(two);
                EXPECT_EQ(reducer.optimizeDown(up), two);
                // Corner 8 takes three flips for its first mark, and a second mark on 7 adds the
                // fourth.
                EXPECT_LE(reducer.getOperations().size(), 4u);

                // The first mark stays where the first move put it.
                const int firstEnd = first == 4 ? 4 : (isCorner(first) ? 0 : 1);
                // Fatal, unlike the check after it: if the first mark is not where expected, the
                // checks on the second mark below would mean nothing.
                ASSERT_EQ(upOne[firstEnd], firstSign);
                EXPECT_EQ(up[firstEnd], firstSign);
                int secondEnd = -1;
                for (int i = 0; i < 9; ++i) {
                    if (up[i] == secondSign) secondEnd = i;
                }
                ASSERT_NE(secondEnd, -1);
                if (firstEnd == 4) {
                    // A corner must end on 2 and an edge on 1, so with the centre taken the eight
                    // replies shrink to two boards.
                    EXPECT_EQ(secondEnd, isCorner(second) ? 2 : 1);
                } else if (firstEnd == 0) {
                    // On or above the diagonal 0-4-8.
                    EXPECT_TRUE(std::set<int>({1, 2, 4, 5, 8}).count(secondEnd)) << secondEnd;
                } else {
                    EXPECT_NE(secondEnd % 3, 0) << secondEnd;  // outside the left column
                }

                const std::set<Cells> images = mirrorImages(two);
                EXPECT_TRUE(images.count(up)) << "the result is no mirror image of the board";
                // The set is ordered, so its smallest board is the same whichever member of the
                // class the search started from, and it can serve as the key for the class.
                representatives[*images.begin()].insert(up);
            }
        }
        // Nine first cells times eight remaining second cells.
        EXPECT_EQ(openings, 72);
        // Two classes with the centre first, five with a corner first, five with an edge.
        EXPECT_EQ(representatives.size(), 12u);
        // Being a mirror image of its input is not enough for a result: all openings of one class
        // must also agree on the same image, or one position would appear under several boards.
        for (const auto& [mirrorClass, ups] : representatives) {
            EXPECT_EQ(ups.size(), 1u) << "mirror images reduced to different boards";
        }
    }
}

TEST(OptimizeBoard, RepeatedSingleMarkKeepsTheFirstMoveOrientation) {
    // A single mark shown again is the second-move step with nothing to place: it records no
    // flip and returns what the first-move step returned; from then on the series is fixed.
    OptimizeBoard reducer;
    const Cells board = withMarks({{6, 2}});
    const Cells up = reducer.optimizeUp(board);
    EXPECT_EQ(reducer.optimizeUp(board), up);
    // The step counts as done though no second mark was ever shown.
    EXPECT_TRUE(reducer.isSecondMoveDone());
    EXPECT_EQ(flipNames(reducer), (std::vector<std::string>{"Horizontal", "NW_SE"}));
    // The recorded series still applies to the new mark: Horizontal keeps 3 in place and NW_SE
    // takes it to 1, while the mark on 6 goes to 0.
    const Cells later = withMarks({{6, 2}, {3, 1}});
    EXPECT_EQ(reducer.optimizeUp(later), withMarks({{0, 2}, {1, 1}}));
    EXPECT_EQ(flipNames(reducer), (std::vector<std::string>{"Horizontal", "NW_SE"}));
}

TEST(OptimizeBoard, OpeningNotSeenFromItsFirstMoveIsLeftAsItIs) {
    // Without a first-move step there is no first mark to orient by.
    struct Case {
        const char* name;
        Cells board;
    };
    const Case cases[] = {
        {"two marks", withMarks({{8, 1}, {3, 2}})},
        {"two marks, cell 0 empty and 3, 6, 7 marked", withMarks({{6, 1}, {7, 2}})},
        {"three marks", withMarks({{8, 1}, {3, 2}, {5, 1}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptimizeBoard reducer;
        EXPECT_EQ(reducer.optimizeUp(c.board), c.board);
        EXPECT_TRUE(reducer.getOperations().empty());
        // A first sign of 0 means that no first move was recorded.
        EXPECT_EQ(reducer.getFirstSign(), 0);
    }
}

TEST(OptimizeBoard, FreshReducerGivesEveryBoardBackDownUnchanged) {
    const Cells boards[] = {Cells(9, 0), withMarks({{8, 1}}), withMarks({{0, 2}, {5, 1}}),
                            Cells{1, 2, 1, 1, 2, 2, 2, 1, 1}};
    for (const Cells& board : boards) {
        OptimizeBoard reducer;
        EXPECT_EQ(reducer.optimizeDown(board), board);
        // Going down must not count as a move: the reducer still looks like one just built.
        EXPECT_EQ(snapshot(reducer), snapshot(OptimizeBoard()));
    }
}

// Calls `visit` with the cells taken by every complete game, in order: up to a line or a full
// board.
void forEachGame(Cells& board, std::vector<int>& moves, char toMove,
                 const std::function<void(const std::vector<int>&)>& visit) {
    // Plays each free cell in turn, depth first. Callers start with an empty board and an empty
    // move list; otherwise the size test for a full board would not hold.
    for (int cell = 0; cell < 9; ++cell) {
        if (board[cell] != 0) continue;
        board[cell] = toMove;
        moves.push_back(cell);
        // Just the mover is tested, since a new mark can complete a line for no other sign. The
        // size test ends drawn games.
        if (board::signWins(board, toMove) || moves.size() == 9) {
            visit(moves);
        } else {
            forEachGame(board, moves, static_cast<char>(3 - toMove), visit);
        }
        // Both buffers are shared by the whole recursion, so the move is taken back before the
        // next cell is tried. `visit` gets the live list and would have to copy it to keep it.
        moves.pop_back();
        board[cell] = 0;
    }
}

TEST(OptimizeBoard, EveryGameRoundTripsAtEveryMoveAndStaysAGame) {
    for (char firstSign : {char{1}, char{2}}) {
        SCOPED_TRACE("first sign " + std::to_string(firstSign));
        long games = 0;
        long failures = 0;
        Cells scratch(9, 0);
        std::vector<int> moves;
        forEachGame(scratch, moves, firstSign, [&](const std::vector<int>& game) {
            ++games;
            // One reducer follows the whole game, as its series depends on the moves already
            // shown.
            OptimizeBoard reducer;
            Cells board(9, 0);
            Cells previousUp = board;
            char sign = firstSign;
            for (std::size_t k = 0; k < game.size(); ++k) {
                board[game[k]] = sign;
                const Cells up = reducer.optimizeUp(board);
                bool ok = reducer.optimizeDown(up) == board;
                // After the opening the series is fixed, so the reduced positions form a game
                // themselves: each differs from the last by one new mark of the mover.
                if (k >= 2) {
                    // Counts every cell that differs, while the inner test demands that a changed
                    // cell was empty and now holds the mover's sign. An earlier mark that shifted
                    // would fail both.
                    int changed = 0;
                    for (int i = 0; i < 9; ++i) {
                        if (up[i] != previousUp[i]) {
                            ++changed;
                            ok = ok && previousUp[i] == 0 && up[i] == sign;
                        }
                    }
                    ok = ok && changed == 1;
                }
                ok = ok && reducer.getOperations().size() <= 4;
                // `failures` counts failing moves, not games, and goes up for each one, but only
                // the first five are reported so that a broken reducer does not flood the output.
                if (!ok && ++failures <= 5) {
                    ADD_FAILURE() << "game " << games << " fails at move " << k + 1;
                }
                previousUp = up;
                sign = static_cast<char>(3 - sign);
            }
        });
        // The known number of complete games when play stops at a line or a full board. It guards
        // the check below, which would also pass if no game had been visited.
        EXPECT_EQ(games, 255168);
        EXPECT_EQ(failures, 0);
    }
}

}  // namespace
