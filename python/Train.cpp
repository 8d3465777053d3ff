/*
 * Turns the Python call `train` into one run of trainloop::run and gives its outcome back as
 * Python objects. The arguments are read into a single trainloop::Settings while the interpreter's
 * lock is held; the loop then runs without the lock, and the two callables handed to it take it
 * back before they touch Python. A failure in either is kept in an exception_ptr and rethrown once
 * the loop has returned. The two result types, Progress and TrainResult, are registered here too,
 * and their pickles are rebuilt from plain figures by `_progress` and `_train_result`.
 */
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <exception>
#include <optional>
#include <string>
#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

#include "analysis/Exact.h"
#include "base/Numbers.h"
#include "learning/Learning.h"
#include "python/Arguments.h"
#include "python/Bindings.h"
#include "python/Classes.h"
#include "python/Exit.h"
#include "python/Policies.h"
#include "python/Stream.h"
#include "service/Recipe.h"
#include "service/TrainLoop.h"
#include "service/Words.h"

namespace python {

namespace py = pybind11;

namespace {

// It also bounds the game counts taken back from a pickle of either result type.
constexpr long long kMostCount = 999999999;  // as train's --chunk and --max-games

// What `train` returns: the loop's figures with the seed the run really used. It is filled by
// position in train and in `_train_result`, so a field moved or inserted here has to be moved in
// both lists, and in the pickle's tuple as well.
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
    // None takes the fallback without any range check.
    if (!given) return fallback;
    // Python's repr gives the shortest digits that name the double, so 0.1 becomes "0.1" and is
    // parsed straight to a float, just as if it had been typed on a command line. The same text is
    // quoted in the error.
    const std::string text = py::repr(py::float_(*given));
    float value = 0;
    if (!numbers::parseReal(text, value) || !learning::acceptable(parameter, value)) {
        throw py::value_error(std::string(name) + " wants " + words::learningRange(parameter) +
                              ", not " + text);
    }
    return learning::orDefault(value, fallback);
}

// One of two names of a parameter (alpha or alfa, gamma or delta).
std::optional<double> either(const char* name, const py::handle& a, const char* other,
                             const py::handle& b, learning::Parameter parameter) {
    // One range text serves both names, so the two spellings are refused in the same words.
    const std::string range = words::learningRange(parameter);
    // Both names are read before they are compared: a value that cannot be read is reported ahead
    // of the clash between the names.
    const std::optional<double> first = realNumberOrNone(name, a, range);
    const std::optional<double> second = realNumberOrNone(name, b, range);
    if (first && second) {
        throw py::type_error(std::string("give ") + name + " or " + other + ", not both");
    }
    // With neither name given the result is empty, which learningValue turns into its fallback.
    return first ? first : second;
}

// Takes the opponent as a word or as a Policy object; either way the choice ends up in the
// settings, so the loop never plays through the Python object itself.
void readOpponent(const py::handle& opponent, trainloop::Settings& s) {
    if (py::isinstance<py::str>(opponent)) {
        const std::string text = word("opponent", opponent);
        if (!trainloop::readOpponent(text, s)) {
            throw py::value_error("opponent wants " + std::string(trainloop::kOpponentWords) +
                                  ", not " + std::string(py::repr(opponent)));
        }
        return;
    }
    // The type test comes first so that the cast cannot fail. A Policy whose asOpponent answers
    // false falls through to the same TypeError as an object of a foreign type.
    if (py::isinstance<Policy>(opponent) && opponent.cast<const Policy&>().asOpponent(s)) return;
    throw py::type_error("opponent wants a word (" + std::string(trainloop::kOpponentWords) +
                         ") or a MinimaxPolicy, RandomPolicy or NoisyMinimaxPolicy, not " +
                         kindOf(opponent));
}

py::tuple percents(const trainlog::Check::Shares& s) {
    return py::make_tuple(s.wins, s.draws, s.losses);
}

// What the callback answered: go on (None or True) or stop (False).
bool goOn(const py::object& answer) {
    // A Python function without a return statement answers None, so a callback that just prints
    // its Progress lets the run go on.
    if (answer.is_none()) return true;
    // numpy's boolean is no subclass of Python's bool, and its type is called numpy.bool_ or
    // numpy.bool depending on the release. Comparing the start of the type's name accepts both
    // without needing numpy here.
    if (PyBool_Check(answer.ptr()) ||
        std::string(Py_TYPE(answer.ptr())->tp_name).rfind("numpy.bool", 0) == 0) {
        return PyObject_IsTrue(answer.ptr()) == 1;
    }
    // Other values are refused, not tested for truth: a callback returning 0 or an empty list
    // raises instead of quietly ending the run.
    throw py::type_error("callback answers True or False (or None, to go on), not " +
                         kindOf(answer) + " " + std::string(py::repr(answer)));
}

// Runs `work`, a step of the run that calls into Python, keeping its failure for the end of the
// run: false when it failed. Python's end of a thread (an unwinding that is no exception) goes
// on through.
template <class Work>
bool kept(std::exception_ptr& failure, Work work) {
    try {
        work();
        return true;
#if defined(__GLIBCXX__)
    } catch (abi::__forced_unwind&) {
        // The GNU library unwinds the stack with this when a thread is ended from within, and
        // aborts the process if a handler swallows it. The clause has to stand before the
        // catch-all below, which would otherwise keep it as a failure.
        throw;
#endif
    } catch (...) {
        // Holds an exception of any type, a Python error as well as the TypeError of goOn, so that
        // nothing is thrown through the training loop.
        failure = std::current_exception();
        return false;
    }
}

// Reads all the arguments, runs the loop and reports. The table is first handed on at
// trainloop::run, so a refused argument leaves it as it was.
Trained train(learning::Table& table, const py::handle& learner, const py::handle& opponent,
              const py::handle& alpha, const py::handle& gamma, const py::handle& epsilon,
              const py::handle& second, const py::handle& games, const py::handle& chunk,
              const py::handle& seedGiven, const py::handle& untilCertified,
              const py::handle& callback, const py::handle& alfa, const py::handle& delta,
              const py::handle& untilBest) {
    trainloop::Settings s;
    if (!trainloop::readLearner(word("learner", learner), s)) {
        throw py::value_error("learner wants q or sarsa, not " + std::string(py::repr(learner)));
    }
    readOpponent(opponent, s);
    // The fallbacks differ in origin: alfa takes the training recipe's value, delta and epsilon
    // the learning library's defaults.
    s.alfa = learningValue("alpha", either("alpha", alpha, "alfa", alfa, learning::Parameter::Alfa),
                           learning::Parameter::Alfa, trainloop::recipe::kAlfa);
    s.delta =
        learningValue("gamma", either("gamma", gamma, "delta", delta, learning::Parameter::Delta),
                      learning::Parameter::Delta, learning::kDefaultDelta);
    s.epsilon = learningValue(
        "epsilon",
        realNumberOrNone("epsilon", epsilon, words::learningRange(learning::Parameter::Epsilon)),
        learning::Parameter::Epsilon, learning::kDefaultEpsilon);
    // When None is given, s.second keeps the value that Settings starts with; there is no fallback
    // here as there is for the learning parameters.
    const std::optional<double> share = realNumberOrNone("second", second, "a share from 0 to 1");
    if (share) {
        // The share goes through its repr for the same reason as in learningValue: 0.9 is parsed
        // from the text "0.9".
        const std::string text = py::repr(py::float_(*share));
        if (!numbers::parseShare(text, s.second)) {
            throw py::value_error("second wants a share from 0 to 1, not " + text);
        }
    }
    // Both counts start at 1, so a run of no games or a chunk of none is refused before the loop
    // sees it.
    s.maxGames = wholeNumber("games", games, 1, kMostCount);
    s.chunk = wholeNumber("chunk", chunk, 1, kMostCount);
    const std::optional<std::uint32_t> seed = seedOf("seed", seedGiven);
    // A drawn seed is stored in the settings like a given one, so that the result can tell it and
    // the run can be replayed.
    s.seed = seed ? *seed : freshSeed();
    s.untilCertified = flag("until_certified", untilCertified);
    s.untilBest = flag("until_best", untilBest);
    // Tested now so that a value that cannot be called is refused as an argument, not as a failure
    // of the first check.
    if (!callback.is_none() && !PyCallable_Check(callback.ptr())) {
        throw py::type_error("callback wants a function of one Progress, or None");
    }

    // The run seeds this thread's stream; whoever called (an outer run whose callback this is,
    // an environment asking a Python opponent) finds its own as it was.
    const ThreadStreamKept callersStream;
    // The games run without the interpreter's lock; it is taken back to tell a check to the
    // callback and, now and then during a chunk, to look for a signal (Ctrl-C): a Python error
    // ends the run after the game in progress, with the table whole, and is raised here. At
    // the interpreter's exit the run stops after the game in progress.
    std::atomic<bool> stop{false};
    // Declared after `stop`, which it is handed, and therefore destroyed before it. It also
    // outlives the block below, so it covers the whole time the loop runs.
    const StopAtExit atExit(stop);
    std::exception_ptr failure;
    trainloop::Result r;
    {
        // Lives as long as this inner block: the lock is back before a kept failure is rethrown or
        // the result is built, both of which lead into Python objects.
        const WithoutLock unlocked;
        auto heard = [&]() {
            // PyErr_CheckSignals runs the pending Python signal handlers and leaves an error set
            // if one raised. error_already_set takes that error out of the interpreter and carries
            // it as a C++ exception. Python runs its handlers on the main thread, so a run on
            // another thread gets 0 here.
            if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        };
        r = trainloop::run(
            table, s,
            [&](const trainloop::Progress& p) {
                // Taken before anything else in the callable, since what follows calls into
                // Python; it is released again when the callable returns.
                const py::gil_scoped_acquire hold;
                // A check may still come after a failure, for instance one kept during a chunk.
                // Returning at once keeps the callback from being called again and the first
                // failure from being overwritten by a second.
                if (failure || exiting()) return false;
                bool more = true;
                const bool fine = kept(failure, [&] {
                    // Signals are heard ahead of the callback, and also when there is none: a
                    // Ctrl-C waiting at a check ends the run without a further call.
                    heard();
                    // pybind11 hands Python a copy of `p`, so a callback may collect its Progress
                    // objects and read them after the run. Without a callback `more` stays true.
                    if (!callback.is_none()) more = goOn(callback(p));
                });
                // False ends the run in two cases, a failure or a callback's answer of False. They
                // part ways later: just the failure is raised, while the answer leads to an
                // ordinary result.
                return fine && more;
            },
            &stop,
            [&](long long, long long) {
                const py::gil_scoped_acquire hold;
                if (failure) return;
                // This callable returns nothing, so it ends the run through the flag that is also
                // given to StopAtExit.
                if (!kept(failure, heard)) stop = true;
            });
    }
    // Rethrown in the calling thread with the lock held, where pybind11 turns it into the Python
    // exception. The figures in `r` are lost then, but the table keeps what it has learned.
    if (failure) std::rethrow_exception(failure);
    return {r.games, s.seed, r.seconds, r.certified, r.best, r.stopped};
}

// The inverse of the pickle made in bindTrain. The figures are known by their place alone, so the
// order here and in that tuple has to change together, and the count with them.
trainloop::Progress restoredProgress(const py::tuple& state) {
    if (state.size() != 13) throw py::value_error("a Progress is made of 13 figures");
    trainloop::Progress p;
    trainlog::Check& c = p.check;
    // Zero is allowed here, unlike in train, because the first check comes before a game is
    // played.
    c.games = wholeNumber("games", state[0], 0, kMostCount);
    c.worstFirst = static_cast<int>(wholeNumber("first", state[1], -1, 1));
    c.worstSecond = static_cast<int>(wholeNumber("second", state[2], -1, 1));
    c.reached = static_cast<unsigned long>(wholeNumber("reached", state[3], 0, 19683));
    c.suboptimal = static_cast<unsigned long>(wholeNumber("suboptimal", state[4], 0, 19683));
    // Listed in the order of the pickle: state[5] goes to first.wins, state[8] to second.wins and
    // state[10] to second.losses.
    double* shares[] = {&c.first.wins,  &c.first.draws,  &c.first.losses,
                        &c.second.wins, &c.second.draws, &c.second.losses};
    for (std::size_t i = 0; i < 6; ++i) {
        *shares[i] = *realNumberOrNone("a share", state[5 + i], "a percent");
    }
    p.seconds = *realNumberOrNone("seconds", state[11], "a number of seconds");
    p.givingAway = static_cast<std::size_t>(wholeNumber("giving_away", state[12], 0, 19683));
    return p;
}

// The defaults in this text, such as 0.2, 500 and 1,000,000, are written by hand, while the
// signature put before it takes the opponent, games and chunk from the recipe's constants. A
// change of the recipe has to be repeated here.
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
callback         called with a Progress at every check, between chunks; an
                 answer of False ends the run there (None or True go on)

Rewards are 100 a win, -50 a draw, -100 a loss. A value out of its range is a
ValueError, in the tools' words; a value of the wrong kind a TypeError.
Training runs without the interpreter's lock: other threads run meanwhile,
and two tables train in two threads at once. Ctrl-C ends the run after the
game in progress and raises KeyboardInterrupt; the table is whole and can be
saved. At the interpreter's exit a run still going stops after its game.
Returns a TrainResult.)";

}  // namespace

