// The page's files in the browser build: the static site serves them, so the engine holds
// none, and a path outside /api/ is 404 as a missing file is in serve. Stands for
// tools/serve/WebAssets.cpp and the files it embeds.

#include "tools/serve/WebAssets.h"

namespace webassets {

bool find(std::string_view, Asset&) { return false; }

}  // namespace webassets
