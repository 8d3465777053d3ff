// trisolo-tools: looks into what the agents learned, and lets a person play against them.

#include <CLI/CLI.hpp>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/Console.h"
#include "base/Stop.h"
#include "tools/common/Options.h"
#include "tools/curve/Curve.h"
#include "tools/eval/Eval.h"
#include "tools/inspect/Inspect.h"
#include "tools/play/Play.h"
#include "tools/train/Train.h"

namespace {

const char* const kHelp =
    "usage: trisolo-tools COMMAND [ARGUMENTS]\n"
    "  show FILE [ID ...]          draw the records of a data file, best move marked\n"
    "  export FILE                 the records of a data file as CSV, one row per move\n"
    "  check FILE                  validate a data file; exit status 1 if it is damaged\n"
    "  eval FILE [GAMES]           judge the learned greedy policy (default 1000 games a seat)\n"
    "  eval FILE --blunders        the reached positions where its move throws a game away\n"
    "  curve [LOG] [--window N] [--svg FILE]\n"
    "                              learning curve of a training run's output, CSV or SVG\n"
    "  play FILE [--opponent q|sarsa|minimax|random] [--first me|agent|random]\n"
    "       [--show-values] [--learn [--alfa A] [--delta D] [--epsilon E]]\n"
    "                              play against the learned agent\n"
    "  train FILE [--learner q|sarsa] [--opponent minimax|random|noisy:P] [--max-games N]\n"
    "       [--chunk N] [--workers K] [--seed S] [--alfa A] [--delta D] [--epsilon E]\n"
    "                              train the table until the exact check finds it unbeatable\n"
    "  help [COMMAND]              this list, or the arguments and options of COMMAND\n"
    "  COMMAND --help              the same\n"
    "  --version                   the version of trisolo-tools\n";

// The tool's own list stands as its help; each command's help is CLI11's.
class ToolFormatter : public CLI::Formatter {
public:
    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override {
        if (app->get_parent() == nullptr) return kHelp;
        return CLI::Formatter::make_help(app, std::move(name), mode);
    }
};

// The name that starts a parse error's line: the command given, or the tool.
std::string speaker(const CLI::App& tool) {
    const std::vector<CLI::App*> given = tool.get_subcommands();
    return given.empty() ? "trisolo-tools" : given.front()->get_name();
}

void refuseUnknownCommand(const CLI::App& tool) {
    const std::vector<std::string> extras = tool.remaining();
    if (extras.empty()) return;
    const std::string& word = extras.front();
    const bool option = word.size() > 1 && word[0] == '-';
    throw CLI::ExtrasError((option ? "unknown option '" : "unknown command '") + word + "'",
                           CLI::ExitCodes::ExtrasError);
}

// help: the tool's list, or the help of the command named after it ("help anything" lists).
void addHelp(CLI::App& tool, options::Work& work) {
    CLI::App* help = tool.add_subcommand("help", "This list, or the help of COMMAND");
    auto topic = std::make_shared<std::string>();
    help->add_option("COMMAND", *topic, "a command");
    help->allow_extras();
    help->callback([&tool, topic, &work] {
        const CLI::App* command = nullptr;
        for (const CLI::App* c : tool.get_subcommands([](CLI::App*) { return true; })) {
            if (c->get_name() == *topic) command = c;
        }
        work = [command] {
            std::cout << (command ? command->help("trisolo-tools") : kHelp);
            return 0;
        };
    });
}

}  // namespace

// Output that could not be written makes any command fail: a full disk must not look like a
// finished export. A reader that has gone ends it as the signal would have.
int statusAfterOutput(const std::string& speaker, int status) {
    std::cout.flush();
    if (const int error = console::outputError()) {
        std::cerr << speaker << ": cannot write the standard output: " << std::strerror(error)
                  << "\n";
        return 1;
    }
    if (stop::cause() == stop::Cause::ClosedPipe && status == 0) return stop::status();
    return status;
}

int main(int argc, char* argv[]) {
    console::init();
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty()) {
        std::cerr << kHelp;
        return 2;
    }
    CLI::App tool("Looks into what the agents learned", "trisolo-tools");
    tool.formatter(std::make_shared<ToolFormatter>());
    tool.set_version_flag("--version", "trisolo-tools " TRISOLO_VERSION);
    tool.allow_extras();
    // One command a call: a later command name is a word of the first ("help show").
    tool.require_subcommand(0, 1);
    options::Work work;
    inspect::addCommands(tool, work);
    eval::addCommand(tool, work);
    curve::addCommand(tool, work);
    play::addCommand(tool, work);
    train::addCommand(tool, work);
    addHelp(tool, work);

    try {
        std::vector<std::string> reversed(words.rbegin(), words.rend());
        tool.parse(reversed);
        refuseUnknownCommand(tool);
        if (!work) {
            std::cerr << kHelp;
            return 2;
        }
        const int status = work();
        return statusAfterOutput("trisolo-tools " + speaker(tool), status);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            return statusAfterOutput("trisolo-tools", tool.exit(e, std::cout, std::cerr));
        }
        std::cerr << speaker(tool) << ": " << options::describe(e, words) << "\n";
        return 2;
    }
}
