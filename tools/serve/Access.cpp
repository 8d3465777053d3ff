#include "tools/serve/Access.h"

#include <cctype>
#include <utility>

#include "tools/serve/Secrets.h"

namespace serve {

namespace {

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// `start` must be in lower case already: only the characters of `text` are lowered before they are
// compared.
bool startsWithNoCase(const std::string& text, const std::string& start) {
    if (text.size() < start.size()) return false;
    for (std::size_t i = 0; i < start.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != start[i]) return false;
    }
    return true;
}

const char* const kOpenTheAddress =
    "this page's token is missing or is not this server's: open the address that "
    "trisolo-tools serve printed when it started";

// The query without its token parameters, however their names are written.
std::string withoutToken(const std::string& query) {
    std::string kept;
    for (const Parameter& p : parameters(query)) {
        if (!p.sent.empty() && p.name != "token") kept += (kept.empty() ? "" : "&") + p.sent;
    }
    return kept;
}

// Whether `path` is the API's, which the token guards; the page's files are the rest.
bool isApi(const std::string& path) { return path == "/api" || path.compare(0, 5, "/api/") == 0; }

// What a browser shows for an address whose token is not this run's: most likely one printed at
// an earlier start.
Reply staleTokenPage() {
    return htmlReply(
        401, "Not this server's token",
        "<h1>This address's token is not this server's</h1>\n"
        "<p>The token is made afresh each time <code>trisolo-tools serve</code> starts, so an "
        "address from an earlier start no longer opens the page.</p>\n"
        "<p>Open the address that serve printed when it started this time.</p>\n");
}

}  // namespace

Access::Access(const Hosts& hosts, std::string token) : hosts(hosts), token(std::move(token)) {}

std::string Access::addressToOpen() const {
    return hosts.pageAddress() + (token.empty() ? "" : "#token=" + token);
}

bool Access::bearerIsRight(const Request& request) const {
    const std::string scheme = "bearer ";
    return startsWithNoCase(request.authorization, scheme) &&
           sameSecret(trimmed(request.authorization.substr(scheme.size())), token);
}

bool Access::letsIn(const Request& request, Reply& answer) const {
    if (!request.hasHost || !hosts.accepts(request.host)) {
        answer = errorReply(403, hosts.refusal(request.host));
        return false;
    }
    const bool read = request.method == "GET" || request.method == "HEAD";
    // An address with the token opens the page; the API takes it in its header alone, so that
    // no request of a script carries it where logs and the history keep addresses.
    const bool inAddress =
        !token.empty() && read && !isApi(request.path) && request.hasParam("token");
    if (inAddress && !sameSecret(request.param("token"), token)) {
        answer = staleTokenPage();
        return false;
    }
    if (!token.empty() && isApi(request.path) && !bearerIsRight(request)) {
        answer = errorReply(401, kOpenTheAddress);
        answer.headers.emplace_back("WWW-Authenticate", "Bearer");
        return false;
    }
    for (const std::string& origin : request.origins) {
        if (!hosts.acceptsOrigin(origin)) {
            answer =
                errorReply(403, "requests from the page at " + quoted(origin) + " are refused");
            return false;
        }
    }
    if (inAddress) {
        // The token moves from the query, which every request carries, to the fragment, which
        // none does.
        const std::string rest = withoutToken(request.query);
        answer = Reply();
        answer.status = 303;
        answer.headers.emplace_back(
            "Location", request.path + (rest.empty() ? "" : "?" + rest) + "#token=" + token);
        answer.headers.emplace_back("Cache-Control", "no-store");
        return false;
    }
    return true;
}

}  // namespace serve
