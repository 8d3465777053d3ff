#include "tools/common/ToolSeed.h"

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
    } else if (!numbers::chooseSeed(seed)) {
        // Only a value that is set is refused; still, a string_view of null is undefined.
        const char* value = std::getenv("TRISOLO_SEED");
        datafiles::say(err, command,
                       "TRISOLO_SEED must be a whole number from 0 to 4294967295, not '" +
                           text::escapeName(value ? value : "") + "'");
        return false;
    }
    setProcessSeed(seed);
    seedRandom(seed);
    return true;
}

}  // namespace toolseed
