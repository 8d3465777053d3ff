/*
 * Offers the players to Python as policies that answer a position with a cell, or with the chance
 * of each cell. A subclass gives Policy a player and a seed; Policy::move then asks that player,
 * drawing from the stream it is handed, which for a call from Python is the policy's own. Except
 * for the greedy policy, probabilities works out the chances without asking the player, so a
 * change in how a player draws must be matched here. bindPolicies registers the base before its
 * subclasses, as pybind11 requires, and adds the functions for pickles, opponent words and
 * drawings.
 */
#include "python/Policies.h"

#include <pybind11/stl.h>

#include <string>
#include <utility>

#include "base/Numbers.h"
#include "board/StdState.h"
#include "players/Minimax.h"
#include "python/Arguments.h"
#include "python/Classes.h"
#include "python/Errors.h"
#include "service/BoardPicture.h"
#include "service/NamedPlayers.h"

namespace python {

namespace py = pybind11;
using namedplayers::Kind;

namespace {

// What the players that read no table are built on.
learning::Table& noTable() {
    // Built at the first call and kept to the end of the process, so a reference to it stays valid
    // for any player.
    static learning::Table unused;
    return unused;
}

// The player is made for the agent's sign whichever side is to move; Policy::move makes up for
// that by passing the board as fromMover gives it. Only the noisy kind is given a p other than 0.
std::unique_ptr<IPlayer> made(Kind kind, float p, learning::Table& table) {
    return namedplayers::make({kind, p}, learning::kAgentSign, table, {});
}

// Looks at free cells alone: a game already won may still have some, so callers check requireMover
// first.
std::vector<int> legal(const Position& p) {
    std::vector<int> cells;
    for (int cell = 0; cell < 9; ++cell) {
        if (p.cells[cell] == 0) cells.push_back(cell);
    }
    return cells;
}

std::vector<int> best(const Position& p) {
    return board::cellsOfMask(minimax::bestMoves(p.board(), p.toMove));
}

// Keeps the chances from being worked out for a finished game, where the free cells left over
// would otherwise pass for legal moves.
void requireMover(const Position& p) {
    if (p.over()) raiseIllegalMove("no move: " + p.whyNoMove());
}

// `share` spread evenly over `cells`, added to `into`.
void spread(std::map<int, double>& into, const std::vector<int>& cells, double share) {
    // Adds rather than assigns, so a cell that appears in two spreads gets the sum. An empty list
    // adds nothing, and the division is not reached.
    for (const int cell : cells) into[cell] += share / static_cast<double>(cells.size());
}

class GreedyPolicy : public Policy {
public:
    // The seed is a fixed 0, so none is asked of the system.
    explicit GreedyPolicy(learning::Table& table)
        : Policy(made(Kind::Q, 0, table), 0), values(table) {}
    std::map<int, double> probabilities(const Position& p) override {
        // Asks the player itself and gives its cell the whole chance; the check for a finished
        // game happens inside move.
        return {{move(p, own), 1.0}};
    }
    // False, with the settings untouched: this policy does not name an opponent for the training
    // loop, as the other three do.
    bool asOpponent(trainloop::Settings&) const override { return false; }
    // Not owned: the constructor's binding keeps the Python table alive for as long as the policy.
    learning::Table& values;
};

class MinimaxPolicy : public Policy {
public:
    explicit MinimaxPolicy(std::optional<std::uint32_t> seed)
        : Policy(made(Kind::Minimax, 0, noTable()), seed) {}
    std::map<int, double> probabilities(const Position& p) override {
        requireMover(p);
        std::map<int, double> chances;
        // With three best moves each gets 1/3; the other legal cells are absent from the map, not
        // listed with 0.
        spread(chances, best(p), 1.0);
        return chances;
    }
    bool asOpponent(trainloop::Settings& s) const override {
        s.opponent = Kind::Minimax;
        return true;
    }
};

class RandomPolicy : public Policy {
public:
    explicit RandomPolicy(std::optional<std::uint32_t> seed)
        : Policy(made(Kind::Random, 0, noTable()), seed) {}
    std::map<int, double> probabilities(const Position& p) override {
        requireMover(p);
        std::map<int, double> chances;
        spread(chances, legal(p), 1.0);
        return chances;
    }
    bool asOpponent(trainloop::Settings& s) const override {
        s.opponent = Kind::Random;
        return true;
    }
};

class NoisyMinimaxPolicy : public Policy {
public:
    NoisyMinimaxPolicy(float p, std::optional<std::uint32_t> seed)
        : Policy(made(Kind::Noisy, p, noTable()), seed), p(p) {}
    std::map<int, double> probabilities(const Position& position) override {
        requireMover(position);
        std::map<int, double> chances;
        // As the player draws: a random move with probability p, else a best one.
        const double noise = p >= 1 ? 1.0 : static_cast<double>(p);
        spread(chances, legal(position), noise);
        // The random draw may hit a best move too, so the shares add up. With p 0.25, five legal
        // cells and two best ones, each legal cell gets 0.05 and each best one 0.375 more: three
        // cells at 0.05 and two at 0.425, together 1.
        spread(chances, best(position), 1.0 - noise);
        return chances;
    }
    bool asOpponent(trainloop::Settings& s) const override {
        s.opponent = Kind::Noisy;
        s.noise = p;
        return true;
    }
    float p;
};

// Reads p from Python and refuses None, for p has no default. Going through the text holds Python
// callers to the same range and rule as the tools.
float shareOf(const py::handle& given) {
    const std::optional<double> p = realNumberOrNone("p", given, "a share from 0 to 1");
    if (!p) throw py::type_error("p wants a number, not NoneType");
    float share = 0;
    // The tools' rule for P, on the number's shortest text.
    const std::string text = py::repr(py::float_(*p));
    if (!numbers::parseShare(text, share)) {
        throw py::value_error("p wants a share from 0 to 1, not " + text);
    }
    return share;
}

// The constructor of a policy that takes only its seed.
template <class P>
auto seeded() {
    // The seed is taken as a bare handle, so that seedOf does the checking and not pybind11's own
    // conversion.
    return py::init(
        [](const py::handle& seed) { return std::make_unique<P>(seedOf("seed", seed)); });
}

// A seeded policy made again as it stood: its kind, its p, and its stream, so that the copy
// draws what the original would have drawn next.
std::unique_ptr<Policy> restoredPolicy(const py::handle& kind, const py::handle& p,
                                       const py::handle& seed, const py::handle& position) {
    const std::string name = word("kind", kind);
    std::unique_ptr<Policy> made;
    const std::optional<std::uint32_t> first = seedOf("seed", seed);
    // Without a seed the stream would start from one of the system's, and the saved position would
    // then point into a different stream.
    if (!first) throw py::value_error("a pickled policy has its seed");
    if (name == "minimax") {
        // For minimax and random the p argument is ignored; their pickles carry None there.
        made = std::make_unique<MinimaxPolicy>(first);
    } else if (name == "random") {
        made = std::make_unique<RandomPolicy>(first);
    } else if (name == "noisy") {
        made = std::make_unique<NoisyMinimaxPolicy>(shareOf(p), first);
    } else {
        throw py::value_error("kind wants minimax, random or noisy, not " + name);
    }
    // Turns away a float such as 3.0 before the cast, since only objects with __index__ pass.
    if (!PyIndex_Check(position.ptr())) throw py::type_error("position wants a whole number");
    // The constructor has started the stream at its beginning; this moves it to where the original
    // stood.
    made->own.restore(*first, position.cast<std::uint64_t>());
    return made;
}

// Pickles a policy as a call to the Python function seeded_policy with kind, p, seed and stream
// position, the order restoredPolicy takes them in. The kind must be one of the words
// restoredPolicy knows, and "noisy" only for NoisyMinimaxPolicy, or the cast below throws. The
// lambda keeps the pointer and not a copy of the word, so it needs a string that lasts, such as a
// literal.
template <class Class>
void picklableSeeded(Class& cls, const char* kind) {
    picklable(cls, [kind](const typename Class::type& policy) {
        // This body is compiled for each seeded class, so the cast goes by way of the common base
        // and is reached only for "noisy". Widening p from float to double loses nothing.
        const py::object p =
            std::string(kind) == "noisy"
                ? py::object(py::float_(static_cast<double>(
                      dynamic_cast<const NoisyMinimaxPolicy&>(static_cast<const Policy&>(policy))
                          .p)))
                : py::object(py::none());
        return py::make_tuple(py::module_::import("trisolo._pickles").attr("seeded_policy"),
                              py::make_tuple(kind, p, policy.own.seed(), policy.own.position()));
    });
}

const char* const kSeedDoc = R"(
`seed` (0 to 4294967295) starts the policy's own random stream, so that its
moves replay; None takes one from the system, which `seed` then tells.)";

}  // namespace

