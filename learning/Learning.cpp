#include "learning/Learning.h"

#include <cmath>

#include "base/Console.h"
#include "board/Common.h"
#include "board/StdState.h"

namespace learning {

float finalReward(int winner, char sign) {
    if (winner == sign) return kWinReward;
    if (winner != 0) return kLossReward;
    return kDrawReward;
}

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

std::size_t greedyIndex(const float* values, std::size_t count) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < count; ++i) {
        if (values[i] > values[best]) best = i;
    }
    return best;
}

std::size_t qChoice(const std::vector<char>& board, const std::vector<char>& actions,
                    const std::vector<float>& values, char sign) {
    // A move that wins at once beats any value.
    for (std::size_t i = 0; i < actions.size(); ++i) {
        StdState scratch(board);
        scratch.setCell(actions[i], sign);
        if (scratch.isTerminal() && scratch.getWinner() == sign) return i;
    }
    return greedyIndex(values);
}

void printUpdate(AiState* record, char action, float oldValue, float newValue) {
    console::Line line;
    line << "Q(" << record->getBoardId() << ", " << static_cast<int>(action)
         << ") : " << static_cast<double>(oldValue) << " --> " << static_cast<double>(newValue);
    console::line(console::Stream::Out, line);
}

}  // namespace learning
