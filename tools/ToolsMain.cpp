// trisolo-tools: looks into what the agents learned, without changing it.

#include <iostream>
#include <string>
#include <vector>

#include "tools/Curve.h"
#include "tools/Eval.h"
#include "tools/Inspect.h"

namespace {

const char* const kHelp =
    "usage: trisolo-tools COMMAND [ARGUMENTS]\n"
    "  show FILE [ID ...]          draw the records of a data file, best move marked\n"
    "  export FILE                 the records of a data file as CSV, one row per move\n"
    "  check FILE                  validate a data file; exit status 1 if it is damaged\n"
    "  eval FILE [GAMES]           judge the learned greedy policy (default 1000 games a seat)\n"
    "  curve [LOG] [--window N] [--svg FILE]\n"
    "                              learning curve of a training run's output, CSV or SVG\n"
    "  help                        this list\n";

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty()) {
        std::cerr << kHelp;
        return 2;
    }
    const std::string& command = words[0];
    const std::vector<std::string> args(words.begin() + 1, words.end());
    if (command == "help" || command == "--help" || command == "-h") {
        std::cout << kHelp;
        return 0;
    }
    if (command == "show") return inspect::runShow(args, std::cout, std::cerr);
    if (command == "export") return inspect::runExport(args, std::cout, std::cerr);
    if (command == "check") return inspect::runCheck(args, std::cout, std::cerr);
    if (command == "eval") return eval::runEval(args, std::cout, std::cerr);
    if (command == "curve") return curve::runCurve(args, std::cin, std::cout, std::cerr);
    std::cerr << "trisolo-tools: unknown command '" << command << "'\n" << kHelp;
    return 2;
}