// Takes ownership of the player. An empty seed lets the stream take one from the system.
Policy::Policy(std::unique_ptr<IPlayer> player, std::optional<std::uint32_t> seed)
    : own(seed), player(std::move(player)) {}

// Plays one move with the draws taken from the given stream, so a caller can use the policy
// without advancing its own. The use must be made before getAction and last until it returns,
// which is why it is a named local and not a temporary.
int Policy::move(const Position& position, Stream& stream) {
    requireMover(position);
    StdState state(position.fromMover());
    const Stream::Use use(stream);
    return player->getAction(&state);
}

namespace {

// Makes an opponent from a word of the tools. A word that cannot be read and one that names
// another kind of player end in the same error, since those others have no policy here. The seed
// is a fixed 0, so a policy made this way starts the same stream each time.
std::unique_ptr<Policy> ofWord(const std::string& word) {
    namedplayers::Named named;
    if (namedplayers::read(word, named)) {
        switch (named.kind) {
            case Kind::Minimax:
                return std::make_unique<MinimaxPolicy>(0);
            case Kind::Random:
                return std::make_unique<RandomPolicy>(0);
            case Kind::Noisy:
                return std::make_unique<NoisyMinimaxPolicy>(named.p, 0);
            default:
                break;
        }
    }
    throw py::value_error(
        "an opponent by its word is minimax, random or noisy:P with P from 0 "
        "to 1, not '" +
        word + "'; for a table's agent give GreedyPolicy(table)");
}

}  // namespace

