/*
 * Runs the HTTP server behind the browser page: its files, the games played on it, views of the
 * learned table, and training runs with a stream of their events. The constructor sets the library
 * up and registers the routes, bind takes the port and builds the Host rules from it, and start
 * hands the listening to a thread. Requests are judged by refuses, then pass the gate where their
 * handler uses it, and reach the games, the keeper or the training. Shutting down goes the other
 * way: quiesce closes the gate, waits and ends training, and only then does stop end the listener.
 */
#include "tools/serve/Api.h"

#include <httplib.h>
#include <sys/socket.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>

#include "base/Text.h"
#include "board/Common.h"
#include "board/StdState.h"
#include "learning/Learning.h"
#include "learning/Table.h"
#include "tools/common/DataFiles.h"
#include "tools/common/Numbers.h"
#include "tools/serve/WebAssets.h"

namespace serve {

using httplib::Request;
using httplib::Response;
using HandlerResponse = httplib::Server::HandlerResponse;

// The library's server, with its listening socket in reach: the library listens with a backlog
// of 5, so that 50 tabs connecting at once would wait for SYN retries.
class HttpServer : public httplib::Server {
public:
    // Calls listen a second time on a socket that already listens, which sets the new backlog; it
    // therefore needs a successful bind first.
    bool widenBacklog() { return ::listen(svr_sock_, kBacklog) == 0; }
};

namespace {

const char* const kJson = "application/json; charset=utf-8";

// Writes compact JSON. The replace handler puts a replacement character where a string holds
// invalid UTF-8, such as a file name in another encoding; the default handler would throw and turn
// the answer into a 500.
std::string dump(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Sets status, headers and body on the response; the library writes them out after the handler
// returns. no-store keeps a browser from showing an old state of a game or the table.
void send(Response& res, int status, const Json& body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(dump(body), kJson);
}

void fail(Response& res, int status, const std::string& message) {
    send(res, status, {{"error", message}});
}

// The reason of a refusal that no handler worded: the library's own (a path it has no route
// for, a body over the limit, a request it cannot read).
std::string reasonOf(int status) {
    switch (status) {
        case 404:
            return "there is nothing at this path";
        case 413:
            return "the body is larger than 64 KiB";
        case 414:
            return "the path is too long";
        default:
            return "the request cannot be read (HTTP " + std::to_string(status) + ")";
    }
}

// Both patterns are matched against the whole path and an id cannot hold a slash, so
// "/api/games/7/moves" fits only the second.
const std::regex kGamePath(R"(/api/games/[^/]+)");
const std::regex kMovePath(R"(/api/games/[^/]+/moves)");

// The method a path answers to: POST for the state changes, GET for the rest, nothing for an
// API path there is not.
std::string methodOf(const std::string& path) {
    if (path == "/api/games" || path == "/api/train" || path == "/api/train/stop" ||
        std::regex_match(path, kMovePath)) {
        return "POST";
    }
    // Any path outside /api/ counts as a page file and answers GET, whether or not there is such a
    // file; a missing one becomes a 404 later.
    if (path.compare(0, 5, "/api/") != 0 || path == "/api/summary" || path == "/api/eval" ||
        path == "/api/position" || path == "/api/train/events" ||
        std::regex_match(path, kGamePath)) {
        return "GET";
    }
    // An empty method makes refuses skip its method check, so an unknown API path ends as 404 and
    // not as 405.
    return "";
}

std::string quoted(const std::string& text) { return "'" + text::escapeName(text) + "'"; }

// The body of a POST as a JSON object with only the fields `known` (an empty body is {}).
// False after answering 400.
bool parseBody(const std::string& text, Response& res, std::initializer_list<const char*> known,
               Json& body) {
    // Lets a client leave the body out when it wants every default. What this accepts is an empty
    // object, so the field checks that follow treat it like "{}".
    if (text.empty()) {
        body = Json::object();
        return true;
    }
    try {
        body = Json::parse(text);
    } catch (const Json::parse_error& e) {
        std::string what = e.what();
        // The library's messages begin with a tag in square brackets that names the exception;
        // what follows "] " is the part a person can use.
        const std::size_t tag = what.find("] ");
        if (tag != std::string::npos) what.erase(0, tag + 2);
        fail(res, 400, "the body is not JSON: " + what);
        return false;
    }
    if (!body.is_object()) {
        fail(res, 400, "the body must be a JSON object");
        return false;
    }
    // Refusing unknown names keeps a misspelt field from being passed over in silence while its
    // default is used. With an empty `known`, as for /api/train/stop, every field is refused.
    for (const auto& field : body.items()) {
        bool ours = false;
        for (const char* name : known) ours = ours || field.key() == name;
        if (!ours) {
            fail(res, 400, "unknown field " + quoted(field.key()));
            return false;
        }
    }
    return true;
}

// A field's refusal, or empty when the field is absent or fine.
using Problem = std::string;

// An absent field leaves `value` as the caller set it, which is how defaults work here. A refused
// number may already have been stored in `value`, so the caller must not use it after a problem. A
// number written with a fraction, such as 4.0, is refused, as it is not held as an integer.
Problem wholeField(const Json& body, const char* name, long long low, long long high,
                   long long& value) {
    if (!body.contains(name)) return "";
    const Json& field = body[name];
    std::string want = std::string(name) + " wants a whole number from " + std::to_string(low) +
                       " to " + std::to_string(high);
    // Unsigned comes first because is_number_integer holds for those numbers too. Comparing before
    // the conversion matters: 18446744073709551615 would turn into -1 as a long long. `high` must
    // not be negative, or its own conversion would wrap.
    if (field.is_number_unsigned()) {
        const auto number = field.get<unsigned long long>();
        if (number > static_cast<unsigned long long>(high)) return want;
        value = static_cast<long long>(number);
    } else if (field.is_number_integer()) {
        value = field.get<long long>();
    } else {
        return want;
    }
    return value < low || value > high ? want : "";
}

Problem learningField(const Json& body, const char* name, learning::Parameter parameter,
                      float& value) {
    if (!body.contains(name)) return "";
    const Json& field = body[name];
    Problem want = std::string(name) + " wants " + toolnumbers::learningRange(parameter);
    if (!field.is_number()) return want;
    const double number = field.get<double>();
    // Checked as a double, because converting a value beyond float's range is undefined. 1e300 is
    // a fine double and stops here.
    if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max()) {
        return want;
    }
    value = static_cast<float>(number);
    // The range is judged on the float that will be used, after rounding, and not on the double
    // that was sent.
    return learning::acceptable(parameter, value) ? "" : want;
}

Problem wordField(const Json& body, const char* name, std::initializer_list<const char*> words,
                  std::string& value) {
    if (!body.contains(name)) return "";
    std::string choices;
    bool known = false;
    const Json& field = body[name];
    for (const char* word : words) {
        choices += choices.empty() ? "" : ", ";
        choices += word;
        // get<std::string> throws on any other type, so is_string has to be asked first. The loop
        // runs on after a match, as `choices` must name all the words if none fits.
        known = known || (field.is_string() && field.get<std::string>() == word);
    }
    if (!known) return std::string(name) + " wants one of " + choices;
    value = field.get<std::string>();
    return "";
}

// The opponent of a training run, as train reads it: minimax, random or noisy:P.
Problem opponentField(const Json& body, TrainSettings& s) {
    if (!body.contains("opponent")) return "";
    const Json& field = body["opponent"];
    Problem want = "opponent wants minimax, random or noisy:P with P from 0 to 1";
    if (!field.is_string()) return want;
    const std::string text = field.get<std::string>();
    const std::string prefix = "noisy:";
    float p = 0;
    if (text == "random") {
        s.randomOpponent = true;
    } else if (text == "minimax") {
        s.noise = 0;
    } else if (text.compare(0, prefix.size(), prefix) == 0 &&
               toolnumbers::parseReal(text.substr(prefix.size()), p) && p >= 0 && p <= 1) {
        s.noise = p;
    } else {
        return want + ", not " + quoted(text);
    }
    return "";
}

// Tells whether bytes of a body follow the headers. A "Content-Length: 0" counts as none, and
// chunks count whatever their size, since that is not known in advance.
bool carriesBody(const Request& req) {
    return req.has_header("Transfer-Encoding") ||
           req.get_header_value<std::uint64_t>("Content-Length") > 0;
}

// The Host, Origin and method rules; true after answering a request they refuse.
bool refuses(const Hosts* accepted, const Request& req, Response& res) {
    const std::string host = req.get_header_value("Host");
    // `accepted` is empty until bind has succeeded, and until then each request is refused. A
    // request without a Host is judged as the empty name.
    if (!accepted || !accepted->accepts(host)) {
        fail(res, 403, "this server does not answer to the host " + quoted(host));
        return true;
    }
    // Every Origin header is looked at, so a good first one does not cover a bad second. With none
    // at all the loop does nothing and the request passes.
    for (std::size_t i = 0; i < req.get_header_value_count("Origin"); ++i) {
        const std::string origin = req.get_header_value("Origin", i);
        if (!accepted->acceptsOrigin(origin)) {
            fail(res, 403, "requests from the page at " + quoted(origin) + " are refused");
            return true;
        }
    }
    const std::string method = methodOf(req.path);
    // HEAD is held to the rule for GET, since it asks for the same answer without its body.
    const std::string asked = req.method == "HEAD" ? "GET" : req.method;
    if (!method.empty() && asked != method) {
        // A 405 has to name the methods that would work in an Allow header, so it is set before
        // the answer is written.
        res.set_header("Allow", method == "GET" ? "GET, HEAD" : "POST");
        fail(res, 405, req.path + " answers " + method + " only");
        return true;
    }
    return false;
}

// Whole also covers a request that has no body. TooLarge and Broken are kept apart because they
// are answered differently, with 413 and 400.
enum class Body { Whole, TooLarge, Broken };

// Reads the body into `body`, at most kMostBody bytes of it: the library holds a body sent
// with its length to its limit (and reads none of one over it), but reads a chunked one whole.
Body readBody(const Request& req, const httplib::ContentReader& reader, std::string& body) {
    // With neither a length nor chunks there is no body; the library would read one until the
    // client closes the connection or the read times out.
    if (!carriesBody(req)) return Body::Whole;
    // Remembers why reading stopped: the reader returns false both when this callback gives up and
    // when the connection fails, and only this flag tells the two apart. It starts from the
    // announced length, as the callback may never run for a body the library itself refuses.
    bool tooLarge = req.get_header_value<std::uint64_t>("Content-Length") > kMostBody;
    const bool whole = reader([&](const char* data, std::size_t size) {
        // Counts the new piece before it is kept, so `body` never grows past the limit. With a
        // limit of 65536 bytes, 60000 held and 8192 arriving make 68192, and nothing of that piece
        // is added; a body of exactly 65536 passes.
        tooLarge = tooLarge || body.size() + size > kMostBody;
        if (!tooLarge) body.append(data, size);
        return !tooLarge;
    });
    if (tooLarge) return Body::TooLarge;
    return whole ? Body::Whole : Body::Broken;
}

// Answers and returns true for anything but a whole body, so callers can chain it after refuses
// with `||` and write one answer at most.
bool refusesBody(Body read, Response& res) {
    if (read == Body::TooLarge) {
        fail(res, 413, reasonOf(413));
    } else if (read == Body::Broken) {
        fail(res, 400, "the body cannot be read");
    }
    return read != Body::Whole;
}

// The list is built before the call, left to right, so every field has been read and the good ones
// stored by the time this runs. Only the first problem is told.
bool refused(Response& res, std::initializer_list<Problem> problems) {
    for (const Problem& p : problems) {
        if (p.empty()) continue;
        fail(res, 400, p);
        return true;
    }
    return false;
}

}  // namespace

// Lets requests in until the server stops, and tells when the last one has been answered.
class Api::Gate {
public:
    // A request let in, for as long as it lives; false when the gate is closed.
    class Pass {
    public:
        explicit Pass(Gate& gate) : gate(gate), in(gate.enter()) {}
        ~Pass() {
            if (in) gate.leave();
        }
        // A copy would call leave a second time for one enter, and `active` would reach 0 too
        // early.
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        explicit operator bool() const { return in; }