void bindTrain(py::module_& m) {
    // No py::init is bound: Python gets a Progress as the callback's argument or out of a pickle.
    py::class_<trainloop::Progress> progress(
        m, "Progress", py::is_final(), "What a check found, as `trisolo-tools train` prints it.");
    wholeInstancesOnly(progress, Making::ByConstructor);
    progress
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
        .def(
            "__repr__",
            [](const trainloop::Progress& p) {
                // Gives for example "<Progress games=500 first=draw second=loss suboptimal=12
                // giving_away=3>"; the shares, the reached positions and the seconds are left out.
                return "<Progress games=" + std::to_string(p.check.games) +
                       " first=" + exact::outcomeText(p.check.worstFirst) +
                       " second=" + exact::outcomeText(p.check.worstSecond) +
                       " suboptimal=" + std::to_string(p.check.suboptimal) +
                       " giving_away=" + std::to_string(p.givingAway) + ">";
            },
            signedDoc("__repr__(self)", "The check's main figures.").c_str());
    // A pair in pickle's reduce form, a callable and the tuple of its arguments. The figures sit
    // in one tuple more because they are passed as a single argument. Pickle stores the callable
    // by its module and name, so renaming it would make saved pickles unreadable.
    picklable(progress, [](const trainloop::Progress& p) {
        const trainlog::Check& c = p.check;
        return py::make_tuple(py::module_::import("trisolo._pickles").attr("progress"),
                              py::make_tuple(py::make_tuple(
                                  c.games, c.worstFirst, c.worstSecond, c.reached, c.suboptimal,
                                  c.first.wins, c.first.draws, c.first.losses, c.second.wins,
                                  c.second.draws, c.second.losses, p.seconds, p.givingAway)));
    });
    m.def("_progress", &restoredProgress, py::arg("figures"),
          signedDoc("_progress(figures)", "The Progress a pickle names.").c_str());

    py::class_<Trained> result(m, "TrainResult", py::is_final(), "What a training run did.");
    wholeInstancesOnly(result, Making::ByConstructor);
    result.def_readonly("games", &Trained::games, "Games played.")
        .def_readonly("seed", &Trained::seed, "The run's seed: train(..., seed=it) replays it.")
        .def_readonly("seconds", &Trained::seconds, "Seconds the run took.")
        .def_readonly("certified", &Trained::certified,
                      "Whether the last check found the table unbeatable from both seats.")
        .def_readonly("best", &Trained::best,
                      "Whether it also found the best shares an unbeatable player has against "
                      "the random player, from both seats.")
        .def_readonly("stopped", &Trained::stopped,
                      "Ended by the callback, an error or the interpreter's exit before its games "
                      "ran out, short of its target.")
        .def(
            "__repr__",
            [](const Trained& o) {
                // The flags are spelled as Python writes them, since std::to_string would give 1
                // and 0.
                return "<TrainResult games=" + std::to_string(o.games) +
                       " seed=" + std::to_string(o.seed) +
                       " certified=" + (o.certified ? "True" : "False") +
                       " best=" + (o.best ? "True" : "False") +
                       " stopped=" + (o.stopped ? "True" : "False") + ">";
            },
            signedDoc("__repr__(self)", "The run's figures.").c_str());
    // Here the figures are the arguments themselves, six of them, with no inner tuple as Progress
    // has.
    picklable(result, [](const Trained& o) {
        return py::make_tuple(
            py::module_::import("trisolo._pickles").attr("train_result"),
            py::make_tuple(o.games, o.seed, o.seconds, o.certified, o.best, o.stopped));
    });
    // The parameters stand in the order of the fields of Trained and of the pickle above. Games
    // may be 0, as a callback can end a run at its first check.
    m.def(
        "_train_result",
        [](const py::handle& games, const py::handle& seed, const py::handle& seconds,
           const py::handle& certified, const py::handle& best, const py::handle& stopped) {
            return Trained{wholeNumber("games", games, 0, kMostCount),
                           *seedOf("seed", seed),
                           *realNumberOrNone("seconds", seconds, "a number of seconds"),
                           flag("certified", certified),
                           flag("best", best),
                           flag("stopped", stopped)};
        },
        py::arg("games"), py::arg("seed"), py::arg("seconds"), py::arg("certified"),
        py::arg("best"), py::arg("stopped"),
        signedDoc("_train_result(games, seed, seconds, certified, best, stopped)",
                  "The TrainResult a pickle names.")
            .c_str());

    // pybind11 matches these names to the parameters of the C++ function by position, so the list
    // has to keep train's order: alfa, delta and until_best come last in both. Everything after
    // the table is taken by keyword only.
    m.def("train", &train, py::arg("table"), py::kw_only(), py::arg("learner") = "q",
          py::arg("opponent") = trainloop::recipe::kOpponent, py::arg("alpha") = py::none(),
          py::arg("gamma") = py::none(), py::arg("epsilon") = py::none(),
          py::arg("second") = py::none(), py::arg("games") = trainloop::recipe::kMostGames,
          py::arg("chunk") = trainloop::recipe::kChunk, py::arg("seed") = py::none(),
          py::arg("until_certified") = true, py::arg("callback") = py::none(),
          py::arg("alfa") = py::none(), py::arg("delta") = py::none(), py::arg("until_best") = true,
          signedDoc(("train(table, *, learner='q', opponent='" +
                     std::string(trainloop::recipe::kOpponent) +
                     "', alpha=None, gamma=None, epsilon=None, second=None, games=" +
                     std::to_string(trainloop::recipe::kMostGames) +
                     ", chunk=" + std::to_string(trainloop::recipe::kChunk) +
                     ", seed=None, until_certified=True, callback=None, alfa=None, delta=None, "
                     "until_best=True)")
                        .c_str(),
                    kTrainDoc)
              .c_str());
}

}  // namespace python
