#pragma once
// A position of the 3x3 board as every player and the engine see it. Positions are created
// with new and deleted through this interface by whoever owns them.

#include <string>
#include <vector>

class IState {
public:
    virtual ~IState() {}
    virtual std::vector<char> getActionsAvailable() = 0;
    virtual std::vector<char> getBoard() = 0;
    virtual unsigned int getBoardId() = 0;
    virtual std::string toString() = 0;
    virtual bool isTerminal() = 0;
    virtual int getWinner() = 0;
};
