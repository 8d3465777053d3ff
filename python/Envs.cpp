#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>

#include "board/StdState.h"
#include "python/Bindings.h"
#include "python/Errors.h"
#include "python/Policies.h"
#include "python/Position.h"
#include "python/Stream.h"

namespace python {

namespace py = pybind11;

namespace {

// The board as `sign` sees it: planes (3, 3, 2), its own marks in the first, the other's in
// the second; and the moves it may make, 1 each, none when it is not to move.
py::array_t<std::int8_t> planes(const Position& p, char sign) {
    py::array_t<std::int8_t> view({3, 3, 2});
    std::int8_t* at = view.mutable_data();
    for (const char c : p.cells) {
        *at++ = static_cast<std::int8_t>(c == sign);
        *at++ = static_cast<std::int8_t>(c != 0 && c != sign);
    }
    return view;
}

py::array_t<std::int8_t> mask(const Position& p, char sign) {
    py::array_t<std::int8_t> legal(9);
    std::int8_t* at = legal.mutable_data();
    for (const char c : p.cells) *at++ = static_cast<std::int8_t>(p.toMove == sign && c == 0);
    return legal;
}

// One player against an opponent, the opponent's moves made within the player's step. X moves
// first: the player is X when it opens, O otherwise.
class SingleAgentCore {
public:
    explicit SingleAgentCore(py::object opponent)
        : opponent(std::move(opponent)),
          policy(py::isinstance<Policy>(this->opponent) ? &this->opponent.cast<Policy&>()
                                                        : nullptr),
          stream(0) {
        if (!policy && !PyCallable_Check(this->opponent.ptr())) {
            throw py::type_error("opponent wants a policy: a function of a Position giving a cell");
        }
    }

    py::tuple begin(std::uint32_t seed, bool agentFirst) {
        stream.reseed(seed);
        at = Position();
        agent = agentFirst ? kX : kO;
        begun = live = true;
        py::dict info;
        if (!agentFirst) {
            const int cell = opponentMove();
            at = at.after(cell);
            info[keys.opponentMove] = cell;
        }
        info[keys.actionMask] = mask(at, agent);
        return py::make_tuple(planes(at, agent), info);
    }

    py::tuple step(const py::handle& action) {
        const int cell = cellOf(action);
        if (!live) {
            raise("Error", begun ? "the episode is over: call reset() to start another"
                                 : "call reset() before the first step()");
        }
        py::dict info;
        if (at.cells[cell] != 0) {
            live = false;
            info[keys.actionMask] = mask(at, kNobody);
            info[keys.illegalMove] = true;
            return py::make_tuple(planes(at, agent), -1.0, true, false, info);
        }
        at = at.after(cell);
        if (!at.over()) {
            const int reply = opponentMove();
            at = at.after(reply);
            info[keys.opponentMove] = reply;
        }
        double reward = 0;
        if (at.over()) {
            live = false;
            reward = board::outcomeFor(at.winner(), agent);
        }
        info[keys.actionMask] = mask(at, agent);
        return py::make_tuple(planes(at, agent), reward, at.over(), false, info);
    }

    Position position() const { return at; }
    py::object sign() const { return begun ? signObject(agent) : py::none(); }
    const py::object& opponentObject() const { return opponent; }

private:
    int opponentMove() {
        if (policy) return policy->move(at, stream);
        const int cell = cellOf(opponent(at));
        if (at.cells[cell] != 0) {
            raise("Error", "the opponent played cell " + std::to_string(cell) + ", taken in " +
                               at.picture());
        }
        return cell;
    }

    // The keys of info, made once: a step makes its dict in well under a microsecond.
    struct Keys {
        py::str actionMask{"action_mask"}, opponentMove{"opponent_move"},
            illegalMove{"illegal_move"};
    } keys;
    py::object opponent;
    Policy* policy;  // the opponent, when it is one of the module's
    Stream stream;
    Position at;
    char agent = kX;
    bool begun = false, live = false;
};

}  // namespace

void bindEnvs(py::module_& m) {
    // For TwoPlayerEnv, whose observations are the same planes and masks.
    m.def(
        "_planes", [](const Position& p, int sign) { return planes(p, static_cast<char>(sign)); },
        py::arg("position"), py::arg("sign"));
    m.def(
        "_mask", [](const Position& p, int sign) { return mask(p, static_cast<char>(sign)); },
        py::arg("position"), py::arg("sign"));

    py::class_<SingleAgentCore>(m, "_SingleAgentEnv")
        .def(py::init<py::object>(), py::arg("opponent"))
        .def("_begin", &SingleAgentCore::begin, py::arg("seed"), py::arg("agent_first"))
        .def("step", &SingleAgentCore::step, py::arg("action"),
             R"(Plays `action`, a cell 0 to 8, then the opponent's reply: (observation,
reward, terminated, truncated, info). The reward is 1 a win, -1 a loss, 0
a draw or a game going on; a taken cell ends the episode with -1 and
info["illegal_move"]. info["action_mask"] (int8) marks the legal moves,
info["opponent_move"] the opponent's cell. ValueError outside 0 to 8; an
error after the episode ended: reset() first.)")
        .def_property_readonly("position", &SingleAgentCore::position,
                               "The position now, as a Position.")
        .def_property_readonly("sign", &SingleAgentCore::sign,
                               "'X' or 'O': the agent's sign in this episode (X moves first).")
        .def_property_readonly("opponent", &SingleAgentCore::opponentObject,
                               "The opponent, a policy.");
}

}  // namespace python
