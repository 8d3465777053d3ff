#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/StdState.h"
#include "python/Arguments.h"
#include "python/Bindings.h"
#include "python/Classes.h"
#include "python/Errors.h"
#include "python/Numpy.h"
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
    requireNumpy("trisolo.envs");
    py::array_t<std::int8_t> view({3, 3, 2});
    std::int8_t* at = view.mutable_data();
    for (const char c : p.cells) {
        *at++ = static_cast<std::int8_t>(c == sign);
        *at++ = static_cast<std::int8_t>(c != 0 && c != sign);
    }
    return view;
}

py::array_t<std::int8_t> mask(const Position& p, char sign) {
    requireNumpy("trisolo.envs");
    py::array_t<std::int8_t> legal(9);
    std::int8_t* at = legal.mutable_data();
    for (const char c : p.cells) *at++ = static_cast<std::int8_t>(p.toMove == sign && c == 0);
    return legal;
}

// The opponent of a single-agent episode as the match's agent: a player of the opponent's
// sign that asks a policy of the module, or any Python function of a Position, for its cell;
// or, while an episode is made again move by move (a copy of an environment), answers the cells
// it answered in the original, asking nobody.
class Opponent : public IPlayer {
public:
    Opponent(py::object& function, Policy* policy, Stream& stream, char sign)
        : function(function), policy(policy), stream(stream), sign(sign) {}

    std::deque<int> script;

