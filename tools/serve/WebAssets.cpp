/*
 * Maps a URL path to bytes embedded in the program and picks a content type from the file name's
 * ending.
 */
#include "tools/serve/WebAssets.h"

namespace webassets {

namespace {

std::string_view typeOf(std::string_view name) {
    auto endsWith = [&](std::string_view end) {
        // The size test comes first, since the unsigned subtraction would wrap for a name shorter
        // than the ending.
        return name.size() >= end.size() && name.substr(name.size() - end.size()) == end;
    };
    if (endsWith(".html")) return "text/html; charset=utf-8";
    if (endsWith(".css")) return "text/css; charset=utf-8";
    if (endsWith(".js")) return "text/javascript; charset=utf-8";
    if (endsWith(".svg")) return "image/svg+xml; charset=utf-8";
    return "application/octet-stream";
}

}  // namespace

bool find(std::string_view path, Asset& asset) {
    if (path == "/") path = "/index.html";
    // Table names carry no leading slash, so "/app.js" is looked up as "app.js", while "app.js"
    // itself is refused.
    if (path.empty() || path.front() != '/') return false;
    path.remove_prefix(1);
    for (std::size_t i = 0; i < kFileCount; ++i) {
        if (path != kFiles[i].name) continue;
        asset.contentType = typeOf(path);
        asset.bytes =
            std::string_view(reinterpret_cast<const char*>(kFiles[i].bytes), kFiles[i].size);
        return true;
    }
    return false;
}

}  // namespace webassets
