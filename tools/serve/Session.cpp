#include "tools/serve/Session.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <boost/beast/http/write.hpp>
#include <cstdio>
#include <new>
#include <sstream>
#include <string_view>
#include <utility>

#include "base/Stop.h"
#include "tools/serve/Events.h"
#include "tools/serve/Limits.h"

namespace serve {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// Room for a header block at its limit and what follows it; the parser takes a body out of
// the buffer as it reads it.
constexpr std::size_t kMostBuffered = kMostHeader + 16 * 1024;
// The most a lingering connection reads at once before dropping it.
constexpr std::size_t kDrain = 4096;

// Sent with ordinary answers and with the head of a stream. The policy has no allowance for inline
// code, so the page's scripts and styles must be files of their own; images may also be data:
// addresses.
const char* const kSecurityHeaders[][2] = {
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"X-Frame-Options", "DENY"},
    {"Content-Security-Policy",
     "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
     "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'"}};

// set() replaces a field while insert() adds one, so a reply can carry the same header more than
// once.
template <class Message>
void setHeaders(Message& message, const Reply& reply) {
    for (const auto& h : kSecurityHeaders) message.set(h[0], h[1]);
    if (!reply.contentType.empty()) message.set(http::field::content_type, reply.contentType);
    for (const auto& h : reply.headers) message.insert(h.first, h.second);
}

// Any code of the parser's own would do here: it is used for its category, which tells a malformed
// request from a socket error or a timeout.
bool isHttpError(const beast::error_code& error) {
    return error.category() == http::make_error_code(http::error::bad_target).category();
}

// What a request the parser refused did wrong, in one line.
std::string wordsOf(const beast::error_code& error) {
    if (error == http::error::bad_content_length) {
        return "Content-Length must be one number, written in decimal digits";
    }
    if (error == http::error::bad_transfer_encoding) {
        return "Transfer-Encoding must end with chunked, and not stand beside Content-Length";
    }
    if (error == http::error::bad_chunk || error == http::error::bad_chunk_extension) {
        return "a chunk's size must be written in hexadecimal digits";
    }
    if (error == http::error::bad_value) return "a header's value holds a control character";
    if (error == http::error::bad_field) return "a header's name is not a name";
    return "the request cannot be read: " + error.message();
}

// What the page says when a request's headers pass the bound, and the API adds to its reason.
const char* const kClearCookies =
    "; most likely cookies that other servers on this host set, since a browser sends a "
    "host's cookies to every port of it: clear this site's cookies and data in the browser's "
    "settings, then open the address serve printed again";

Reply tooLargeHeaderPage() {
    return htmlReply(
        431, "Headers too large",
        "<h1>This request's headers are larger than 16 KiB</h1>\n"
        "<p>That is most likely cookies that other servers on this host have set: a browser "
        "sends a host's cookies to every port of it. trisolo sets none.</p>\n"
        "<p>Clear this site's cookies and data in the browser's settings (for 127.0.0.1), "
        "then open the address that <code>trisolo-tools serve</code> printed again.</p>\n");
}

// Whether the transfer codings of `m` are chunked alone: any other coding, before chunked or
// instead of it, is one this server does not decode.
bool onlyChunked(const http::request<http::string_body>& m) {
    std::size_t codings = 0;
    for (const auto& field : m) {
        if (field.name() != http::field::transfer_encoding) continue;
        for (const auto& coding : http::token_list(field.value())) {
            if (!beast::iequals(coding, "chunked")) return false;
            ++codings;
        }
    }
    return codings == 1;
}

Request requestOf(const http::request<http::string_body>& m, bool hasBody) {
    Request r;
    r.method = std::string(m.method_string());
    const std::string target(m.target());
    const std::size_t question = target.find('?');
    r.path = target.substr(0, question);
    if (question != std::string::npos) r.query = target.substr(question + 1);
    for (const auto& field : m) {
        const std::string value(field.value());
        switch (field.name()) {
            case http::field::host:
                if (!r.hasHost) r.host = value;
                r.hasHost = true;
                break;
            case http::field::origin:
                r.origins.push_back(value);
                break;
            case http::field::authorization:
                r.authorization = value;
                break;
            default:
                break;
        }
    }
    r.hasBody = hasBody;
    r.body = m.body();
    return r;
}

// An exception that got out would end the pool's thread, and the process with it, and skip the
// leave() that follows in answer(). bad_alloc is caught first because it is also a std::exception.
template <typename Run>
Reply runSafely(const Run& run) {
    try {
        return run();
    } catch (const std::bad_alloc&) {
        // What was learned is saved before memory runs out for good.
        stop::outOfMemory();
        return errorReply(503, "the server is out of memory");
    } catch (const std::exception& e) {
        return errorReply(500, std::string("the server failed: ") + e.what());
    }
}

