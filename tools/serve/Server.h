#pragma once
// The page's web server: Boost.Beast over Boost.Asio, one io_context answered by a small fixed
// pool of threads, and one Session per connection (tools/serve/Session.h) holding its own
// buffer, parser and deadline. The bounds it holds are in tools/serve/Limits.h.
//
// Its stop comes in steps, each bounded in time whatever the clients do: beginStop takes no
// more connections, closes those that are not being answered and answers requests already
// read with 503; waitAnswered waits for the requests being answered; finish closes every
// connection left and ends the threads.

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tools/serve/Connections.h"
#include "tools/serve/Routes.h"
#include "tools/serve/SessionHost.h"

namespace serve {

class Server : public SessionHost {
public:
    Server();
    ~Server() override;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens on `address` and `port` (0: a free one). False, said on `err`, when it cannot.
    bool listen(const std::string& address, int port, std::ostream& err);
    int port() const { return boundPort; }
    // Accepts and answers with `router` on the pool's threads from now on.
    void start(const Router& router);

    void beginStop();
    // True when no request is being answered any more; false after `most`.
    bool waitAnswered(std::chrono::milliseconds most);
    void finish();

    // For the sessions.
    const Router& router() const override { return *routes; }
    Connections& connections() override { return open; }
    boost::asio::thread_pool& slowWork() override { return slow; }
    bool stopping() const override { return stopped.load(); }
    bool enter() override;
    void leave() override;

private:
    void accept();
    // One answering thread's loop: runs the context until it is stopped, a handler that fails
    // ending its connection only.
    void answer();

    const Router* routes = nullptr;
    // Declared before what they outlive: a session leaves the list as the context that holds
    // it is destroyed.
    Connections open;
    boost::asio::io_context context;
    boost::asio::thread_pool slow;
    boost::asio::ip::tcp::acceptor acceptor;
    boost::asio::steady_timer retry;  // after an accept the system refused (no descriptor)
    std::vector<std::thread> threads;
    int boundPort = -1;
    bool finished = false;
    std::atomic<bool> stopped{false};
    std::mutex gate;
    std::condition_variable idle;
    int answering = 0;
};

}  // namespace serve
