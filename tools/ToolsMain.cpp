// trisolo-tools: looks into what the agents learned, and lets a person play against them.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/Console.h"
#include "base/Stop.h"
#include "base/Text.h"
#include "tools/common/DataFiles.h"
#include "tools/common/Help.h"
#include "tools/common/Options.h"
#include "tools/curve/Curve.h"
#include "tools/eval/Eval.h"
#include "tools/inspect/Inspect.h"
#include "tools/play/Play.h"
#include "tools/serve/Serve.h"
#include "tools/train/Train.h"

namespace {

const char* const kHelp =
    "usage: trisolo-tools COMMAND [ARGUMENTS]\n"
    "  show FILE [POSITION ...]    sum up a data file, or draw the positions given\n"
    "  show FILE --all             draw every record, best move marked\n"
    "  export FILE                 the records of a data file as CSV, a row per move\n"
    "  check FILE                  validate a data file (status 1 if it is damaged)\n"
    "  eval FILE [GAMES] [--exit-code]\n"
    "                              judge the learned greedy policy exactly\n"
    "  eval FILE --blunders        the positions where its move throws a game away\n"
    "  eval FILE --suboptimal      the positions where its move is not minimax-best\n"
    "  eval FILE --gives-away      the positions where its move gives wins away\n"
    "  curve [LOG] [--window N] [--svg FILE]\n"
    "                              the learning curve of a run's output, CSV or SVG\n"
    "  play [FILE] [--opponent q|sarsa|minimax|random] [--first me|agent|random]\n"
    "       [--show-values] [--learn [--alfa A] [--delta D] [--epsilon E]]\n"
    "                              play against the learned agent\n"
    "  train FILE [--learner q|sarsa] [--opponent sparring:P|noisy:P|minimax|random]\n"
    "       [--second S] [--max-games N] [--chunk N] [--seed S]\n"
    "       [--alfa A] [--delta D] [--epsilon E] [--until best|certified]\n"
    "                              train the table until it is certified unbeatable\n"
    "                              and wins against random play as often as can be\n"
    "  serve FILE [--port N] [--bind ADDR] [--allow-host NAME] [--read-only]\n"
    "       [--idle-minutes M] [--no-token]\n"
    "       [--learn [--alfa A] [--delta D] [--epsilon E]]\n"
    "                              a page in the browser: play, see the values, train\n"
    "  help [COMMAND]              this list, or the arguments and options of COMMAND\n"
    "  COMMAND --help              the same\n"
    "  --version                   the version of trisolo-tools\n"
    "\n"
    "Cells are numbered 0 to 8, row by row from the top left. A position is a board\n"
    "id (0 to 19682), the moves from the empty board as eval prints them (X4 O0 X8),\n"
    "or a picture as --blunders prints it (O.X/.../...).\n"
    "Exit status: 0 done, 1 a problem (a file, the lock, a save, the output), 2 bad\n"
    "usage, 3 a verdict asked for and not met, 128+N when stopped by signal N.\n";

// The tool's own list stands as its help; each command's help is laid out alike.
class ToolFormatter : public help::Formatter {
public:
    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override {
        if (app->get_parent() == nullptr) return kHelp;
        return help::Formatter::make_help(app, std::move(name), mode);
    }
};

// What each command's status says, at the end of its help. The statuses every command shares
// (2 bad usage, 128+N after signal N) are added by help::exitStatuses.
const std::map<std::string, std::string> kStatuses = {
    {"show", "0 done, 1 FILE cannot be read or lacks a position asked for"},
    {"export", "0 done, 1 FILE cannot be read"},
    {"check", "0 FILE is whole, 1 it is damaged or cannot be read"},
    {"eval",
     "0 done (with --exit-code: unbeatable), 1 FILE cannot be read, 3 with --exit-code: "
     "beatable"},
    {"curve", "0 done, 1 a log cannot be read or the chart cannot be written"},
    {"play", "0 done, 1 a problem with FILE, its lock or a save"},
    {"train",
     "0 certified (and at the best, unless --until certified), 1 a problem with FILE, its "
     "lock or its save, 3 not so after --max-games (the table is saved either way)"},
    {"serve", "0 done, 1 a problem with FILE, its lock, the port, a save or the standard output"},
    {"help", "0 done"},
};

void addStatuses(CLI::App& tool) {
    for (CLI::App* command : tool.get_subcommands([](CLI::App*) { return true; })) {
        const auto found = kStatuses.find(command->get_name());
        if (found == kStatuses.end()) continue;
        const std::string footer = command->get_footer();
        command->footer((footer.empty() ? "" : footer + "\n") + help::exitStatuses(found->second));
    }
}

// The name that starts an error's line: the tool and the command given.
std::string speaker(const CLI::App& tool) {
    const std::vector<CLI::App*> given = tool.get_subcommands();
    return given.empty() ? "trisolo-tools" : "trisolo-tools " + given.front()->get_name();
}

// The commands' names, help included.
std::vector<std::string> commandNames(CLI::App& tool) {
    std::vector<std::string> names;
    for (const CLI::App* c : tool.get_subcommands([](CLI::App*) { return true; })) {
        names.push_back(c->get_name());
    }
    return names;
}

// " (did you mean train?)" for a word one slip away from a command.
std::string didYouMean(CLI::App& tool, const std::string& word) {
    const std::string near = options::nearest(word, commandNames(tool));
    return near.empty() ? "" : "; did you mean " + near + "?";
}

void refuseUnknownCommand(CLI::App& tool) {
    const std::vector<std::string> extras = tool.remaining();
    if (extras.empty()) return;
    const std::string& word = extras.front();
    if (word.size() > 1 && word[0] == '-') options::refuseWord(word, "unknown command");
    throw CLI::ExtrasError("unknown command '" + word + "'" + didYouMean(tool, word),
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
        const std::string asked = *topic;
        const std::string near = didYouMean(tool, asked);
        work = [command, asked, near] {
            if (!command && !asked.empty()) {
                std::cerr << "trisolo-tools help: no command '" << text::escapeName(asked) << "'"
                          << (near.empty() ? "; trisolo-tools help lists them" : near) << "\n";
                return 2;
            }
            std::cout << (command ? command->help("trisolo-tools") : kHelp);
            return 0;
        };
    });
}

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

