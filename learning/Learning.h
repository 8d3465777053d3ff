#pragma once
// What both learning agents compute alike: the update rule, the rewards, the greedy index and
// the console line of an update.

#include <cstddef>
#include <string>
#include <vector>

#include "board/AiState.h"

namespace learning {

// The sign the learning agents play, whose values a table holds: the program gives every
// learning player sign 1. The other sign is whoever plays against them (a person, a trainer).
constexpr char kAgentSign = 1;
constexpr char kOpponentSign = 2;

constexpr float kWinReward = 100.0f;
constexpr float kDrawReward = -50.0f;
constexpr float kLossReward = -100.0f;
constexpr float kStepReward = 0.0f;

// The learning parameters a run uses unless it is given others; a constructor argument of -1
// stands for them too.
constexpr float kDefaultEpsilon = 0.8f;
constexpr float kDefaultAlfa = 0.3f;
constexpr float kDefaultDelta = 0.8f;
constexpr float orDefault(float given, float fallback) { return given == -1 ? fallback : given; }

// The learning parameters a run can be given.
enum class Parameter { Epsilon, Alfa, Delta };
// Whether `value` can be learned with, as a front end whose words are the values themselves
// takes it (the tools, the page): for alfa and delta a finite number from 0 to 1, for epsilon
// any finite number (1 or more always plays the greedy move, 0 or less always explores).
// Anything else (nan, inf, an alfa of 2.5 or 1e30, a delta of 3) would push the table to
// infinities within a few thousand games.
bool acceptableAsGiven(Parameter parameter, float value);
// The same as the program takes it, where -1 also stands for the default.
bool acceptable(Parameter parameter, float value);

// The reward of a final position for `sign`.
float finalReward(int winner, char sign);

// ((next * delta + reward) - old) * alfa + old, in that order, in double precision, rounded
// once to float.
float stepUpdate(float old, float next, float delta, float alfa);
// (reward - old) * alfa + old, likewise.
float finalUpdate(float old, float reward, float alfa);

// The index of the first largest value. A NaN is never larger than anything, so it never
// takes the choice from another value, but one in first place keeps it when nothing beats it
// by comparison: greedyIndex({NaN, 5, 1}) is 0, greedyIndex({1, NaN, 5}) is 2.
std::size_t greedyIndex(const std::vector<float>& values);
std::size_t greedyIndex(const float* values, std::size_t count);

// The Q-learning agent's choice among `actions` of `board`, for `sign`: the first move that
// wins at once, else the first largest of `values` (one per action).
std::size_t qChoice(const std::vector<char>& board, const std::vector<char>& actions,
                    const std::vector<float>& values, char sign);
// The same of the nine `cells` and `count` moves and values, with nothing on the heap.
std::size_t qChoice(const char* cells, const char* actions, const float* values, std::size_t count,
                    char sign);
// The index of the first of `count` moves of `cells` that makes a line of `sign` at once, as a
// position with the move played would say (isTerminal, and getWinner equal to `sign`); `count`
// when none does.
std::size_t firstWin(const char* cells, const char* actions, std::size_t count, char sign);

// Writes "Q(<id>, <action>) : <old> --> <new>" on standard output.
void printUpdate(AiState* record, char action, float oldValue, float newValue);

}  // namespace learning
