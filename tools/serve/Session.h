#pragma once
// One connection of the page's server, from its accept to its close, on a strand of its own:
// it waits at most the keep-alive time for a request to begin, reads the whole request within
// the request time of its first byte through a parser held to the header and body limits,
// has the router answer it (a slow route on the server's thread for slow work), writes the
// answer within the write time, and goes on while the client keeps the connection alive. An
// event stream keeps the connection and writes the feed's bytes as chunks as fast as the
// reader takes them; a reader that falls a stream buffer behind, or takes nothing for the
// write time, is dropped. Whatever a client sends, a connection holds at most one header
// block, one body and one stream buffer.

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tools/serve/Connections.h"
#include "tools/serve/Http.h"
#include "tools/serve/SessionHost.h"

namespace serve {

class Session : public Connection {
public:
    Session(boost::asio::ip::tcp::socket socket, SessionHost& server);
    ~Session() override;

    void start();
    bool closable() const override;
    void closeSoon() override;
    void stopSoon() override;

private:
    enum class State { Waiting, Reading, Answering, Streaming, Lingering, Closed };
    std::shared_ptr<Session> self();

    void waitForRequest();
    // Reads until the header block is whole, within its bound, then hands it to the parser.
    void readHeader();
    void refuseHeader(std::string_view held);
    void readRequest();
    void onRequest(boost::beast::error_code error);
    void answer();
    void deliver(Reply reply);
    void write(const Reply& reply, bool keepAlive);
    void refuse(int status, const std::string& message);
    void linger();
    void close();

    void startStream(const Reply& reply);
    // Closes the stream as soon as its reader closes its side.
    void watchReader();
    void woken(std::size_t bytes);
    void pump();
    void writeChunk(const std::string& data);
    // Writes `pending`, the stream's head or a chunk, then goes on with the stream.
    void sendPending(bool head);
    void quiet();

    boost::beast::tcp_stream stream;
    SessionHost& server;
    boost::beast::flat_buffer buffer;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser;
    Request request;
    State state = State::Waiting;
    std::atomic<bool> busy{false};  // being answered or streaming: not to be closed for room

    std::shared_ptr<Feed> feed;
    std::string pending;              // the head or the chunk being written
    bool writing = false;             // a chunk is being written
    bool ending = false;              // the last chunk is being written
    std::size_t arrived = 0;          // what the feed gained while the chunk was being written
    boost::asio::steady_timer timer;  // the stream's quiet
    std::string drained;              // what a lingering connection reads, dropped
};

}  // namespace serve
