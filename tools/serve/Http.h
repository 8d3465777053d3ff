#pragma once
// A request as the page's routes see it, once its framing and its limits have been checked, and
// the reply a route gives: plain values, so that the routes know nothing of the server's
// library.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/serve/Json.h"

namespace serve {

class Feed;

struct Request {
    std::string method;  // as sent: "GET", "HEAD", "POST", ...
    std::string path;    // the target up to its '?', not decoded
    std::string query;   // after the '?', not decoded
    bool hasHost = false;
    std::string host;
    std::vector<std::string> origins;  // every Origin header, as sent
    std::string authorization;
    bool hasBody = false;  // sent with a length above 0 or chunked
    std::string body;

    // The value of query parameter `name`, %-decoded; empty when it is absent.
    std::string param(const std::string& name) const;
    bool hasParam(const std::string& name) const;
};

// The pieces of `text` between each `separator`, empty ones included.
std::vector<std::string> pieces(const std::string& text, char separator);

// A query's parameter: as it was sent, and its name and value %-decoded.
struct Parameter {
    std::string sent, name, value;
};
// The parameters of `query` in the order sent.
std::vector<Parameter> parameters(const std::string& query);

struct Reply {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Set for an event stream: the reply is its head, and the stream's bytes come from here.
    std::shared_ptr<Feed> feed;
};

// A JSON answer, not to be cached.
Reply jsonReply(int status, const Json& body);
// A refusal: {"error": message}, one line.
Reply errorReply(int status, const std::string& message);
// A page for a person's browser, not to be cached: `title`, and `body`, the HTML of its body.
Reply htmlReply(int status, const std::string& title, const std::string& body);

// The reason of a status no route words (a request the server cannot read, a path it has
// nothing at).
std::string reasonOf(int status);

// "'text'", escaped as file names are in messages.
std::string quoted(const std::string& text);

}  // namespace serve
