#include "learning/SarsaPlayer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>

#include "base/Check.h"
#include "base/Console.h"
#include "board/Common.h"
#include "board/StdState.h"
#include "learning/Learning.h"
#include "learning/Table.h"

SarsaPlayer::SarsaPlayer(const std::string& name, int sign, float epsilon, float alfa, float delta)
    : SarsaPlayer(learning::Table::program(), name, sign, epsilon, alfa, delta) {}

SarsaPlayer::SarsaPlayer(learning::Table& table, const std::string& name, int sign, float epsilon,
                         float alfa, float delta)
    : AiPlayer(name, sign, table),
      epsilon(learning::orDefault(epsilon, learning::kDefaultEpsilon)),
      alfa(learning::orDefault(alfa, learning::kDefaultAlfa)),
      delta(learning::orDefault(delta, learning::kDefaultDelta)) {}

char SarsaPlayer::getAction(IState* state) {
    using console::Stream;
    // The trace costs more than the choice; where nobody reads it, it is not made.
    const bool traced = !console::silenced();
    console::Line line;
    if (traced) {
        line << "SarsaPlayer::getAction(" << state->getBoardId() << ')';
        console::line(Stream::Out, line);
    }
    AiState* record = recordOf(state);
    // The values are copied as they stand between changes, since another worker may update
    // them meanwhile; on the stack, since a record has at most one entry per cell. Its moves
    // never change.
    std::array<float, board::kCells> values;
    const std::size_t count = copyValues(record, values.data());
    TRISOLO_CHECK(count > 0 && record->moves().size() == count, "board id", record->getBoardId(),
                  "moves", record->moves().size());
    std::array<char, board::kCells> actions;
    std::copy_n(record->moves().begin(), count, actions.begin());
    const std::size_t greedy = learning::greedyIndex(values.data(), count);

    if (traced) {
        line.clear();
        line << "Azioni disponibili: ";
        appendList(line, actions, values, count);
        console::line(Stream::Out, line);
    }
    if (count == 1) return actions[0];

    const float r = rndf();
    if (r < epsilon) {
        if (traced) {
            line.clear();
            line << "r < epsi --> Azione: " << static_cast<int>(actions[greedy]);
            console::line(Stream::Out, line);
        }
        return actions[greedy];
    }
    // Exploring never picks the greedy move.
    std::array<char, board::kCells> others;
    std::size_t left = 0;
    for (std::size_t j = 0; j < count; ++j) {
        if (j != greedy) others[left++] = actions[j];
    }
    const char explored = others[rndi(static_cast<int>(left) - 1)];
    if (traced) {
        line.clear();
        line << "r > epsi --> Azione: " << static_cast<int>(explored);
        console::line(Stream::Out, line);
    }
    return explored;
}

void SarsaPlayer::appendList(console::Line& line, const std::array<char, board::kCells>& actions,
                             const std::array<float, board::kCells>& values, std::size_t count) {
    // The same bytes make the same text: comparing them is far cheaper than formatting values.
    if (count == listed.count &&
        std::memcmp(actions.data(), listed.actions.data(), count * sizeof actions[0]) == 0 &&
        std::memcmp(values.data(), listed.values.data(), count * sizeof values[0]) == 0) {
        line << listed.text;
        return;
    }
    const std::size_t start = line.view().size();
    appendValueList(line, actions.data(), values.data(), count);
    listed.actions = actions;
    listed.values = values;
    listed.count = count;
    listed.text.assign(line.view().substr(start));
}

IState* SarsaPlayer::takeAction(IState* state, char action) {
    writeLine(std::cout, "SarsaPlayer::takeAction(..)");
    // On-policy: the update's target is a fresh draw of this player's own rule.
    return learnAndMove(state, action, prevState, prevAction, alfa, delta);
}

void SarsaPlayer::gameEnded(IState* state) {
    writeLine(std::cout, "SarsaPlayer::gameEnded()");
    learnFromEnd(state, prevState, prevAction, alfa, delta);
}