// One chunk of HTTP/1.1's chunked coding, its size in hexadecimal: 26 bytes of data are preceded
// by "1a". Sixteen digits, the line end and the closing zero need 19 of the 24 characters.
std::string chunked(const std::string& data) {
    char size[24];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + data + "\r\n";
}

}  // namespace

Session::Session(net::ip::tcp::socket socket, SessionHost& server)
    : stream(std::move(socket)),
      server(server),
      buffer(kMostBuffered),
      timer(stream.get_executor()) {}

// Covers a session that ends without close(), as when the context is destroyed; after close() this
// is a second leave for the same session.
Session::~Session() { server.connections().leave(this); }

// Needs a shared pointer to exist already, so it cannot be used in the constructor or destructor.
std::shared_ptr<Session> Session::self() {
    return std::static_pointer_cast<Session>(shared_from_this());
}

void Session::start() {
    // A move's answer is one small write: without this it may wait for the client's delayed
    // acknowledgement of the previous one.
    beast::error_code ignored;
    stream.socket().set_option(net::ip::tcp::no_delay(true), ignored);
    waitForRequest();
}

// `busy` is kept beside `state` because this is answered without going through the strand. It is
// true while an answer is made or sent and for the whole of a stream.
bool Session::closable() const { return !busy.load(); }

void Session::closeSoon() {
    net::post(stream.get_executor(), [s = self()] { s->close(); });
}

// Answers under way are left to finish: write() sees that the server is stopping and ends the
// connection afterwards. The state is looked at inside the post, on the strand that changes it.
void Session::stopSoon() {
    net::post(stream.get_executor(), [s = self()] {
        if (s->state == State::Waiting || s->state == State::Reading ||
            s->state == State::Lingering) {
            s->close();
        }
    });
}

void Session::waitForRequest() {
    if (server.stopping()) {
        close();
        return;
    }
    state = State::Waiting;
    busy = false;
    if (buffer.size() > 0) {
        stream.expires_after(kRequestTime);
        readHeader();
        return;
    }
    // The keep-alive time runs until the first byte of a request; the request time from it.
    stream.expires_after(kIdleTime);
    stream.async_read_some(buffer.prepare(kDrain),
                           [s = self()](beast::error_code error, std::size_t bytes) {
                               if (s->state != State::Waiting) return;
                               if (error) {
                                   s->close();
                                   return;
                               }
                               s->buffer.commit(bytes);
                               s->stream.expires_after(kRequestTime);
                               s->readHeader();
                           });
}

void Session::readHeader() {
    state = State::Reading;
    const std::string_view held(static_cast<const char*>(buffer.data().data()), buffer.size());
    // Blank lines before a request line are passed over, as the standard asks of a server.
    std::size_t blank = 0;
    while (held.compare(blank, 2, "\r\n") == 0) blank += 2;
    if (blank > 0) {
        buffer.consume(blank);
        readHeader();
        return;
    }
    // The bound counts the header block's bytes as sent, up to and with its blank line.
    const std::size_t end = held.find("\r\n\r\n");
    if (end != std::string_view::npos || held.size() >= kMostHeader) {
        if (end == std::string_view::npos || end + 4 > kMostHeader) {
            refuseHeader(held);
        } else {
            readRequest();
        }
        return;
    }
    stream.async_read_some(buffer.prepare(std::min(kDrain, kMostHeader - held.size())),
                           [s = self()](beast::error_code error, std::size_t bytes) {
                               if (s->state != State::Reading) return;
                               if (error) {
                                   s->close();
                                   return;
                               }
                               s->buffer.commit(bytes);
                               s->readHeader();
                           });
}

void Session::refuseHeader(std::string_view held) {
    // Most often the cookies of other servers of this host, which the browser sends to every
    // port of it: a page is told how to clear them in words a person reads.
    const bool page =
        held.find(" /api/") == std::string_view::npos || held.find(" /api/") > held.find("\r\n");
    state = State::Answering;
    busy = true;
    request = Request();
    parser.reset();
    write(page ? tooLargeHeaderPage() : errorReply(431, reasonOf(431) + kClearCookies), false);
}

void Session::readRequest() {
    parser.emplace();
    // The bound itself is held on the bytes by readHeader; the parser's is a second line.
    parser->header_limit(static_cast<std::uint32_t>(2 * kMostHeader));
    parser->body_limit(kMostBody);
    http::async_read(stream, buffer, *parser,
                     [s = self()](beast::error_code error, std::size_t) { s->onRequest(error); });
}

