#pragma once
// Fixture and helpers for the tests of the learning players: every test starts and ends with
// an empty shared table.

#include <gtest/gtest.h>

#include <vector>

#include "board/StdState.h"
#include "learning/AiPlayer.h"
#include "tests/TestSupport.h"

// Positions the agents' tests share; X (sign 1) is the learner.
namespace positions {
using Cells = std::vector<char>;
// X to move, no line to complete: free cells 2, 4 and 7.
const Cells kQuiet = {1, 2, 0, 2, 0, 1, 1, 0, 2};
const Cells kXWins = {1, 1, 1, 2, 2, 0, 0, 0, 0};
const Cells kOWins = {2, 2, 2, 1, 1, 0, 1, 0, 0};
const Cells kDraw = {1, 2, 1, 1, 2, 2, 2, 1, 1};
}  // namespace positions

class FreshTable : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        Capture quiet;
        AiPlayer::deleteData();
    }
    // The record of `cells`, as a learning player would create it.
    static AiState* recordOf(const std::vector<char>& cells) {
        StdState position(cells);
        auto found = AiPlayer::states.find(position.getBoardId());
        if (found != AiPlayer::states.end()) return found->second;
        AiState* record = new AiState(cells);
        AiPlayer::states[record->getBoardId()] = record;
        return record;
    }
    static std::string id(const std::vector<char>& cells) {
        return std::to_string(StdState(cells).getBoardId());
    }
};
