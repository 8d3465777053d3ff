/*
 * Turns the argument strings into Settings in one pass from left to right: the mode, then what
 * argsOf() says that mode reads, purely by position. The pass ends at the first argument it cannot
 * accept, with settings filled up to there, so they are fit to run only when the result is Run.
 * The conversions report no errors: text without a number becomes 0 and then meets the same checks
 * as a typed 0.
 */
#include "driver/CommandLine.h"

#include <climits>
#include <cstdlib>
#include <limits>

namespace commandline {

// strtoll itself saturates at the limits of long long, so a number of any length still ends at the
// right end of int: "99999999999" gives INT_MAX, "12abc" gives 12. The text must not be null.
int toInt(const char* text) {
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

float toFloat(const char* text) {
    // strtod also takes exponents, "inf" and "nan". "1e39" is finite as a double but beyond float,
    // so it becomes infinity below; a NaN fails both comparisons and passes through the cast.
    // Judging such values is left to the caller.
    const double value = std::strtod(text, nullptr);
    // Narrowing a finite double beyond the float range is undefined; give it the infinity
    // that IEEE rounding would.
    if (value > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (value < -std::numeric_limits<float>::max()) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

namespace {

// The optional-group settings of a mode, in the order they follow its required arguments.
enum class Field { Epsilon, Alfa, Delta, Threads };

// What a mode reads after its number. Only the first groupSize entries of group count, at most 4;
// the others are zero-initialised, which reads as Epsilon, so they must not be looked at.
struct ModeArgs {
    bool needsFile;
    bool fileRequired;  // no default file name: missing means usage
    bool needsIterations;
    int groupSize;
    Field group[4];
};

// The order inside each group is the order on the command line: in mode 1, "f.dat 0.5" sets alfa
// to 0.5 and leaves delta at its start value. The default row is mode 6, since the caller has
// already turned away numbers outside 1 to 6.
ModeArgs argsOf(int mode) {
    using F = Field;
    switch (mode) {
        case 1:
            return {true, false, false, 2, {F::Alfa, F::Delta}};
        case 2:
            return {true, true, true, 4, {F::Epsilon, F::Alfa, F::Delta, F::Threads}};
        case 3:
            return {false, false, false, 0, {}};
        case 4:
            return {true, false, false, 3, {F::Epsilon, F::Alfa, F::Delta}};
        case 5:
            return {true, true, true, 3, {F::Epsilon, F::Alfa, F::Delta}};
        default:
            return {true, true, true, 3, {F::Alfa, F::Delta, F::Threads}};
    }
}

// The member's type is written with its namespace because this struct has the same name. The two
// pointers refer to string literals, so they stay valid for the whole run.
struct Parameter {
    learning::Parameter parameter;
    const char* name;
    const char* need;
};

// Threads must be handled before calling this, as the default would describe it as delta.
Parameter parameterOf(Field field) {
    switch (field) {
        case Field::Epsilon:
            return {learning::Parameter::Epsilon, "epsilon", "serve un numero finito"};
        case Field::Alfa:
            return {learning::Parameter::Alfa, "alfa", "serve un numero da 0 a 1"};
        default:
            return {learning::Parameter::Delta, "delta", "serve un numero da 0 a 1"};
    }
}

}  // namespace

ParseResult parseCommandLine(int argc, const char* const argv[], Settings& settings) {
    if (argc < 2) return ParseResult::Usage;
    // Starts afresh, so a Settings used before carries nothing over, an old refusal included. With
    // no argument at all it is left as it came.
    settings = Settings{};
    settings.mode = toInt(argv[1]);
    // A word such as "abc" converts to 0 and ends here, while "2x" runs as mode 2.
    if (settings.mode < 1 || settings.mode > 6) return ParseResult::BadMode;

    const ModeArgs args = argsOf(settings.mode);
    int next = 2;
    if (args.needsFile) {
        if (next < argc) {
            settings.fileName = argv[next];
        } else if (args.fileRequired) {
            return ParseResult::Usage;
        }
        // Steps on even when the name was left out, so next may pass argc by one; the tests below
        // therefore compare with < and >= and not for equality.
        ++next;
    }
    if (args.needsIterations) {
        if (next >= argc) return ParseResult::Usage;
        settings.iterations = toInt(argv[next++]);
    }
    // A group given in part sets what it gives; the rest keep their start values.
    for (int k = 0; k < args.groupSize && next < argc; ++k) {
        const char* text = argv[next++];
        if (args.group[k] == Field::Threads) {
            settings.n_thread = toInt(text);
            // An enormous number has saturated to INT_MAX by now, so it is refused here and does
            // not wrap to a small count. 256 passes, 257 does not.
            if (settings.n_thread > kMostThreads) {
                settings.refusal = std::string("Parametro n_thread non valido: ") + text +
                                   " (al massimo " + std::to_string(kMostThreads) + " thread)";
                return ParseResult::Refused;
            }
            continue;
        }
        const Parameter p = parameterOf(args.group[k]);
        // A reference into settings, so the value is stored before it is judged, and the check
        // sees the float the run would use and not the wider double.
        float& value = p.parameter == learning::Parameter::Epsilon ? settings.epsilon
                       : p.parameter == learning::Parameter::Alfa  ? settings.alfa
                                                                   : settings.delta;
        value = toFloat(text);
        if (!learning::acceptable(p.parameter, value)) {
            settings.refusal =
                std::string("Parametro ") + p.name + " non valido: " + text + " (" + p.need + ")";
            return ParseResult::Refused;
        }
    }
    // Catches a name given as an empty argument, since an omitted one keeps its default. It comes
    // after the group, so a bad parameter is reported first.
    if (args.needsFile && settings.fileName.empty()) {
        settings.refusal = "Nome del file vuoto: serve il nome del file usato dall'AI";
        return ParseResult::Refused;
    }
    return ParseResult::Run;
}

// Built on the first call and kept, so the reference stays valid. The accented letters are single
// Latin-1 bytes; a hex escape swallows any hex digit after it, so the character that follows one
// must not be 0-9 or a-f.
const std::string& usageText() {
    static const std::string text =
        "Uso del programma:\n"
        "trisolo.exe <modalit\xE0> <opzioni>\n"
        "Modalit\xE0:\n"
        "1: Umano vs Q-Learning (gioco normale)\n"
        "   *Opzioni* :\n"
        "   <nome file> : Il nome del file usato dall'AI\n"
        "   {alfa:0.3, delta:0.8} da usare in Q-Learning\n"
        "\n"
        "2: Training automatico (policy evaluation with Sarsa) usando come avversario "
        "l'algoritmo Max-Min applicato all'albero degli stati possibili\n"
        "   *Opzioni* :\n"
        "   <nome file> : Il nome del file usato dall'AI\n"
        "   <numero iterazioni> p.s.: ... per ogni thread\n"
        "   {epsilon:0.8} : il valore da usare per la politica epsilon-greedy\n"
        "   {alfa:0.3, delta:0.8} da usare in Sarsa\n"
        "   {n_thread:1} numero di thread da usare\n"
        "\n"
        "3: Umano vs algoritmo Max-Min\n"
        "   *Opzioni* Nessuna:\n"
        "\n"
        "4: Umano vs Sarsa\n"
        "   *Opzioni* :\n"
        "   <nome file> : Il nome del file usato dall'AI\n"
        "   {epsilon:0.8} : il valore da usare per la politica epsilon-greedy\n"
        "   {alfa:0.3, delta:0.8} da usare in Sarsa\n"
        "\n"
        "5: Training automatico (policy evaluation with Sarsa) usando come avversario "
        "computer-random\n"
        "   *Opzioni* :\n"
        "   <nome file> : Il nome del file usato dall'AI\n"
        "   <numero iterazioni>\n"
        "   {epsilon:0.8} : il valore da usare per la politica epsilon-greedy\n"
        "   {alfa:0.3, delta:0.8} da usare in Sarsa\n"
        "\n"
        "6: Training automatico (policy improvement with Q-Learning) usando come avversario "
        "l'algoritmo Max-Min applicato all'albero degli stati possibili\n"
        "   *Opzioni* :\n"
        "   <nome file> : Il nome del file usato dall'AI\n"
        "   <numero iterazioni> p.s.: ... per ogni thread\n"
        "   {alfa:0.3, delta:0.8} da usare in Sarsa\n"
        "   {n_thread:1} numero di thread da usare\n"
        "\n";
    return text;
}

}  // namespace commandline
