#pragma once
// The web server of trisolo-tools serve: the page's files and the JSON API, on cpp-httplib (a
// thread per connection from a fixed pool). Every request first passes the Host and Origin
// rules (tools/serve/Hosts.h); state changes are POST only; bodies are at most 64 KiB.
//
// Its bounds: at most kMostGames games (tools/serve/Games.h), at most kMostStreams event
// streams, one training run at a time. Each open connection holds a thread of the pool until
// it has been idle for kKeepAliveSeconds, so the pool has room for the event streams, 50 idle
// connections and the requests being answered besides.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "tools/serve/Events.h"
#include "tools/serve/Games.h"
#include "tools/serve/Hosts.h"
#include "tools/serve/Keeper.h"
#include "tools/serve/Serve.h"
#include "tools/serve/Training.h"

namespace httplib {
class Server;
}

namespace serve {
class HttpServer;
}

namespace serve {

constexpr std::size_t kMostGames = 1000;
constexpr int kMostStreams = 8;
constexpr int kThreads = 72;
constexpr int kKeepAliveSeconds = 2;
// Connections waiting to be accepted; a burst beyond it waits a second for a retry.
constexpr int kBacklog = 128;
constexpr int kKeepAliveRequests = 1000;
constexpr std::size_t kMostBody = 64 * 1024;
// The most checks a run may make, so that its events stay a few megabytes at most.
constexpr long long kMostChecks = 10000;

class Api {
public:
    Api(const Settings& settings, Keeper& keeper);
    ~Api();
    Api(const Api&) = delete;
    Api& operator=(const Api&) = delete;

    // Takes the port; false, said on `err`, when it cannot.
    bool bind(std::ostream& err);
    int port() const { return boundPort; }
    const Hosts& hosts() const { return *accepted; }
    // Answers requests on a thread of its own from now on.
    void start();
    // Drops the games idle for too long.
    void expireGames() { games.expire(); }
    // Refuses new requests, ends the event streams and the training run (which saves), and
    // waits for the requests being answered.
    void quiesce();
    // Stops listening and waits for the server's threads.
    void stop();

private:
    class Gate;
    void route();

    const Settings settings;
    Keeper& keeper;
    std::unique_ptr<HttpServer> http;
    std::unique_ptr<Hosts> accepted;
    int boundPort = -1;
    std::thread listener;
    GameStore games;
    Events events;
    Training training;
    std::unique_ptr<Gate> gate;

    std::mutex evalMutex;  // one evaluation at a time, and its cache
    std::uint64_t evalVersion = 0;
    std::string evalCache;
};

}  // namespace serve
