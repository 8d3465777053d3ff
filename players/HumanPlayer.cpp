#include "players/HumanPlayer.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <utility>

#include "board/Common.h"

HumanPlayer::HumanPlayer(std::string name, int sign) : FixedPlayer(std::move(name), sign) {}

char HumanPlayer::getAction(IState* state) {
    const std::vector<char> actions = state->getActionsAvailable();
    std::string prompt = "Selezionare la mossa da fare tra le seguenti: ";
    for (char a : actions) prompt += std::to_string(static_cast<int>(a)) + " ";
    writeLine(std::cout, prompt);

    for (;;) {
        int move = 0;
        if (std::cin >> move) {
            if (std::find(actions.begin(), actions.end(), move) != actions.end()) {
                return static_cast<char>(move);
            }
        } else if (std::cin.eof()) {
            throw InputEnded();
        } else {
            // Not a number, or one too large for an int: drop the rest of what was typed.
            std::cin.clear();
            std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        }
        writeLine(std::cout, "La mossa inserita non \xE8 tra quelle possibili!");
    }
}
