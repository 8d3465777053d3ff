/*
 * Settles a command's seed, from the caller or else from chooseSeed, and hands it to both the
 * process and the random source.
 */
#include "tools/common/Seed.h"

#include <cstdlib>

#include "base/Numbers.h"
#include "base/Text.h"
#include "board/Common.h"
#include "tools/common/DataFiles.h"

namespace toolseed {

bool start(const std::string& command, std::ostream& err, unsigned int& seed,
           const unsigned int* given) {
    if (given) {
        seed = *given;
    } else if (!chooseSeed(seed)) {
        toolfiles::say(err, command,
                       "TRISOLO_SEED must be a whole number from 0 to 4294967295, not \"" +
                           text::escapeName(std::getenv("TRISOLO_SEED")) + "\"");
        return false;
    }
    // Reached only with an accepted seed; a refusal returns before anything is seeded.
    setProcessSeed(seed);
    seedRandom(seed);
    return true;
}

}  // namespace toolseed
