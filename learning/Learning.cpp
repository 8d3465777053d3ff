/*
 * Holds the arithmetic and the move choice of the learning agents, as free functions that keep no
 * state of their own. The choice runs from qChoice to firstWin, which tries each move on bit masks
 * and hands what the masks cannot hold to firstWinningMove; when no move wins at once, greedyIndex
 * picks by value. The update functions compute in double and round on return.
 */
#include "learning/Learning.h"

#include <cmath>

#include "base/Check.h"
#include "base/Console.h"
#include "board/Common.h"
#include "board/StdState.h"

namespace learning {

// A winner of 0 counts as a draw, so only finished positions belong here.
float finalReward(int winner, char sign) {
    if (winner == sign) return kWinReward;
    if (winner != 0) return kLossReward;
    return kDrawReward;
}

// Moves `old` the fraction `alfa` of the way to the target: old 10, next 50, delta 0.8 and alfa
// 0.3 give a target of 40 and a result of about 19.
float stepUpdate(float old, float next, float delta, float alfa) {
    const double target = static_cast<double>(next) * delta + kStepReward;
    return static_cast<float>((target - old) * static_cast<double>(alfa) + old);
}

float finalUpdate(float old, float reward, float alfa) {
    return static_cast<float>((static_cast<double>(reward) - old) * static_cast<double>(alfa) +
                              old);
}

bool acceptableAsGiven(Parameter parameter, float value) {
    if (!std::isfinite(value)) return false;
    return parameter == Parameter::Epsilon || (value >= 0 && value <= 1);
}

bool acceptable(Parameter parameter, float value) {
    return value == -1 || acceptableAsGiven(parameter, value);
}

std::size_t greedyIndex(const std::vector<float>& values) {
    return greedyIndex(values.data(), values.size());
}

// The strict comparison keeps the earliest of equal values: {5, 7, 7} gives 1. A count of 0 also
// gives 0, which is then no valid index.
std::size_t greedyIndex(const float* values, std::size_t count) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < count; ++i) {
        if (values[i] > values[best]) best = i;
    }
    return best;
}

namespace {

// The first move that wins at once, found the slow way, a scratch position per move: for
// boards and signs that nine bits per sign cannot hold.
std::size_t firstWinningMove(const char* cells, const char* actions, std::size_t count, char sign) {
    const std::vector<char> board(cells, cells + board::kCells);
    for (std::size_t i = 0; i < count; ++i) {
        // A fresh copy per move, so that earlier trials leave no mark behind.
        StdState scratch(board);
        scratch.setCell(actions[i], sign);
        if (scratch.isTerminal() && scratch.getWinner() == sign) return i;
    }
    return count;
}

}  // namespace

std::size_t qChoice(const std::vector<char>& board, const std::vector<char>& actions,
                    const std::vector<float>& values, char sign) {
    if (actions.empty()) return greedyIndex(values);
    TRISOLO_CHECK(board.size() == board::kCells, "cells", board.size());
    const std::size_t win = firstWin(board.data(), actions.data(), actions.size(), sign);
    return win < actions.size() ? win : greedyIndex(values);
}

std::size_t qChoice(const char* cells, const char* actions, const float* values, std::size_t count,
                    char sign) {
    const std::size_t win = firstWin(cells, actions, count, sign);
    return win < count ? win : greedyIndex(values, count);
}

std::size_t firstWin(const char* cells, const char* actions, std::size_t count, char sign) {
    // Each sign's cells as nine bits; a move that wins makes a line of the mover's bits, the
    // other sign (tested first, as getWinner does) holding none.
    unsigned int x = 0, o = 0, odd = sign != 1 && sign != 2;
    for (int i = 0; i < board::kCells; ++i) {
        const auto value = static_cast<unsigned char>(cells[i]);
        x |= static_cast<unsigned int>(value == 1) << i;
        o |= static_cast<unsigned int>(value == 2) << i;
        odd |= value > 2;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // The cast makes a negative move large, so one test keeps both ends away from the shift
        // below.
        odd |= static_cast<unsigned char>(actions[i]) >= board::kCells;
    }
    if (odd) return firstWinningMove(cells, actions, count, sign);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned int bit = 1u << actions[i];
        // A move overwrites its cell, so `o` loses that bit before its lines are tested. With sign
        // 1 on cells 0 and 1, x is 3; move 2 adds 4, giving 7.
        const bool wins = sign == 1 ? board::holdsLine(x | bit) && !board::holdsLine(o & ~bit)
                                    : board::holdsLine(o | bit);
        if (wins) return i;
    }
    return count;
}

void printUpdate(AiState* record, char action, float oldValue, float newValue) {
    if (console::silenced()) return;
    console::Line line;
    line << "Q(" << record->getBoardId() << ", " << static_cast<int>(action)
         << ") : " << static_cast<double>(oldValue) << " --> " << static_cast<double>(newValue);
    console::line(console::Stream::Out, line);
}

}  // namespace learning