void Session::onRequest(beast::error_code error) {
    if (state != State::Reading) return;
    if (error == http::error::header_limit || error == http::error::buffer_overflow) {
        refuse(431, reasonOf(431));
    } else if (error == http::error::body_limit) {
        refuse(413, reasonOf(413));
    } else if (error && isHttpError(error) && error != http::error::end_of_stream &&
               error != http::error::partial_message) {
        refuse(400, wordsOf(error));
    } else if (error) {
        // The request time ran out, or the client went, between requests or within one.
        close();
    } else {
        const http::request<http::string_body>& m = parser->get();
        if (m.count(http::field::transfer_encoding) && !m.chunked()) {
            refuse(400, "Transfer-Encoding must end with chunked");
            return;
        }
        if (m.count(http::field::transfer_encoding) && !onlyChunked(m)) {
            refuse(501, "no transfer coding but chunked is taken");
            return;
        }
        if (m.count(http::field::host) > 1) {
            refuse(400, "a request has one Host header");
            return;
        }
        const bool hasBody = m.chunked() || parser->content_length().value_or(0) > 0;
        request = requestOf(m, hasBody);
        answer();
    }
}

void Session::answer() {
    state = State::Answering;
    busy = true;
    if (!server.enter()) {
        deliver(errorReply(503, "the server is stopping"));
        return;
    }
    Routes::Work work = server.router().route(request);
    if (!work.run) {
        server.leave();
        deliver(std::move(work.ready));
        return;
    }
    if (work.pace == Routes::Pace::Quick) {
        Reply reply = runSafely(work.run);
        server.leave();
        deliver(std::move(reply));
        return;
    }
    net::post(server.slowWork(), [s = self(), run = std::move(work.run)] {
        Reply reply = runSafely(run);
        s->server.leave();
        try {
            net::post(s->stream.get_executor(),
                      [s, reply = std::move(reply)]() mutable { s->deliver(std::move(reply)); });
        } catch (const std::bad_alloc&) {
            stop::outOfMemory();  // the answer is lost with its connection; serve stops
        }
    });
}

void Session::deliver(Reply reply) {
    if (state == State::Closed) return;
    // A stream stays busy and stopSoon() passes it over, so none is begun once the stop has
    // started.
    if (reply.feed && server.stopping()) reply = errorReply(503, "the server is stopping");
    if (reply.feed && request.method == "HEAD") reply.feed.reset();  // the head alone
    if (reply.feed) {
        startStream(reply);
        return;
    }
    write(reply, parser && parser->get().keep_alive() && !server.stopping());
}

// Sends a whole reply as HTTP/1.1. The message is shared with the completion handler because it
// must live until the last byte is written.
void Session::write(const Reply& reply, bool keepAlive) {
    auto res = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(reply.status), 11);
    setHeaders(*res, reply);
    res->keep_alive(keepAlive);
    res->body() = reply.body;
    res->prepare_payload();
    // The body goes after its length was worked out and the length is put back: a HEAD of a
    // 1200-byte page says 1200 and sends no body.
    if (request.method == "HEAD") {
        res->body().clear();
        res->content_length(reply.body.size());
    }
    stream.expires_after(kWriteTime);
    http::async_write(stream, *res,
                      [s = self(), res, keepAlive](beast::error_code error, std::size_t) {
                          if (s->state == State::Closed) return;
                          if (error) {
                              s->close();
                          } else if (!keepAlive || s->server.stopping()) {
                              s->linger();
                          } else {
                              s->server.connections().answered(s.get());
                              s->waitForRequest();
                          }
                      });
}

// Answers a request that could not be read. The earlier request is wiped, or a HEAD before it
// would make write() leave out this message. The connection ends afterwards, since where the next
// request would begin is unknown.
void Session::refuse(int status, const std::string& message) {
    state = State::Answering;
    busy = true;
    request = Request();
    parser.reset();
    write(errorReply(status, message), false);
}

// Closes the sending side first, which tells the client that the answer is complete. Closing with
// unread input could make the system send a reset and lose the answer. What is read is thrown
// away, and the client's own close arrives as an error that leads to close().
void Session::linger() {
    state = State::Lingering;
    busy = false;
    beast::error_code ignored;
    stream.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
    if (server.stopping()) {
        close();
        return;
    }
    stream.expires_after(kLingerTime);
    drained.resize(kDrain);
    stream.async_read_some(net::buffer(drained),
                           [s = self()](beast::error_code error, std::size_t) {
                               if (s->state != State::Lingering) return;
                               if (error) {
                                   s->close();
                               } else {
                                   s->linger();
                               }
                           });
}

