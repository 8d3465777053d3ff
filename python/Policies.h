#pragma once
// The policies of the module: the program's players asked one move at a time, from the
// mover's side. Each is a player of sign 1 handed the board with the mover's marks as sign 1,
// so that a table's agent, which holds the values of sign 1, plays either side, and so does
// every other player. A policy draws from a stream of its own (python/Stream.h), or from the
// one it is handed (an environment's), never from another object's.

#include <pybind11/pybind11.h>

#include <map>
#include <memory>
#include <optional>

#include "learning/Table.h"
#include "players/IPlayer.h"
#include "python/Position.h"
#include "python/Stream.h"
#include "service/TrainLoop.h"

namespace python {

class Policy {
public:
    virtual ~Policy() = default;
    Policy(const Policy&) = delete;
    Policy& operator=(const Policy&) = delete;

    // The cell the policy plays in `position`, its draws from `stream`; IllegalMoveError when
    // nobody is to move.
    int move(const Position& position, Stream& stream);
    // The chance of each legal move.
    virtual std::map<int, double> probabilities(const Position& position) = 0;
    // Makes `settings`' opponent this policy; false when the training loop has no such one.
    virtual bool asOpponent(trainloop::Settings& settings) const = 0;

    Stream own;

protected:
    Policy(std::unique_ptr<IPlayer> player, std::optional<std::uint32_t> seed);

private:
    std::unique_ptr<IPlayer> player;
};

void bindPolicies(pybind11::module_& m);

}  // namespace python
