#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <exception>
#include <optional>
#include <string>

#include "analysis/Exact.h"
#include "base/Numbers.h"
#include "learning/Learning.h"
#include "python/Bindings.h"
#include "python/Policies.h"
#include "python/Stream.h"
#include "service/Recipe.h"
#include "service/TrainLoop.h"
#include "service/Words.h"

namespace python {

namespace py = pybind11;

namespace {

constexpr long long kMostCount = 999999999;  // as train's --chunk and --max-games

struct Trained {
    long long games = 0;
    unsigned int seed = 0;
    double seconds = 0;
    bool certified = false;
    bool best = false;
    bool stopped = false;
};

// A learning parameter by the tools' rule: its shortest text read as train reads --alfa, then
// the one range check of every front end.
float learningValue(const char* name, const std::optional<double>& given,
                    learning::Parameter parameter, float fallback) {
    if (!given) return fallback;
    const std::string text = py::repr(py::float_(*given));
    float value = 0;
    if (!numbers::parseReal(text, value) || !learning::acceptable(parameter, value)) {
        throw py::value_error(std::string(name) + " wants " + words::learningRange(parameter) +
                              ", not " + text);
    }
    return learning::orDefault(value, fallback);
}

// One of two names of a parameter (alpha or alfa, gamma or delta).
std::optional<double> either(const char* name, const std::optional<double>& a, const char* other,
                             const std::optional<double>& b) {
    if (a && b) {
        throw py::type_error(std::string("give ") + name + " or " + other + ", not both");
    }
    return a ? a : b;
}

long long countOf(const char* name, long long value) {
    if (value < 1 || value > kMostCount) {
        throw py::value_error(std::string(name) + " wants a whole number from 1 to " +
                              std::to_string(kMostCount) + ", not " + std::to_string(value));
    }
    return value;
}

void readOpponent(const py::object& opponent, trainloop::Settings& s) {
    if (py::isinstance<py::str>(opponent)) {
        const std::string word = opponent.cast<std::string>();
        if (!trainloop::readOpponent(word, s)) {
            throw py::value_error("opponent wants " + std::string(trainloop::kOpponentWords) +
                                  ", not '" + word + "'");
        }
        return;
    }
    if (py::isinstance<Policy>(opponent) && opponent.cast<const Policy&>().asOpponent(s)) return;
    throw py::type_error("opponent wants a word (" + std::string(trainloop::kOpponentWords) +
                         ") or a MinimaxPolicy, RandomPolicy or NoisyMinimaxPolicy, not " +
                         std::string(py::str(py::type::of(opponent).attr("__name__"))));
}

py::tuple percents(const trainlog::Check::Shares& s) {
    return py::make_tuple(s.wins, s.draws, s.losses);
}

Trained train(learning::Table& table, const std::string& learner, const py::object& opponent,
              std::optional<double> alpha, std::optional<double> gamma,
              std::optional<double> epsilon, std::optional<double> second, long long games,
              long long chunk, std::optional<long long> seedGiven, bool untilCertified,
              const py::object& callback, std::optional<double> alfa, std::optional<double> delta,
              bool untilBest) {
    trainloop::Settings s;
    if (!trainloop::readLearner(learner, s)) {
        throw py::value_error("learner wants q or sarsa, not '" + learner + "'");
    }
    readOpponent(opponent, s);
    s.alfa = learningValue("alpha", either("alpha", alpha, "alfa", alfa), learning::Parameter::Alfa,
                           trainloop::recipe::kAlfa);
    s.delta = learningValue("gamma", either("gamma", gamma, "delta", delta),
                            learning::Parameter::Delta, learning::kDefaultDelta);
    s.epsilon =
        learningValue("epsilon", epsilon, learning::Parameter::Epsilon, learning::kDefaultEpsilon);
    if (second) {
        const std::string text = py::repr(py::float_(*second));
        if (!numbers::parseShare(text, s.second)) {
            throw py::value_error("second wants a share from 0 to 1, not " + text);
        }
    }
    s.maxGames = countOf("games", games);
    s.chunk = countOf("chunk", chunk);
    const std::optional<std::uint32_t> seed = seedOf(seedGiven);
    s.seed = seed ? *seed : freshSeed();
    s.untilCertified = untilCertified;
    s.untilBest = untilBest;
    if (!callback.is_none() && !PyCallable_Check(callback.ptr())) {
        throw py::type_error("callback wants a function of one Progress, or None");
    }

    // The games run without the interpreter's lock; it is taken back to tell a check to the
    // callback and, now and then during a chunk, to look for a signal (Ctrl-C): a Python error
    // ends the run after the game in progress, with the table whole, and is raised here.
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    trainloop::Result r;
    {
        const py::gil_scoped_release release;
        auto heard = [&]() {
            if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        };
        r = trainloop::run(
            table, s,
            [&](const trainloop::Progress& p) {
                const py::gil_scoped_acquire hold;
                if (failure) return false;
                try {
                    heard();
                    if (callback.is_none()) return true;
                    const py::object answer = callback(p);
                    return answer.is_none() || answer.cast<bool>();
                } catch (...) {
                    failure = std::current_exception();
                    return false;
                }
            },
            &stop,
            [&](long long, long long) {
                const py::gil_scoped_acquire hold;
                if (failure) return;
                try {
                    heard();
                } catch (...) {
                    failure = std::current_exception();
                    stop = true;
                }
            });
    }
    if (failure) std::rethrow_exception(failure);
    return {r.games, s.seed, r.seconds, r.certified, r.best, r.stopped};
}

const char* const kTrainDoc =
    R"(Trains `table` in place with the tools' one training loop, the loop of
`trisolo-tools train`, with its recipe: the learner against the opponent, on
this thread, until the exact check finds the table's greedy policy
unbeatable from both seats and winning against the random player as often as
an unbeatable player can (unless until_certified is False; with until_best
False, as soon as it is unbeatable), `games` games are played, or the
callback says stop. A check comes before every `chunk` games and once at the
end.

learner          'q' (Q-learning) or 'sarsa'
opponent         'sparring:P' (default sparring:1, the sparring trainer that
                 plays the lines the last check found and makes a move that
                 gives wins away pay a draw), 'noisy:P', 'minimax',
                 'random', or a MinimaxPolicy, RandomPolicy or
                 NoisyMinimaxPolicy (the run's seed decides its draws)
alpha, gamma     the learning rate (None: 0.2) and the discount (None: 0.8),
                 each from 0 to 1; the tools' names alfa and delta are taken too
epsilon          SARSA's chance of its greedy move (None: 0.8), any finite
                 number: 1 or more never explores, 0 or less always does
second           the share of games the learner plays second (None: 0.9)
games            the most games to play (1,000,000)
chunk            games between checks (500)
seed             0 to 4294967295: the same seed and settings replay the run,
                 as `trisolo-tools train --seed` does; None draws one, which
                 the result tells
callback         called with a Progress at every check, between chunks; a
                 False answer ends the run there

Rewards are 100 a win, -50 a draw, -100 a loss. Bad values raise ValueError,
with the tools' rule and words. Training runs without the interpreter's lock:
other threads run meanwhile, and two tables train in two threads at once.
Ctrl-C ends the run after the game in progress and raises KeyboardInterrupt;
the table is whole and can be saved. Returns a TrainResult.)";

}  // namespace

void bindTrain(py::module_& m) {
    py::class_<trainloop::Progress>(m, "Progress",
                                    "What a check found, as `trisolo-tools train` prints it.")
        .def_property_readonly(
            "games", [](const trainloop::Progress& p) { return p.check.games; },
            "Games played so far.")
        .def_readonly("seconds", &trainloop::Progress::seconds, "Seconds since the run began.")
        .def_property_readonly(
            "first",
            [](const trainloop::Progress& p) { return exact::outcomeText(p.check.worstFirst); },
            "The worst outcome the greedy policy can be held to moving first: 'win', 'draw' or "
            "'loss'.")
        .def_property_readonly(
            "second",
            [](const trainloop::Progress& p) { return exact::outcomeText(p.check.worstSecond); },
            "The same moving second.")
        .def_property_readonly(
            "reached", [](const trainloop::Progress& p) { return p.check.reached; },
            "Positions some opponent can lead the policy into.")
        .def_property_readonly(
            "suboptimal", [](const trainloop::Progress& p) { return p.check.suboptimal; },
            "Those where its move is not minimax-optimal.")
        .def_property_readonly(
            "first_shares", [](const trainloop::Progress& p) { return percents(p.check.first); },
            "(wins, draws, losses) in percent against the random player, moving first: exact.")
        .def_property_readonly(
            "second_shares", [](const trainloop::Progress& p) { return percents(p.check.second); },
            "The same moving second.")
        .def_property_readonly(
            "certified", [](const trainloop::Progress& p) { return p.check.unbeatable(); },
            "Unbeatable from both seats.")
        .def_readonly("giving_away", &trainloop::Progress::givingAway,
                      "Positions it can be led into where its move gives wins away against the "
                      "random player: not one the best unbeatable player makes.")
        .def_property_readonly("best", &trainloop::Progress::best,
                               "No position gives wins away: unbeatable, with the best shares "
                               "against the random player an unbeatable player has.")
        .def("__repr__", [](const trainloop::Progress& p) {
            return "<Progress games=" + std::to_string(p.check.games) +
                   " first=" + exact::outcomeText(p.check.worstFirst) +
                   " second=" + exact::outcomeText(p.check.worstSecond) +
                   " suboptimal=" + std::to_string(p.check.suboptimal) +
                   " giving_away=" + std::to_string(p.givingAway) + ">";
        });

    py::class_<Trained>(m, "TrainResult", "What a training run did.")
        .def_readonly("games", &Trained::games, "Games played.")
        .def_readonly("seed", &Trained::seed, "The run's seed: train(..., seed=it) replays it.")
        .def_readonly("seconds", &Trained::seconds, "Seconds the run took.")
        .def_readonly("certified", &Trained::certified,
                      "Whether the last check found the table unbeatable from both seats.")
        .def_readonly("best", &Trained::best,
                      "Whether it also found the best shares an unbeatable player has against "
                      "the random player, from both seats.")
        .def_readonly("stopped", &Trained::stopped,
                      "Ended by the callback or an error before its games ran out, short of its "
                      "target.")
        .def("__repr__", [](const Trained& o) {
            return "<TrainResult games=" + std::to_string(o.games) +
                   " seed=" + std::to_string(o.seed) +
                   " certified=" + (o.certified ? "True" : "False") +
                   " best=" + (o.best ? "True" : "False") +
                   " stopped=" + (o.stopped ? "True" : "False") + ">";
        });

    m.def("train", &train, py::arg("table"), py::kw_only(), py::arg("learner") = "q",
          py::arg("opponent") = trainloop::recipe::kOpponent, py::arg("alpha") = py::none(),
          py::arg("gamma") = py::none(), py::arg("epsilon") = py::none(),
          py::arg("second") = py::none(), py::arg("games") = trainloop::recipe::kMostGames,
          py::arg("chunk") = trainloop::recipe::kChunk, py::arg("seed") = py::none(),
          py::arg("until_certified") = true, py::arg("callback") = py::none(),
          py::arg("alfa") = py::none(), py::arg("delta") = py::none(), py::arg("until_best") = true,
          kTrainDoc);
}

}  // namespace python