void bindPolicies(py::module_& m) {
    py::class_<Policy> base(
        m, "Policy",
        R"(A player asked one move at a time: policy(position) is the cell it plays,
policy.action_probabilities(position) the chance of each legal move. Either
side may be to move. The module's policies are its subclasses.)");
    wholeInstancesOnly(base, Making::ByConstructor);
    notPicklable(base);
    // Each call draws from the policy's own stream, so a repeated call on the same position may
    // give another cell.
    base.def(
            "__call__", [](Policy& p, const Position& position) { return p.move(position, p.own); },
            py::arg("position"),
            signedDoc("__call__(self, position)",
                      "The cell the policy plays in `position`; IllegalMoveError when nobody is "
                      "to move.")
                .c_str())
        .def("action_probabilities", &Policy::probabilities, py::arg("position"),
             signedDoc(
                 "action_probabilities(self, position)",
                 "{cell: chance} over the legal moves of `position`, as the policy draws them.")
                 .c_str())
        .def_property_readonly(
            "seed", [](const Policy& p) { return p.own.seed(); },
            "The seed the policy's own stream started from.");

    py::class_<GreedyPolicy, Policy> greedy(
        m, "GreedyPolicy", py::is_final(),
        signedDoc("GreedyPolicy(table)",
                  R"(The Q-learning agent's greedy choice on `table`, without learning or
exploring: a move that wins at once first, then the first largest value.
It only reads the table: a position it has no record of counts as one of
zeros, and none is added. What judge() and eval judge.)")
            .c_str());
    wholeInstancesOnly(greedy, Making::ByConstructor);
    // The policy holds only a reference to the table, so keep_alive ties the table's life
    // (argument 2) to the policy's (argument 1); without it, Python could free a table the policy
    // still reads.
    greedy
        .def(py::init<learning::Table&>(), py::arg("table"), py::keep_alive<1, 2>(),
             signedDoc("__init__(self, table)", "The greedy choice on `table`.").c_str())
        .def_property_readonly(
            "table", [](const GreedyPolicy& p) -> learning::Table& { return p.values; },
            py::return_value_policy::reference_internal, "The table it plays from.");
    // The table travels inside the pickle as the constructor's argument. Casting by reference
    // hands over the table itself rather than a copy, and no stream is saved.
    picklable(greedy, [](const GreedyPolicy& p) {
        const py::object policy = py::module_::import("trisolo._core").attr("GreedyPolicy");
        return py::make_tuple(
            policy, py::make_tuple(py::cast(p.values, py::return_value_policy::reference)));
    });

    py::class_<MinimaxPolicy, Policy> minimax(
        m, "MinimaxPolicy", py::is_final(),
        signedDoc(
            "MinimaxPolicy(*, seed=None)",
            (std::string("The perfect player: a move of best value, drawn evenly among the "
                         "best moves\nof the solved game, as the tools' minimax player plays.") +
             kSeedDoc)
                .c_str())
            .c_str());
    wholeInstancesOnly(minimax, Making::ByConstructor);
    // The seed must be given by name; leaving it out is the same as passing None.
    minimax.def(seeded<MinimaxPolicy>(), py::kw_only(), py::arg("seed") = py::none(),
                signedDoc("__init__(self, *, seed=None)", "The perfect player.").c_str());
    picklableSeeded(minimax, "minimax");

    py::class_<RandomPolicy, Policy> random(
        m, "RandomPolicy", py::is_final(),
        signedDoc("RandomPolicy(*, seed=None)",
                  (std::string("A legal move drawn evenly, as the program's random player plays.") +
                   kSeedDoc)
                      .c_str())
            .c_str());
    wholeInstancesOnly(random, Making::ByConstructor);
    random.def(seeded<RandomPolicy>(), py::kw_only(), py::arg("seed") = py::none(),
               signedDoc("__init__(self, *, seed=None)", "A legal move drawn evenly.").c_str());
    picklableSeeded(random, "random");

    py::class_<NoisyMinimaxPolicy, Policy> noisy(
        m, "NoisyMinimaxPolicy", py::is_final(),
        signedDoc(
            "NoisyMinimaxPolicy(p, *, seed=None)",
            (std::string("A minimax player that errs: with probability `p` (0 to 1) a legal "
                         "move drawn\nevenly, else a best move, as the tools' noisy:P plays.") +
             kSeedDoc)
                .c_str())
            .c_str());
    wholeInstancesOnly(noisy, Making::ByConstructor);
    noisy
        .def(py::init([](const py::handle& p, const py::handle& seed) {
                 // p and seed arrive unconverted, so shareOf and seedOf decide what is accepted
                 // and word the errors.
                 return std::make_unique<NoisyMinimaxPolicy>(shareOf(p), seedOf("seed", seed));
             }),
             py::arg("p"), py::kw_only(), py::arg("seed") = py::none(),
             signedDoc("__init__(self, p, *, seed=None)", "A minimax player that errs.").c_str())
        .def_readonly("p", &NoisyMinimaxPolicy::p, "The chance of a random move.");
    picklableSeeded(noisy, "noisy");

    // The C++ end of unpickling: it checks its arguments again, since anyone can call it from
    // Python.
    m.def("_seeded_policy", &restoredPolicy, py::arg("kind"), py::arg("p"), py::arg("seed"),
          py::arg("position"),
          signedDoc("_seeded_policy(kind, p, seed, position)",
                    "The seeded policy a pickle names, its stream where it stood.")
              .c_str());
    m.def(
        "_policy", [](const py::handle& given) { return ofWord(word("opponent", given)); },
        py::arg("word"),
        signedDoc("_policy(word)", "The policy a word of the tools names.").c_str());
    // Draws the board as it stands and not as seen by the side to move, unlike what the players
    // are given.
    m.def(
        "_drawing", [](const Position& p) { return boardpicture::draw(p.board()); },
        py::arg("position"),
        signedDoc("_drawing(position)", "The board as the tools draw it, the free cells numbered.")
            .c_str());
}

}  // namespace python
