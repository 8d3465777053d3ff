#include "tools/serve/Serve.h"

#include <chrono>
#include <thread>

#include "base/Stop.h"
#include "base/Text.h"
#include "players/Minimax.h"
#include "storage/DataFileLock.h"
#include "tools/common/DataFiles.h"
#include "tools/common/Seed.h"
#include "tools/serve/Api.h"
#include "tools/serve/Keeper.h"

namespace serve {

int runServe(const Settings& settings, std::ostream& out, std::ostream& err) {
    unsigned int seed = 0;
    if (!toolseed::start("serve", err, seed)) return 2;
    // Held from the load to the end, so that no other run learns into the file meanwhile.
    DataFileLock lock;
    if (!settings.readOnly && !toolfiles::claim("serve", settings.file, lock, err)) return 1;
    if (!toolfiles::load("serve", settings.file, err).ok) return 1;
    // Solved once here rather than in the first request that needs it.
    minimax::solved();

    Keeper keeper(settings.file, settings.readOnly, err);
    Api api(settings, keeper);
    if (!api.bind(err)) return 1;
    const std::string name = text::escapeName(settings.file);
    if (isWildcard(settings.bind)) {
        toolfiles::say(err, "serve",
                       "warning: listening on every address of this machine: anyone who can "
                       "reach port " +
                           std::to_string(api.port()) + " can play and train on " + name);
    }
    out << "Open " << api.hosts().pageAddress() << " in a browser\n" << std::flush;
    api.start();

    while (!stop::requested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        api.expireGames();
    }
    api.quiesce();
    const bool saved = keeper.saveIfLearned();
    if (saved && stop::cause() != stop::Cause::Output) {
        std::string said = "stopped";
        if (keeper.everSaved()) {
            said += "; what was learned is saved in " + name;
        } else if (!settings.readOnly) {
            said += "; nothing was learned, " + name + " is as it was";
        }
        toolfiles::say(err, "serve", said);
    }
    // Connections still open close within the keep-alive time.
    api.stop();
    // A failed save outweighs the stop: 128 + n would say that what was learned is saved.
    return saved ? stop::status() : 1;
}

}  // namespace serve
