// The page's store of games against a clock of the test's own: an idle game expires and a used
// one does not, and a full store makes room with the finished game used least recently, never
// with an unfinished one.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "tools/serve/Games.h"

namespace {

using serve::Game;
using serve::GameStore;
using std::chrono::minutes;

std::shared_ptr<Game> newGame() {
    // The person opens against the random player: nothing is played before the first move.
    static learning::Table table;
    return std::make_shared<Game>("random", table, namedplayers::Learning{}, /*personFirst=*/true);
}

void finish(Game& game) {
    for (int cell = 0; !game.over(); ++cell) game.personMoves(cell % 9);
}

TEST(GameStore, AGameIdleForTheIdleTimeExpiresAndAUsedOneStays) {
    GameStore store(minutes(30), 10);
    const auto start = GameStore::Clock::now();
    std::string idle, used;
    ASSERT_EQ(store.add(newGame(), idle, start), GameStore::Added::Kept);
    ASSERT_EQ(store.add(newGame(), used, start), GameStore::Added::Kept);
    EXPECT_EQ(idle.size(), 32u);
    EXPECT_NE(idle, used);
    EXPECT_NE(store.find(used, start + minutes(20)), nullptr);
    EXPECT_NE(store.find(idle, start + minutes(30)), nullptr);  // exactly the idle time: kept
    store.expire(start + minutes(61));
    EXPECT_EQ(store.size(), 0u);

    ASSERT_EQ(store.add(newGame(), idle, start), GameStore::Added::Kept);
    ASSERT_EQ(store.add(newGame(), used, start), GameStore::Added::Kept);
    EXPECT_NE(store.find(used, start + minutes(20)), nullptr);
    store.expire(start + minutes(31));
    EXPECT_EQ(store.size(), 1u);
    EXPECT_EQ(store.find(idle, start + minutes(31)), nullptr);
    EXPECT_NE(store.find(used, start + minutes(45)), nullptr);
    // A lookup of a game past its time drops it, even before an expiry runs.
    EXPECT_EQ(store.find(used, start + minutes(76)), nullptr);
    EXPECT_EQ(store.size(), 0u);
}

TEST(GameStore, WhenFullTheFinishedGameUsedLeastRecentlyMakesRoom) {
    GameStore store(minutes(30), 3);
    const auto start = GameStore::Clock::now();
    std::string ids[3];
    std::shared_ptr<Game> games[3];
    for (int k = 0; k < 3; ++k) {
        games[k] = newGame();
        ASSERT_EQ(store.add(games[k], ids[k], start), GameStore::Added::Kept);
    }
    std::string spare;
    EXPECT_EQ(store.add(newGame(), spare, start), GameStore::Added::Full);
    // Games 0 and 1 end; 0 is then used again, so 1 is the finished one used least recently.
    for (int k : {0, 1}) {
        finish(*games[k]);
        store.ended(ids[k]);
    }
    ASSERT_NE(store.find(ids[0], start + minutes(1)), nullptr);
    EXPECT_EQ(store.add(newGame(), spare, start + minutes(2)), GameStore::Added::Kept);
    EXPECT_EQ(store.find(ids[1], start + minutes(2)), nullptr);
    EXPECT_NE(store.find(ids[0], start + minutes(2)), nullptr);
    EXPECT_EQ(store.add(newGame(), spare, start + minutes(3)), GameStore::Added::Kept);
    EXPECT_EQ(store.find(ids[0], start + minutes(3)), nullptr);
    // Only unfinished games are left: none makes room.
    EXPECT_EQ(store.add(newGame(), spare, start + minutes(4)), GameStore::Added::Full);
    EXPECT_NE(store.find(ids[2], start + minutes(4)), nullptr);
    EXPECT_EQ(store.size(), 3u);
}

}  // namespace
