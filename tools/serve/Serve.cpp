#include "tools/serve/Serve.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "base/Stop.h"
#include "base/Text.h"
#include "players/Minimax.h"
#include "storage/DataFileLock.h"
#include "tools/common/DataFiles.h"
#include "tools/common/ToolSeed.h"
#include "tools/serve/Access.h"
#include "tools/serve/Events.h"
#include "tools/serve/Games.h"
#include "tools/serve/Hosts.h"
#include "tools/serve/Keeper.h"
#include "tools/serve/Limits.h"
#include "tools/serve/Routes.h"
#include "tools/serve/Secrets.h"
#include "tools/serve/Server.h"
#include "tools/serve/TrainingRun.h"

namespace serve {

namespace {

constexpr std::size_t kTokenBytes = 32;

// Whether standard output is a pipe whose reader has gone: the address was printed into it,
// and nobody will read it, as when the line could not be written at all.
bool readerGone() {
    struct stat st {};
    if (::fstat(STDOUT_FILENO, &st) != 0 || !S_ISFIFO(st.st_mode)) return false;
    pollfd out{STDOUT_FILENO, 0, 0};
    return ::poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0;
}

// Stops the server, whatever way its run ends.
struct Ended {
    Server& server;
    ~Ended() {
        server.beginStop();
        server.finish();
    }
};

// Serves until a stop is asked for, dropping idle games as it goes.
void serveUntilStopped(GameStore& games) {
    auto expired = std::chrono::steady_clock::now();
    while (!stop::requested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (readerGone()) stop::request(stop::Cause::ClosedPipe);
        const auto now = std::chrono::steady_clock::now();
        if (now - expired >= std::chrono::seconds(1)) {
            games.expire();
            expired = now;
        }
    }
}

}  // namespace

namespace {

// Everything but the port, which is had first, so that a serve that cannot listen claims
// nothing: no lock file is left beside a FILE it never served.
int serveOn(Server& server, const Settings& settings, std::ostream& out, std::ostream& err) {
    // Held from the load to the end, so that no other run learns into the file meanwhile.
    storage::DataFileLock lock;
    if (!settings.readOnly && !datafiles::claim("serve", settings.file, lock, err)) return 1;
    // Learning that could never be saved is refused before the page offers any.
    if (!settings.readOnly &&
        !datafiles::canSave("serve", settings.file, err,
                            "; start serve with --read-only to play without saving")) {
        return 1;
    }
    learning::Table table;
    if (!datafiles::load("serve", settings.file, table, err).ok) return 1;
    std::string token;
    if (!settings.noToken && !randomHex(kTokenBytes, token)) {
        datafiles::say(err, "serve", "the kernel gives no random bytes for the page's token");
        return 1;
    }
    // Solved once here rather than in the first request that needs it.
    minimax::solved();
    const std::string name = text::escapeName(settings.file);

    Keeper keeper(table, settings.file, settings.readOnly, err);
    keeper.loaded();
    GameStore games(std::chrono::minutes(settings.idleMinutes), kMostGames);
    Events events(kMostStreams);
    TrainingRun training(table, keeper, events);
    Context context{settings, table, keeper, games, events, training};
    const Hosts hosts(settings.bind, server.port(), settings.allowHosts);
    const Access access(hosts, token);
    const Router router(context, access);
    // Last, so that it runs first on every way out: the server's connections answer through
    // what is declared above, and end before it does.
    const Ended ended{server};

    const std::string port = std::to_string(server.port());
    const std::string what = settings.readOnly ? "play on " : "play and train on ";
    if (isWildcard(settings.bind)) {
        datafiles::say(err, "serve",
                       "warning: listening on every address of this machine: anyone who can "
                       "reach port " +
                           port + " can " + what + name);
    }
    if (settings.noToken) {
        datafiles::say(err, "serve",
                       "warning: --no-token: any account or program on this machine that can "
                       "reach port " +
                           port + " can " + what + name);
    }
    server.start(router);
    if (!stop::requested()) {
        out << "Open " << access.addressToOpen() << " in a browser\n" << std::flush;
    }
    serveUntilStopped(games);

    // The stop, each step bounded in time: the streams end, no more requests are taken, the
    // ones being answered finish, the training run stops after its game and saves, and what
    // the games learned is saved before the last connections close.
    events.close();
    server.beginStop();
    server.waitAnswered(kStopWait);
    training.shutdown();
    const bool saved = keeper.saveIfLearned();
    if (saved && stop::cause() != stop::Cause::Output) {
        std::string said = stop::cause() == stop::Cause::Memory ? "out of memory" : "stopped";
        if (keeper.everSaved()) {
            said += "; what was learned is saved in " + name;
        } else if (!settings.readOnly) {
            said += "; nothing was learned, " + name + " is as it was";
        }
        datafiles::say(err, "serve", said);
    }
    server.finish();
    // A failed save outweighs the stop: 128 + n would say that what was learned is saved.
    return saved ? stop::status() : 1;
}

}  // namespace

int runServe(const Settings& settings, std::ostream& out, std::ostream& err) {
    unsigned int seed = 0;
    if (!toolseed::start("serve", err, seed)) return 2;
    Server server;
    if (!server.listen(settings.bind, settings.port, err)) return 1;
    return serveOn(server, settings, out, err);
}

}  // namespace serve