    char getAction(IState* state) override {
        if (!script.empty()) {
            const int cell = script.front();
            script.pop_front();
            return static_cast<char>(cell);
        }
        Position p;
        const std::vector<char> cells = state->getBoard();
        std::copy(cells.begin(), cells.end(), p.cells.begin());
        p.toMove = sign;
        if (policy) return static_cast<char>(policy->move(p, stream));
        return static_cast<char>(cellOf("an opponent's answer", function(p)));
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
    SingleAgentCore() : stream(0) {}

    // The opponent of the episodes to come: a policy of the module, or any function of a
    // Position giving a cell.
    void setOpponent(const py::object& given) {
        const bool module = py::isinstance<Policy>(given);
        if (!module && !PyCallable_Check(given.ptr())) {
            throw py::type_error("opponent wants a policy: a function of a Position giving a cell");
        }
        opponent = given;
        policy = module ? &opponent.cast<Policy&>() : nullptr;
    }

    py::tuple begin(const py::handle& seedGiven, const py::handle& agentFirstGiven) {
        const auto seed = static_cast<std::uint32_t>(
            wholeNumber("seed", seedGiven, 0, std::numeric_limits<std::uint32_t>::max()));
        const bool agentFirst = flag("agent_first", agentFirstGiven);
        requireOpponent();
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
        moves.clear();
        if (match->agentMove() >= 0) moves.push_back(match->agentMove());
        py::dict info;
        if (match->agentMove() >= 0) info[keys.opponentMove] = match->agentMove();
        const Position at = position();
        info[keys.actionMask] = mask(at, agent);
        return py::make_tuple(planes(at, agent), info);
    }

    py::tuple step(const py::handle& action) {
        const int cell = cellOf("action", action);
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
        moves.push_back(cell);
        if (match->agentMove() >= 0) {
            info[keys.opponentMove] = match->agentMove();
            moves.push_back(match->agentMove());
        }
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

    // The episode as it stands, for a copy: None before the first reset, else who opened, the
    // cells played in order, whether it goes on, and the opponent's stream.
    py::object state() const {
        if (!match) return py::none();
        return py::make_tuple(agent == kX, py::cast(moves), live, stream.seed(), stream.position());
    }

    // Makes the episode of `state` again, the opponent's answers taken from it rather than
    // asked again; its moves are checked as any step's.
    void restore(const py::handle& given) {
        if (given.is_none()) return;
        const auto state = given.cast<py::tuple>();
        if (state.size() != 5) throw py::value_error("an episode's state has 5 parts");
        const bool agentFirst = flag("agent_first", state[0]);
        std::vector<int> cells;
        for (const py::handle cell : state[1]) cells.push_back(cellOf("a move", cell));
        const bool goesOn = flag("live", state[2]);
        const std::optional<std::uint32_t> seed = seedOf("seed", state[3]);
        if (!seed) throw py::value_error("an episode's state has its seed");
        const auto position = state[4].cast<std::uint64_t>();
        requireOpponent();

        const char sign = agentFirst ? kX : kO;
        auto player = std::make_unique<Opponent>(opponent, policy, stream, sign == kX ? kO : kX);
        for (std::size_t i = agentFirst ? 1 : 0; i < cells.size(); i += 2) {
            player->script.push_back(cells[i]);
        }
        auto made = guarded([&] { return std::make_unique<service::Match>(*player, agentFirst); });
        for (std::size_t i = agentFirst ? 0 : 1; i < cells.size(); i += 2) {
            const std::string why = made->whyNot(cells[i]);
            if (!why.empty()) throw py::value_error("an episode's state plays no game: " + why);
            guarded([&] { return made->play(cells[i]); });
        }
        if (!player->script.empty()) throw py::value_error("an episode's state plays no game");
        match = std::move(made);
        rival = std::move(player);
        agent = sign;
        live = goesOn && !match->over();
        moves = std::move(cells);
        stream.restore(*seed, position);
    }

private:
    void requireOpponent() const {
        if (opponent.is_none()) raise("Error", "the environment has no opponent");
    }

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
    py::object opponent = py::none();
    Policy* policy = nullptr;  // the opponent, when it is one of the module's
    Stream stream;
    std::unique_ptr<Opponent> rival;
    std::unique_ptr<service::Match> match;
    std::vector<int> moves;  // the episode's cells, in the order played
    char agent = kX;
    bool live = false;
};

}  // namespace

void bindEnvs(py::module_& m) {
    // For TwoPlayerEnv, whose observations are the same planes and masks.
    m.def(
        "_planes",
        [](const Position& p, const py::handle& sign) {
            return planes(p, static_cast<char>(wholeNumber("sign", sign, 1, 2)));
        },
        py::arg("position"), py::arg("sign"),
        signedDoc("_planes(position, sign)", "The board as `sign` sees it, (3, 3, 2).").c_str());
    m.def(
        "_mask",
        [](const Position& p, const py::handle& sign) {
            return mask(p, static_cast<char>(wholeNumber("sign", sign, 1, 2)));
        },
        py::arg("position"), py::arg("sign"),
        signedDoc("_mask(position, sign)", "The moves `sign` may make, int8 of 9.").c_str());

    py::class_<SingleAgentCore> core(m, "_SingleAgentEnv");
    wholeInstancesOnly(core, Making::ByDefault);
    notPicklable(core);
    core.def(py::init<>(), signedDoc("__init__(self)", "No opponent yet.").c_str())
        .def("_set_opponent", &SingleAgentCore::setOpponent, py::arg("opponent"),
             signedDoc("_set_opponent(self, opponent)", "The opponent of the episodes to come.")
                 .c_str())
        .def("_begin", &SingleAgentCore::begin, py::arg("seed"), py::arg("agent_first"),
             signedDoc("_begin(self, seed, agent_first)", "Starts an episode.").c_str())
        .def("step", &SingleAgentCore::step, py::arg("action"),
             signedDoc("step(self, action)",
                       R"(Plays `action`, a cell 0 to 8, then the opponent's reply: (observation,
reward, terminated, truncated, info). The reward is 1 a win, -1 a loss, 0
a draw or a game going on; a taken cell ends the episode with -1 and
info["illegal_move"]. info["action_mask"] (int8) marks the legal moves,
info["opponent_move"] the opponent's cell. ValueError outside 0 to 8,
TypeError for what is no whole number (a bool included); an error after
the episode ended: reset() first.)")
                 .c_str())
        .def("_state", &SingleAgentCore::state,
             signedDoc("_state(self)", "The episode as it stands, for a copy.").c_str())
        .def("_restore", &SingleAgentCore::restore, py::arg("state"),
             signedDoc("_restore(self, state)", "Makes the episode of `state` again.").c_str())
        .def_property_readonly("position", &SingleAgentCore::position,
                               "The position now, as a Position.")
        .def_property_readonly("sign", &SingleAgentCore::sign,
                               "'X' or 'O': the agent's sign in this episode (X moves first).")
        .def_property_readonly("opponent", &SingleAgentCore::opponentObject,
                               "The opponent, a policy.");
}

}  // namespace python
