#pragma once
// The page's files (tools/serve/web/), compiled into the program when it is built, so that
// serve reads no file but the data file and the page needs no network.

#include <cstddef>
#include <string_view>

namespace webassets {

// One file as the build embeds it (tools/serve/EmbedWeb.cmake writes the table).
struct File {
    const char* name;  // "index.html", "app.js", ...
    const unsigned char* bytes;
    std::size_t size;
};
extern const File kFiles[];
extern const std::size_t kFileCount;

struct Asset {
    std::string_view contentType;
    std::string_view bytes;
};
// The file served at the URL path `path` ("/" is the page); false when there is none.
bool find(std::string_view path, Asset& asset);

}  // namespace webassets
