// The words of trisolo-tools serve: where it listens, who may reach it, and how games learn.

#include <iostream>
#include <memory>

#include "base/Numbers.h"
#include "base/Stop.h"
#include "learning/Learning.h"
#include "tools/common/LearningOptions.h"
#include "tools/serve/Hosts.h"
#include "tools/serve/Serve.h"

namespace serve {

namespace {

// A day: longer, and a forgotten tab's game would outlive any reason to keep it.
constexpr unsigned int kMostIdleMinutes = 1440;

// Number options as they were typed, kept as text so that a refusal can quote them.
struct Words {
    std::string port, idle;
};

// Checks what was typed and moves the numbers into `r`. An option that was not given leaves the
// setting as it stands. Each check relies on options::refuse not returning, since the lines after
// it use the value as good.
void readWords(const CLI::App& command, const Words& w, Settings& r) {
    if (command.count("--port")) {
        unsigned int port = 0;
        // 0 passes, as it asks for any free port; 65535 is the highest a port can be, so 65536 is
        // refused.
        if (!numbers::parseNineDigits(w.port, port) || port > 65535) {
            options::refuse("--port wants a whole number from 0 to 65535, not '" + w.port + "'");
        }
        r.port = static_cast<int>(port);
    }
    if (command.count("--idle-minutes")) {
        unsigned int minutes = 0;
        if (!numbers::parseNineDigits(w.idle, minutes) || minutes < 1 ||
            minutes > kMostIdleMinutes) {
            options::refuse("--idle-minutes wants a whole number of minutes from 1 to " +
                            std::to_string(kMostIdleMinutes) + ", not '" + w.idle + "'");
        }
        r.idleMinutes = static_cast<int>(minutes);
    }
    // Checked whether or not --bind was given, and before the wildcard test below, which can then
    // take it for an address.
    if (!isAddress(r.bind)) {
        options::refuse("--bind wants an IP address such as 127.0.0.1 or ::1, not '" + r.bind +
                        "'");
    }
    for (const std::string& name : r.allowHosts) {
        if (!isHostName(name)) {
            options::refuse("--allow-host wants a host name or address without a port, not '" +
                            name + "'");
        }
    }
    // A wildcard address does not say which name browsers will use, so at least one has to be
    // given.
    if (isWildcard(r.bind) && r.allowHosts.empty()) {
        options::refuse("--bind " + r.bind +
                        " listens on every address: name the host people use with --allow-host");
    }
    if (r.readOnly && r.learn) options::refuse("--learn writes FILE: not with --read-only");
}

}  // namespace

// `work` is held by reference until the command line is parsed, so it must live that long. It is
// set only when serve is the command given and all its words pass.
void addCommand(CLI::App& tool, options::Work& work) {
    // Shared, because the parser writes into these after this function has returned; the callback
    // below keeps them alive until then.
    auto settings = std::make_shared<Settings>();
    auto words = std::make_shared<Words>();
    CLI::App* serve = options::addCommand(
        tool, "serve", "Serve a page to play the agents, see what they learned, and train them");
    options::addFile(*serve, settings->file, "the data file, created when first saved")
        ->type_name("");
    serve->add_option("--port", words->port, "the port to listen on (8080; 0 picks a free one)")
        ->type_name("N");
    serve->add_option("--bind", settings->bind, "the address to listen on (127.0.0.1)")
        ->type_name("ADDR");
    // One value for each use, so that in "--allow-host a FILE" the second word is still FILE;
    // repeated uses add up, where a plain single value would not.
    serve
        ->add_option("--allow-host", settings->allowHosts,
                     "a further name people reach the page by; may be repeated")
        ->type_name("NAME")
        ->expected(1)
        ->take_all();
    serve->add_flag("--read-only", settings->readOnly,
                    "never write FILE: no lock taken, no learning, no training");
    serve
        ->add_option("--idle-minutes", words->idle,
                     "a game no request named for M minutes is dropped (30; 1 to 1440)")
        ->type_name("M");
    serve->add_flag("--no-token", settings->noToken,
                    "let in every request without the token the address carries: any account "
                    "on this machine could then play and train");
    serve->add_flag("--learn", settings->learn,
                    "games may learn when the page asks; FILE saved after each");
    auto learningWords = std::make_shared<learningoptions::Words>();
    learningoptions::declare(*serve, *learningWords, learningoptions::kProgram);
    serve->footer(
        "Prints the address to open, which carries a token made at each start: only a browser "
        "that opened it is let in. Serves until Ctrl-C; what was learned is saved at the "
        "stop. Without --read-only it holds FILE's lock from start to end. When learning "
        "games make a certified table beatable, the certified version is first kept as "
        "FILE.certified.\n\n" +
        learningoptions::terms());
    // Runs once the words are parsed. The checks come first and `work` is set last, so a refused
    // command line leaves nothing to run.
    serve->callback([serve, settings, words, learningWords, &work] {
        options::rejectExtras(*serve);
        // Without --learn these three would have no effect on games, so they are refused rather
        // than ignored.
        if (!settings->learn && learningoptions::anyGiven(*serve)) {
            options::refuse("--alfa, --delta and --epsilon need --learn");
        }
        // Read even without --learn, so the three settings are filled in either way.
        const learningoptions::Values values =
            learningoptions::read(*serve, *learningWords, learningoptions::kProgram);
        settings->alfa = values.alfa;
        settings->delta = values.delta;
        settings->epsilon = values.epsilon;
        readWords(*serve, *words, *settings);
        // Holds its own share of the settings, as it runs after the callback has ended. The stop
        // handlers go in before anything is claimed or loaded, so that a signal during the start
        // is already a request to stop and not a sudden end.
        work = [settings] {
            stop::installHandlers();
            return runServe(*settings, std::cout, std::cerr);
        };
    });
}

}  // namespace serve
