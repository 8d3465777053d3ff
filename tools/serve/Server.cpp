#include "tools/serve/Server.h"

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <cstring>
#include <new>
#include <system_error>

#include "base/Stop.h"
#include "tools/common/DataFiles.h"
#include "tools/serve/Limits.h"
#include "tools/serve/Session.h"

namespace serve {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// A burst of connections waits in the backlog rather than for retries of its SYNs.
constexpr int kBacklog = 512;

}  // namespace

// The acceptor and its retry timer share one strand, so an accept, a retry and the closing at the
// stop do not overlap. The slow pool has one thread, so judgements queue behind one another.
Server::Server()
    : open(kMostConnections),
      context(kThreads),
      slow(1),
      acceptor(net::make_strand(context)),
      retry(acceptor.get_executor()) {}

// Both steps do nothing when already done, so this is also right after an explicit stop or a
// failed listen.
Server::~Server() {
    beginStop();
    finish();
}

bool Server::listen(const std::string& address, int port, std::ostream& err) {
    boost::system::error_code error;
    const std::string where = address + " port " + std::to_string(port);
    const net::ip::address ip = net::ip::make_address(address, error);
    if (!error) {
        const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
        acceptor.open(endpoint.protocol(), error);
        // Only SO_REUSEADDR, so that a second server on the same port is refused.
        if (!error) acceptor.set_option(net::socket_base::reuse_address(true), error);
        // A bind of :: takes IPv4 too, whatever the system's default, as the hosts it answers
        // to are judged (tools/serve/Hosts.h).
        if (!error && ip.is_v6() && ip.is_unspecified()) {
            acceptor.set_option(net::ip::v6_only(false), error);
        }
        if (!error) acceptor.bind(endpoint, error);
        if (!error) acceptor.listen(kBacklog, error);
        if (!error) boundPort = acceptor.local_endpoint(error).port();
    }
    if (!error) return true;
    datafiles::say(err, "serve",
                   error == net::error::address_in_use
                       ? "port " + std::to_string(port) + " is in use"
                       : "cannot listen on " + where + ": " + error.message());
    return false;
}

void Server::start(const Router& router) {
    routes = &router;
    accept();
    for (int i = 0; i < kThreads; ++i) {
        try {
            threads.emplace_back([this] { answer(); });
        } catch (const std::system_error&) {
            // The system gives no more threads: those it gave answer alone.
            if (!threads.empty()) break;
            throw;
        }
    }
}

void Server::answer() {
    for (;;) {
        try {
            context.run();
            return;
        } catch (const std::bad_alloc&) {
            // Out of memory in a handler: serve stops and saves what was learned, from the
            // memory kept for it; the connection whose handler failed is dropped.
            stop::outOfMemory();
        } catch (const std::exception&) {
            // Any other failure of one connection's handler drops that connection alone.
        }
    }
}

void Server::accept() {
    acceptor.async_accept(net::make_strand(context),
                          [this](boost::system::error_code error, tcp::socket socket) {
                              if (stopping() || error == net::error::operation_aborted) return;
                              if (error) {
                                  // Out of descriptors, most likely: try again shortly rather than
                                  // spin.
                                  retry.expires_after(std::chrono::milliseconds(50));
                                  retry.async_wait([this](boost::system::error_code e) {
                                      if (!e && !stopping()) accept();
                                  });
                                  return;
                              }
                              auto session = std::make_shared<Session>(std::move(socket), *this);
                              // A session that is not admitted is not started, and its socket
                              // closes when the last pointer to it goes.
                              if (open.admit(session)) session->start();
                              accept();
                          });
}

// The flag is read under the same lock that beginStop sets it under, so once beginStop has passed,
// the count can only fall. A true must be matched by one leave(), a false by none.
bool Server::enter() {
    std::lock_guard<std::mutex> hold(gate);
    if (stopped.load()) return false;
    ++answering;
    return true;
}

void Server::leave() {
    std::lock_guard<std::mutex> hold(gate);
    if (--answering == 0) idle.notify_all();
}

void Server::beginStop() {
    {
        std::lock_guard<std::mutex> hold(gate);
        if (stopped.exchange(true)) return;
    }
    net::post(acceptor.get_executor(), [this] {
        boost::system::error_code ignored;
        acceptor.close(ignored);
        retry.cancel();
    });
    for (const std::shared_ptr<Connection>& c : open.all()) {
        c->stopSoon();
    }
}

bool Server::waitAnswered(std::chrono::milliseconds most) {
    std::unique_lock<std::mutex> hold(gate);
    return idle.wait_for(hold, most, [this] { return answering == 0; });
}

void Server::finish() {
    if (finished) return;
    finished = true;
    // Without threads no posted close would ever run, and the wait would be spent for nothing.
    if (!threads.empty()) {
        for (const std::shared_ptr<Connection>& c : open.all()) c->closeSoon();
        const auto end = std::chrono::steady_clock::now() + kCloseWait;
        while (open.size() > 0 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Ends run() even if connections are still open after the wait; without it the joins below
    // could hang on them.
    context.stop();
    for (std::thread& t : threads) t.join();
    threads.clear();
    // A judgement still queued is dropped; the one under way ends first.
    slow.stop();
    slow.join();
}

}  // namespace serve