// Besides the ParseError caught below, what CLI11 throws means a command defined or looked up
// wrongly: a fault that every run would show at once.
int runTool(int argc, char* argv[]) {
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
    serve::addCommand(tool, work);
    addHelp(tool, work);
    options::lastRepeatCounts(tool);
    addStatuses(tool);

    try {
        std::vector<std::string> reversed(words.rbegin(), words.rend());
        tool.parse(reversed);
        refuseUnknownCommand(tool);
        const std::vector<CLI::App*> given = tool.get_subcommands();
        if (!given.empty()) datafiles::speakAs(given.front()->get_name());
        if (!work) {
            std::cerr << kHelp;
            return 2;
        }
        const int status = work();
        return statusAfterOutput(speaker(tool), status);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            return statusAfterOutput("trisolo-tools", tool.exit(e, std::cout, std::cerr));
        }
        std::cerr << speaker(tool) << ": " << options::describe(e, words) << "\n";
        return 2;
    }
}

}  // namespace

int main(int argc, char* argv[]) {  // NOLINT(bugprone-exception-escape)
    console::init();
    try {
        return runTool(argc, argv);
    } catch (const std::bad_alloc&) {
        // Past the commands' own handling, which saves what they learned first. The line needs
        // no memory of its own.
        const std::string& command = datafiles::speaker();
        char line[128];
        const int length = std::snprintf(line, sizeof line, "trisolo-tools%s%s: out of memory\n",
                                         command.empty() ? "" : " ", command.c_str());
        if (length > 0) {
            [[maybe_unused]] const ssize_t written =
                ::write(STDERR_FILENO, line,
                        std::min<std::size_t>(sizeof line - 1, static_cast<std::size_t>(length)));
        }
        return 1;
    } catch (const std::exception& e) {
        // What the system refused a command that could not go on without it (a thread for
        // serve's server): one line, before anything was learned.
        const std::string& command = datafiles::speaker();
        std::cerr << "trisolo-tools" << (command.empty() ? "" : " ") << command << ": " << e.what()
                  << "\n";
        return 1;
    }
}
