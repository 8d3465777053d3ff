/*
 * Wraps a single engine, gEngine, in C functions that pass bytes through a single buffer, gOut.
 * Files are put first, since trisolo_open builds the engine that loads its table from them;
 * requests, steps and events follow. Functions that yield bytes replace the buffer and return its
 * size, except trisolo_request, which returns the status. Without an engine they give a fallback,
 * such as 503, -1 or no bytes.
 */
#include "browser/EngineApi.h"

#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <string>

#include "browser/Engine.h"
#include "browser/FileStore.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
// Keeps the linker from dropping functions that no C++ code calls.
#define TRISOLO_API EMSCRIPTEN_KEEPALIVE
#else
#define TRISOLO_API
#endif

namespace {

std::unique_ptr<browser::Engine> gEngine;
std::string gOut;

std::size_t out(std::string bytes) {
    gOut = std::move(bytes);
    return gOut.size();
}

// With size 0 the pointer is not read, so it may be null.
std::string bytesOf(const char* bytes, std::size_t size) {
    return size == 0 ? std::string() : std::string(bytes, size);
}

}  // namespace

extern "C" {

TRISOLO_API void trisolo_put_file(const char* name, const char* bytes, std::size_t size) {
    browser::files::put(name, bytesOf(bytes, size));
}

TRISOLO_API int trisolo_open(int readOnly) {
    try {
        // The old engine goes first, so its run is shut down and two tables are not held at once.
        // If building the new one fails, gEngine stays empty.
        gEngine.reset();
        gEngine = std::make_unique<browser::Engine>(readOnly != 0);
        return 0;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

TRISOLO_API int trisolo_request(const char* method, const char* target, const char* body,
                                std::size_t size) {
    if (!gEngine) {
        out(serve::errorReply(503, "the engine has not started").body);
        return 503;
    }
    serve::Reply reply = gEngine->answer(method, target, bytesOf(body, size));
    out(std::move(reply.body));
    return reply.status;
}

TRISOLO_API int trisolo_step(int games) {
    if (!gEngine) return -1;
    try {
        gEngine->step(games);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return gEngine->training() ? static_cast<int>(gEngine->dueIn()) : -1;
}

TRISOLO_API int trisolo_training() { return gEngine && gEngine->training() ? 1 : 0; }

TRISOLO_API std::size_t trisolo_events() { return out(gEngine ? gEngine->events() : ""); }

TRISOLO_API std::size_t trisolo_written() {
    std::string names;
    for (const std::string& name : browser::files::takeChanged()) names += name + "\n";
    return out(std::move(names));
}

TRISOLO_API long trisolo_file(const char* name) {
    std::string bytes;
    // A missing file leaves the buffer as it was, and -1 sets it apart from an empty file, which
    // gives 0.
    if (!browser::files::get(name, bytes)) return -1;
    return static_cast<long>(out(std::move(bytes)));
}

TRISOLO_API std::size_t trisolo_said() { return out(gEngine ? gEngine->said() : ""); }

TRISOLO_API std::size_t trisolo_table() { return out(gEngine ? gEngine->tableBytes() : ""); }

TRISOLO_API std::size_t trisolo_read(const char* name, const char* bytes, std::size_t size) {
    if (!gEngine) return out("null");
    try {
        // A file name may hold bytes that are not UTF-8; the replace handler substitutes them,
        // where the default would throw an exception not caught here.
        return out(gEngine->read(name, bytesOf(bytes, size))
                       .dump(-1, ' ', false, serve::Json::error_handler_t::replace));
    } catch (const std::bad_alloc&) {
        return out("null");
    }
}

TRISOLO_API std::size_t trisolo_read_table() { return out(gEngine ? gEngine->readTable() : ""); }

TRISOLO_API const char* trisolo_out_data() { return gOut.data(); }

TRISOLO_API std::size_t trisolo_out_size() { return gOut.size(); }
}