// Safe to reach by several ways, as the first call does the work. Operations still pending
// complete with an error and find the state Closed. Dropping the feed ends the session's share in
// it.
void Session::close() {
    if (state == State::Closed) return;
    state = State::Closed;
    busy = false;
    timer.cancel();
    beast::error_code ignored;
    stream.socket().shutdown(net::ip::tcp::socket::shutdown_both, ignored);
    stream.close();
    feed.reset();
    server.connections().leave(this);
}

void Session::startStream(const Reply& reply) {
    state = State::Streaming;
    busy = true;
    feed = reply.feed;
    // The system's buffer for the stream no larger than ours, so that a reader who does not
    // read is found out after a stream buffer or two rather than after megabytes.
    beast::error_code ignored;
    stream.socket().set_option(net::socket_base::send_buffer_size(static_cast<int>(kStreamBuffer)),
                               ignored);
    http::response<http::empty_body> head(static_cast<http::status>(reply.status), 11);
    setHeaders(head, reply);
    head.chunked(true);
    std::ostringstream text;
    text << head.base();
    pending = text.str();
    std::weak_ptr<Session> weak = self();
    feed->onNew([weak](std::size_t bytes) {
        if (const std::shared_ptr<Session> s = weak.lock()) {
            net::post(s->stream.get_executor(), [s, bytes] { s->woken(bytes); });
        }
    });
    sendPending(/*head=*/true);
    watchReader();
}

void Session::watchReader() {
    // A reader sends nothing while it reads a stream: a read that ends is its leaving, seen at
    // once rather than at the next comment's failed write. On the socket itself, so that the
    // stream's write time does not bound it.
    drained.resize(kDrain);
    stream.socket().async_read_some(net::buffer(drained),
                                    [s = self()](beast::error_code error, std::size_t) {
                                        if (s->state != State::Streaming) return;
                                        if (error) {
                                            s->close();
                                        } else {
                                            s->watchReader();
                                        }
                                    });
}

void Session::woken(std::size_t bytes) {
    if (state != State::Streaming) return;
    if (writing) {
        // A reader that takes nothing while a stream buffer's worth of events arrives has
        // stopped reading: it is dropped rather than let the server hold more for it.
        arrived += bytes;
        // With a write pending, events of 40000 and then 30000 bytes make 70000, past the 65536
        // allowed. Each new write starts the count again from zero.
        if (arrived > kStreamBuffer) close();
        return;
    }
    pump();
}

// Sends what the feed holds, at most a stream buffer at a time. No data means that there is
// nothing to send yet, and the next woken() or quiet() tries again; a false from take() means the
// stream is over, and the empty chunk says so to the client.
void Session::pump() {
    if (state != State::Streaming || writing) return;
    std::string data;
    if (!feed->take(data, kStreamBuffer)) {
        ending = true;
        writeChunk("");
        return;
    }
    if (!data.empty()) writeChunk(data);
}

// `pending` is the memory being sent, so this must not be called while `writing` is true.
void Session::writeChunk(const std::string& data) {
    pending = chunked(data);  // the last chunk, for no data: "0\r\n\r\n"
    sendPending(/*head=*/false);
}

void Session::sendPending(bool head) {
    writing = true;
    arrived = 0;
    stream.expires_after(kWriteTime);
    net::async_write(stream, net::buffer(pending),
                     [s = self(), head](beast::error_code error, std::size_t) {
                         if (s->state != State::Streaming) return;
                         s->writing = false;
                         if (error) {
                             s->close();
                         } else if (s->ending) {
                             s->linger();
                         } else {
                             // Events that came during the write were only counted by woken(), so
                             // they are fetched here.
                             s->pump();
                             // The comments that find a departed reader start once the head is out.
                             if (head) s->quiet();
                         }
                     });
}

// Sets itself again after each turn, until the stream leaves its state or close() cancels the
// timer.
void Session::quiet() {
    timer.expires_after(kStreamQuiet);
    timer.async_wait([s = self()](beast::error_code error) {
        if (error || s->state != State::Streaming) return;
        // A comment now and then finds a reader that has gone.
        if (!s->writing) s->pump();
        // Real events go first; the comment, a line that event-stream readers ignore, is written
        // when pump() found nothing to send.
        if (!s->writing) s->writeChunk(":\n\n");
        s->quiet();
    });
}

}  // namespace serve
