#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <memory>
#include <string>

#include "board/StdState.h"
#include "python/Bindings.h"
#include "python/Errors.h"
#include "python/Policies.h"
#include "python/Position.h"
#include "python/Stream.h"
#include "service/Match.h"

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

// The opponent of a single-agent episode as the match's agent: a player of the opponent's
// sign that asks a policy of the module, or any Python function of a Position, for its cell.
class Opponent : public IPlayer {
public:
    Opponent(py::object& function, Policy* policy, Stream& stream, char sign)
        : function(function), policy(policy), stream(stream), sign(sign) {}

    char getAction(IState* state) override {
        Position p;
        const std::vector<char> cells = state->getBoard();
        std::copy(cells.begin(), cells.end(), p.cells.begin());
        p.toMove = sign;
        if (policy) return static_cast<char>(policy->move(p, stream));
        return static_cast<char>(cellOf(function(p)));
    }
    IState* takeAction(IState* state, char action) override {
        return board::afterMove(state, action, sign);
    }
    void gameEnded(IState*) override {}
    std::string toString() override { return "opponent"; }
    char getSign() override { return sign; }

private:
    py::object& function;
    Policy* policy;
    Stream& stream;
    const char sign;
};

// One player against an opponent, the opponent's moves made within the player's step by the
// match (service/Match.h), which the player calls into. X moves first: the player is X when it
// opens, O otherwise.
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
        const char sign = agentFirst ? kX : kO;
        // A new episode replaces the last only once its opening stands: an opponent that fails
        // to open leaves the environment as it was.
        auto player = std::make_unique<Opponent>(opponent, policy, stream, sign == kX ? kO : kX);
        auto opened =
            guarded([&] { return std::make_unique<service::Match>(*player, agentFirst); });
        match = std::move(opened);
        rival = std::move(player);
        agent = sign;
        live = true;
        py::dict info;
        if (match->agentMove() >= 0) info[keys.opponentMove] = match->agentMove();
        const Position at = position();
        info[keys.actionMask] = mask(at, agent);
        return py::make_tuple(planes(at, agent), info);
    }

    py::tuple step(const py::handle& action) {
        const int cell = cellOf(action);
        if (!live) {
            raise("Error", match ? "the episode is over: call reset() to start another"
                                 : "call reset() before the first step()");
        }
        py::dict info;
        if (!match->whyNot(cell).empty()) {
            live = false;
            const Position at = position();
            info[keys.actionMask] = mask(at, kNobody);
            info[keys.illegalMove] = true;
            return py::make_tuple(planes(at, agent), -1.0, true, false, info);
        }
        guarded([&] { return match->play(cell); });
        if (match->agentMove() >= 0) info[keys.opponentMove] = match->agentMove();
        double reward = 0;
        if (match->over()) {
            live = false;
            reward = board::outcomeFor(match->winner(), agent);
        }
        const Position at = position();
        info[keys.actionMask] = mask(at, agent);
        return py::make_tuple(planes(at, agent), reward, match->over(), false, info);
    }

    Position position() const {
        Position at;
        if (!match) return at;
        std::copy(match->cells().begin(), match->cells().end(), at.cells.begin());
        at.toMove = match->over() ? kNobody : match->callerToMove() ? agent : match->agentSign();
        return at;
    }
    py::object sign() const { return match ? signObject(agent) : py::none(); }
    const py::object& opponentObject() const { return opponent; }

private:
    // Runs `work` on the match, an opponent that answers a taken cell said in the module's
    // words; the match is as it was when anything fails.
    template <class Work>
    static decltype(std::declval<Work>()()) guarded(Work work) {
        try {
            return work();
        } catch (const service::Match::BadAnswer& bad) {
            Position at;
            std::copy(bad.cells.begin(), bad.cells.end(), at.cells.begin());
            raise("Error", "the opponent played cell " + std::to_string(bad.cell) + ", taken in " +
                               at.picture());
        }
    }

    // The keys of info, made once: a step makes its dict in well under a microsecond.
    struct Keys {
        py::str actionMask{"action_mask"}, opponentMove{"opponent_move"},
            illegalMove{"illegal_move"};
    } keys;
    py::object opponent;
    Policy* policy;  // the opponent, when it is one of the module's
    Stream stream;
    std::unique_ptr<Opponent> rival;
    std::unique_ptr<service::Match> match;
    char agent = kX;
    bool live = false;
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