    private:
        Gate& gate;
        const bool in;
    };

    // `closed` and `active` change under one mutex, so a request is either counted before the
    // close or turned away after it. Once closed, the count can only fall.
    bool enter() {
        std::lock_guard<std::mutex> hold(mutex);
        if (closed) return false;
        ++active;
        return true;
    }
    void leave() {
        std::lock_guard<std::mutex> hold(mutex);
        if (--active == 0) idle.notify_all();
    }
    void close() {
        std::lock_guard<std::mutex> hold(mutex);
        closed = true;
    }
    // Call close first: on an open gate the count may be 0 now and rise again right after. The
    // predicate is tested before waiting, so an idle gate returns at once.
    void waitIdle() {
        std::unique_lock<std::mutex> hold(mutex);
        idle.wait(hold, [this] { return active == 0; });
    }

private:
    std::mutex mutex;
    std::condition_variable idle;
    int active = 0;
    bool closed = false;
};

// The idle time is given in minutes and may have a fraction: the double duration with a ratio of
// 60 carries it to the clock's ticks, so 0.5 becomes 30 seconds. A plain whole-minute duration
// would drop it.
Api::Api(const Settings& settings, Keeper& keeper)
    : settings(settings),
      keeper(keeper),
      http(std::make_unique<HttpServer>()),
      games(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double, std::ratio<60>>(settings.idleMinutes)),
            kMostGames),
      events(kMostStreams),
      training(keeper, events),
      gate(std::make_unique<Gate>()) {
    // The library takes ownership of the pool. An open event stream keeps one of its threads for
    // as long as it lasts, so kThreads and kMostStreams have to be changed with each other in
    // mind.
    http->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    http->set_keep_alive_max_count(kKeepAliveRequests);
    http->set_keep_alive_timeout(kKeepAliveSeconds);
    // In seconds: a client that stalls while sending or receiving gives its thread back after this
    // long.
    http->set_read_timeout(5);
    http->set_write_timeout(5);
    http->set_payload_max_length(kMostBody);
    // A move's answer is one small write: without this it may wait for the client's
    // delayed acknowledgement of the previous one.
    http->set_tcp_nodelay(true);
    // Only SO_REUSEADDR, so that a second server on the same port is refused (the library's
    // default adds SO_REUSEPORT, which would let two share it).
    http->set_socket_options([](int sock) {
        // Allows the port to be taken again soon after a restart, while old connections to it are
        // still in TIME_WAIT.
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Sent with every answer. The content policy allows scripts and styles from this server's own
    // files only, so inline ones in a page will not run or apply, and a new outside source needs a
    // change here.
    http->set_default_headers(
        {{"X-Content-Type-Options", "nosniff"},
         {"Referrer-Policy", "no-referrer"},
         {"X-Frame-Options", "DENY"},
         {"Content-Security-Policy",
          "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
          "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'"}});
    // Only registers the handlers. They read `accepted` when a request comes, so it may still be
    // empty at this point.
    route();
}

// Needed even after a failed bind or a missing start: destroying a std::thread that is still
// joinable ends the program. quiesce goes first so that requests and training are over before the
// listener is joined.
Api::~Api() {
    quiesce();
    stop();
}

bool Api::bind(std::ostream& err) {
    // Cleared first, so that a failure that sets no error is not explained by an old one.
    errno = 0;
    // Port 0 asks the system for any free port, and the library returns the one it got, or -1. For
    // a fixed port it returns only success or failure, which is brought to the same form.
    if (settings.port == 0) {
        boundPort = http->bind_to_any_port(settings.bind);
    } else {
        boundPort = http->bind_to_port(settings.bind, settings.port) ? settings.port : -1;
    }
    if (boundPort < 0) {
        // Copied at once, because building the strings below may change errno.
        const int error = errno;
        const std::string where = settings.bind + " port " + std::to_string(settings.port);
        toolfiles::say(err, "serve",
                       error == EADDRINUSE
                           ? "port " + std::to_string(settings.port) + " is in use"
                           : "cannot listen on " + where +
                                 (error ? std::string(": ") + std::strerror(error) : ""));
        return false;
    }
    http->widenBacklog();  // a narrow one only slows a burst of connections down
    // Built from `boundPort` and not from the setting, which may be 0 while a browser sends the
    // real port in its Host.
    accepted = std::make_unique<Hosts>(settings.bind, boundPort, settings.allowHosts);
    return true;
}

// Needs a successful bind. The library's call blocks for as long as it serves, so it gets a thread
// of its own.
void Api::start() {
    listener = std::thread([this] { http->listen_after_bind(); });
}

// Brings the work to rest while the server still runs, so that late requests are answered with
// 503. Closing the events lets open streams end by themselves; they hold no pass, so waitIdle does
// not wait for them.
void Api::quiesce() {
    gate->close();
    events.close();
    // The requests let in first: a start admitted before the gate closed would otherwise begin
    // a run after the shutdown, and save after the stop's own save.
    gate->waitIdle();
    training.shutdown();
}

// Stopping the library makes listen_after_bind return, which the join waits for. The joinable test
// allows a second call, or one without a start.
void Api::stop() {
    http->stop();
    if (listener.joinable()) listener.join();
}

void Api::route() {
    // Host, Origin and method before any handler; a request with a body is judged by its
    // handler instead, once its body is read, so that the next request on the connection is
    // read from where it starts. A GET may carry a body too, so the GET handlers judge it
    // (heldBack) as the POST handlers do.
    http->set_pre_routing_handler([this](const Request& req, Response& res) {
        // Unhandled sends the request on to its handler, which then has to apply the same rules
        // itself. Any new route must do so, through guarded, posted or heldBack.
        if (carriesBody(req)) return HandlerResponse::Unhandled;
        return refuses(accepted.get(), req, res) ? HandlerResponse::Handled
                                                 : HandlerResponse::Unhandled;
    });
    http->set_error_handler(httplib::Server::HandlerWithResponse([](const Request&, Response& res) {
        // The library calls this for every error status, including those the handlers here sent. A
        // body means the reason has been worded already and must not be overwritten.
        if (!res.body.empty()) return HandlerResponse::Unhandled;
        fail(res, res.status, reasonOf(res.status));
        return HandlerResponse::Handled;
    }));
    http->set_exception_handler([](const Request&, Response& res, std::exception_ptr thrown) {
        std::string what = "the server failed";
        try {
            // Throwing it again is the way to reach the message behind an exception_ptr. Anything
            // that is not a std::exception keeps the general text.
            std::rethrow_exception(std::move(thrown));
        } catch (const std::exception& e) {
            what += std::string(": ") + e.what();
        } catch (...) {
        }
        fail(res, 500, what);
    });

    // Every handler but the event stream's runs inside the gate, so that the stop can wait
    // for it to finish.
    // The rules for a GET whose body kept it from being judged before routing.
    auto heldBack = [this](const Request& req, Response& res) {
        return carriesBody(req) && refuses(accepted.get(), req, res);
    };
    // Wraps a GET handler: rules first, then the gate, then the handler. The pass is a local of
    // the wrapper, so it is given back when the handler returns, also by an exception.
    auto guarded = [this, heldBack](auto handler) {
        return [this, handler, heldBack](const Request& req, Response& res) {
            if (heldBack(req, res)) return;
            const Gate::Pass pass(*gate);
            if (!pass) {
                fail(res, 503, "the server is stopping");
                return;
            }
            handler(req, res);
        };
    };

    // The POST handlers get the body read here, at most kMostBody bytes of it: the library
    // holds a body sent with a length to its limit, but reads a chunked one whole.
    auto posted = [this](auto handler) {
        return httplib::Server::HandlerWithContentReader(
            [this, handler](const Request& req, Response& res,
                            const httplib::ContentReader& reader) {
                std::string body;
                const Body read = readBody(req, reader, body);
                // The order decides the answer: a foreign host gets 403 even when its body is too
                // large. Both checks come after the read, and the gate is entered last, so that a
                // slow upload does not hold up the stop.
                if (refuses(accepted.get(), req, res) || refusesBody(read, res)) return;
                const Gate::Pass pass(*gate);
                if (!pass) {
                    fail(res, 503, "the server is stopping");
                    return;
                }
                handler(req, res, body);
            });
    };

    // The lookahead leaves out paths under /api/, so a GET for an API path that has no route falls
    // to the error handler and gets its 404 as JSON.
    http->Get(R"(/(?!api/).*)", [heldBack](const Request& req, Response& res) {
        if (heldBack(req, res)) return;
        webassets::Asset asset;
        if (!webassets::find(req.path, asset)) {
            fail(res, 404, reasonOf(404));
            return;
        }
        // no-cache lets the browser keep a copy but makes it ask before using it, so the pages of
        // a newer build are seen at once.
        res.set_header("Cache-Control", "no-cache");
        res.set_content(asset.bytes.data(), asset.bytes.size(), std::string(asset.contentType));
    });

    http->Get("/api/summary", guarded([this](const Request&, Response& res) {
                  std::size_t learned = 0;
                  // Walks the whole table on each request, so the cost grows with the number of
                  // records.
                  table::forEach([&](AiState& s) { learned += table::trained(s.getQ()); });
                  const double idle = settings.idleMinutes;
                  send(res, 200,
                       {{"file", settings.file},
                        {"readOnly", settings.readOnly},
                        {"learnAllowed", settings.learn},
                        {"records", table::size()},
                        {"learned", learned},
                        {"training", {{"running", training.running()}}},
                        {"games", games.size()},
                        {"limits",
                         {{"games", kMostGames},
                          {"idleMinutes", idle},
                          {"streams", kMostStreams},
                          {"body", kMostBody}}}});
              }));

    http->Get("/api/eval", guarded([this](const Request&, Response& res) {
                  // Held while the evaluation runs, so requests that arrive together wait and
                  // share one result instead of each computing it.
                  std::lock_guard<std::mutex> hold(evalMutex);
                  // Read before the evaluation: if the table changes meanwhile, the result is
                  // filed under the older version and the next request computes it anew. Read
                  // afterwards, a result that missed the change could pass for current.
                  const std::uint64_t version = keeper.version();
                  if (evalCache.empty() || version != evalVersion) {
                      evalCache = dump(evaluation());
                      evalVersion = version;
                  }
                  res.set_header("Cache-Control", "no-store");
                  res.set_content(evalCache, kJson);
              }));

    http->Get("/api/position", guarded([](const Request& req, Response& res) {
                  unsigned int id = 0;
                  const std::string text = req.get_param_value("board");
                  if (!toolnumbers::parseNineDigits(text, id) || id >= board::kBoardIds) {
                      fail(res, 400,
                           "board wants a board id from 0 to " +
                               std::to_string(board::kLastBoardId) + ", not " + quoted(text));
                      return;
                  }
                  const auto cells = board::cellsOf(id);
                  const std::vector<char> board(cells.begin(), cells.end());
                  int xs = 0, os = 0;
                  for (char c : board) {
                      xs += c == 1;
                      os += c == 2;
                  }
                  const std::string mover = req.get_param_value("toMove");
                  if (!mover.empty() && mover != "X" && mover != "O") {
                      fail(res, 400, "toMove wants X or O, not " + quoted(mover));
                      return;
                  }
                  // Without toMove the mover is worked out from the counts, X when they are equal:
                  // with one X and no O it is O's turn, and on an empty board X's.
                  const int toMove = mover.empty() ? (xs <= os ? 1 : 2) : (mover == "X" ? 1 : 2);
                  // Either side may open, so the mover has as many marks as the other or one
                  // fewer. Two X and no O fail for both movers. Two finished lines of different
                  // signs are ruled out too, since a game ends with the first.
                  const bool possible =
                      (toMove == 1 ? xs <= os && os <= xs + 1 : os <= xs && xs <= os + 1) &&
                      !(board::signWins(board, 1) && board::signWins(board, 2));
                  if (!possible) {
                      fail(res, 400,
                           "no game reaches board " + std::to_string(id) + " with " +
                               (toMove == 1 ? "X" : "O") + " to move");
                      return;
                  }
                  send(res, 200, position(board, toMove, Greedy::Policy));
              }));

    http->Post(
        "/api/games", posted([this](const Request&, Response& res, const std::string& text) {
            Json body;
            if (!parseBody(text, res, {"opponent", "first", "learn"}, body)) return;
            std::string opponentWord = "q", first = "random";
            bool learn = false;
            // The type of `learn` is tested here and its value read only afterwards, because
            // get<bool> throws on anything else.
            if (refused(res, {wordField(body, "opponent", {"q", "sarsa", "minimax", "random"},
                                        opponentWord),
                              wordField(body, "first", {"me", "agent", "random"}, first),
                              body.contains("learn") && !body["learn"].is_boolean()
                                  ? "learn wants true or false"
                                  : ""})) {
                return;
            }
            if (body.contains("learn")) learn = body["learn"].get<bool>();
            Opponent opponent = Opponent::Q;
            // wordField has let through only words it knows, so the result is not looked at; the
            // conversion is for the enum that Game takes.
            opponentOf(opponentWord, opponent);
            // The two refusals differ in kind: 400 for an opponent that never learns, which the
            // client can change, and 403 for learning that this server was started without.
            if (learn && !readsTable(opponent)) {
                fail(res, 400, "only the table's agents learn: opponent q or sarsa");
                return;
            }
            if (learn && !settings.learn) {
                fail(res, 403, "learning is off: start serve with --learn to let games learn");
                return;
            }
            // A random number is drawn only when `first` is "random"; "me" and "agent" are settled
            // without one.
            const bool personFirst = first == "me" || (first == "random" && rndf() < 0.5f);
            auto game =
                std::make_shared<Game>(opponent, learn, personFirst,
                                       Learning{settings.alfa, settings.delta, settings.epsilon});
            std::string id;
            // The list may be full, so nothing is reported to the keeper before the game has its
            // place and its id.
            if (!games.add(game, id)) {
                fail(res, 503,
                     "there are " + std::to_string(kMostGames) +
                         " unfinished games, the most kept; finish one, or wait for one "
                         "to stay idle for the idle time");
                return;
            }
            // An agent that opens has met its first position.
            if (game->learns() && !personFirst) keeper.learned();
            Json out;
            {
                std::lock_guard<std::mutex> hold(game->mutex);
                out = game->json();
            }
            // The id belongs to the list and not to the game, so it is added to the game's own
            // JSON here.
            out["id"] = id;
            send(res, 201, out);
        }));

    http->Get(R"(/api/games/([^/]+))", guarded([this](const Request& req, Response& res) {
                  const std::string id = req.matches[1];
                  // The shared pointer keeps the game alive for this request, even if the list
                  // lets go of it in the meantime.
                  const std::shared_ptr<Game> game = games.find(id);
                  if (!game) {
                      fail(res, 404, "there is no game " + quoted(id));
                      return;
                  }
                  Json out;
                  {
                      std::lock_guard<std::mutex> hold(game->mutex);
                      out = game->json();
                  }
                  out["id"] = id;
                  send(res, 200, out);
              }));

    http->Post(R"(/api/games/([^/]+)/moves)",
               posted([this](const Request& req, Response& res, const std::string& text) {
                   const std::string id = req.matches[1];
                   const std::shared_ptr<Game> game = games.find(id);
                   if (!game) {
                       fail(res, 404, "there is no game " + quoted(id));
                       return;
                   }
                   Json body;
                   if (!parseBody(text, res, {"cell"}, body)) return;
                   long long cell = -1;
                   // wholeField takes an absent field as fine, so a field that must be there is
                   // asked for separately.
                   if (!body.contains("cell")) {
                       fail(res, 400, "cell wants a whole number from 0 to 8");
                       return;
                   }
                   if (refused(res, {wholeField(body, "cell", 0, 8, cell)})) return;
                   Json out;
                   bool ended = false;
                   {
                       // One lock spans the move, the JSON and the question whether the game is
                       // over, so that the answer shows the board this move led to and not one
                       // changed by a second request for the same game.
                       std::lock_guard<std::mutex> hold(game->mutex);
                       const std::string problem = game->personMoves(static_cast<int>(cell));
                       if (!problem.empty()) {
                           fail(res, 400, problem);
                           return;
                       }
                       out = game->json();
                       ended = game->over();
                   }
                   bool saved = false;
                   // Done after the game's lock is released, so a save to disk does not block
                   // readers of the game. Each move is reported, but the file is written only when
                   // the game ends; `saved` stays false for other moves and for a failed save.
                   if (game->learns()) {
                       keeper.learned();
                       if (ended) saved = keeper.save();
                   }
                   out["id"] = id;
                   out["personMove"] = cell;
                   out["saved"] = saved;
                   send(res, 200, out);
               }));

    http->Post(
        "/api/train", posted([this](const Request&, Response& res, const std::string& text) {
            // Asked before the body is read as JSON, so a read-only server gives this reason
            // whatever was sent.
            if (settings.readOnly) {
                fail(res, 403,
                     "the table is open read-only: start serve without --read-only to "
                     "train");
                return;
            }
            Json body;
            if (!parseBody(text, res,
                           {"learner", "opponent", "alfa", "delta", "epsilon", "chunk", "maxGames",
                            "seed"},
                           body)) {
                return;
            }
            TrainSettings s;
            // The values set here and in TrainSettings are the defaults, as an absent field
            // changes nothing. A seed of -1 lies outside the accepted range and so marks that none
            // was given.
            std::string learner = "q";
            long long seed = -1;
            if (refused(
                    res,
                    {wordField(body, "learner", {"q", "sarsa"}, learner), opponentField(body, s),
                     learningField(body, "alfa", learning::Parameter::Alfa, s.alfa),
                     learningField(body, "delta", learning::Parameter::Delta, s.delta),
                     learningField(body, "epsilon", learning::Parameter::Epsilon, s.epsilon),
                     wholeField(body, "chunk", 1, 999999999, s.chunk),
                     wholeField(body, "maxGames", 1, 999999999, s.maxGames),
                     wholeField(body, "seed", 0, 4294967295LL, seed)})) {
                return;
            }
            s.sarsa = learner == "sarsa";
            // -1 stands for the default in the program's rule; a run states its values.
            if (s.alfa == -1) s.alfa = TrainSettings().alfa;
            if (s.delta == -1) s.delta = TrainSettings().delta;
            if (s.epsilon == -1) s.epsilon = TrainSettings().epsilon;
            // Divides rounding up, as a last, shorter chunk is checked too: 1000 games in chunks
            // of 300 make (1000 + 299) / 300 = 4 checks. The smallest chunk suggested below is
            // rounded up the same way: were the limit 100, 1050 games would need (1050 + 99) / 100
            // = 11.
            if ((s.maxGames + s.chunk - 1) / s.chunk > kMostChecks) {
                fail(res, 400,
                     "a run checks at most " + std::to_string(kMostChecks) +
                         " times: raise chunk to " +
                         std::to_string((s.maxGames + kMostChecks - 1) / kMostChecks) +
                         " or more, or lower maxGames");
                return;
            }
            s.seed = seed >= 0 ? static_cast<unsigned int>(seed) : std::random_device()();
            // The start itself tells whether a run is going on; asking running() first would leave
            // a gap in which two requests could both find it free.
            if (!training.start(s)) {
                fail(res, 409, "a training run is going on: stop it first");
                return;
            }
            // 202, since the run has only begun and its progress comes through the event stream.
            // The seed is sent back so that a run with a drawn one can be repeated.
            send(res, 202, {{"started", true}, {"seed", s.seed}});
        }));

    http->Post("/api/train/stop",
               posted([this](const Request&, Response& res, const std::string& text) {
                   Json body;
                   if (!parseBody(text, res, {}, body)) return;
                   // Answers at once with what training.stop() returned.
                   send(res, 200, {{"stopping", training.stop()}});
               }));

    http->Get("/api/train/events", [this, heldBack](const Request& req, Response& res) {
        if (heldBack(req, res)) return;
        // Takes one of the limited places. The callback given last to the content provider returns
        // it when the library is done with the response, so every successful openStream has its
        // closeStream.
        if (!events.openStream()) {
            fail(res, 503,
                 "at most " + std::to_string(kMostStreams) + " event streams are open at once");
            return;
        }
        res.set_header("Cache-Control", "no-store");
        // The library calls the provider again and again, and the cursor carries this stream's
        // position from one call to the next. It is shared because the provider is copied into a
        // std::function.
        auto cursor = std::make_shared<Events::Cursor>();
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, cursor](std::size_t, httplib::DataSink& sink) {
                std::string out;
                // Waits at most two seconds, so a quiet stream still comes round to write
                // something and to notice a close.
                switch (events.next(*cursor, out, std::chrono::seconds(2))) {
                    case Events::Wait::Closed:
                        sink.done();
                        return true;
                    case Events::Wait::Quiet:
                        // A comment now and then finds a stream whose reader has gone.
                        out = ":\n\n";
                        break;
                    case Events::Wait::Sent:
                        break;
                }
                // A false result tells the library that the client cannot be written to, which
                // ends the stream and frees its place.
                return sink.write(out.data(), out.size());
            },
            [this](bool) { events.closeStream(); });
    });

    // Any other request with a body: read, then refused by its host, origin or method, or
    // not found.
    const auto elsewhere = httplib::Server::HandlerWithContentReader(
        [this](const Request& req, Response& res, const httplib::ContentReader& reader) {
            std::string body;
            const Body read = readBody(req, reader, body);
            if (refuses(accepted.get(), req, res) || refusesBody(read, res)) return;
            fail(res, 404, reasonOf(404));
        });
    // Routes are tried in the order they were registered, so these patterns, which match any path,
    // must stay behind the POST routes above. A PUT to /api/games is read here and gets 405 from
    // refuses; an unknown path gets 404.
    http->Post(".*", elsewhere);
    http->Put(".*", elsewhere);
    http->Patch(".*", elsewhere);
    http->Delete(".*", elsewhere);
}

}  // namespace serve
