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

bool startsWithNoCase(const std::string& text, const std::string& start) {
    if (text.size() < start.size()) return false;
    for (std::size_t i = 0; i < start.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != start[i]) return false;
    }
    return true;
}

// The query without its token parameters, however their names are written.
std::string withoutToken(const std::string& query) {
    std::string kept;
    for (const Parameter& p : parameters(query)) {
        if (!p.sent.empty() && p.name != "token") kept += (kept.empty() ? "" : "&") + p.sent;
    }
    return kept;
}

}  // namespace

Access::Access(const Hosts& hosts, std::string token, int port)
    : hosts(hosts), token(std::move(token)), cookieName("trisolo-token-" + std::to_string(port)) {}

std::string Access::addressToOpen() const {
    return hosts.pageAddress() + (token.empty() ? "" : "?token=" + token);
}

Access::Token Access::bearer(const Request& request) const {
    if (request.authorization.empty()) return Token::Missing;
    const std::string scheme = "bearer ";
    if (!startsWithNoCase(request.authorization, scheme)) return Token::Wrong;
    return sameSecret(trimmed(request.authorization.substr(scheme.size())), token) ? Token::Right
                                                                                   : Token::Wrong;
}

Access::Token Access::cookie(const Request& request) const {
    Token found = Token::Missing;
    for (const std::string& header : request.cookies) {
        for (const std::string& piece : pieces(header, ';')) {
            const std::string pair = trimmed(piece);
            const std::size_t equals = pair.find('=');
            if (equals != std::string::npos && pair.compare(0, equals, cookieName) == 0 &&
                equals == cookieName.size()) {
                if (sameSecret(pair.substr(equals + 1), token)) return Token::Right;
                found = Token::Wrong;
            }
        }
    }
    return found;
}

bool Access::letsIn(const Request& request, Reply& answer) const {
    if (!request.hasHost || !hosts.accepts(request.host)) {
        answer = errorReply(403, "this server does not answer to the host " + quoted(request.host));
        return false;
    }
    const bool read = request.method == "GET" || request.method == "HEAD";
    const bool inAddress = read && request.hasParam("token");
    if (!token.empty()) {
        const bool right = inAddress
                               ? sameSecret(request.param("token"), token)
                               : bearer(request) == Token::Right || cookie(request) == Token::Right;
        if (!right) {
            answer = errorReply(401,
                                "this server wants its token: open the address that trisolo-tools "
                                "serve printed when it started");
            answer.headers.emplace_back("WWW-Authenticate", "Bearer");
            return false;
        }
    }
    for (const std::string& origin : request.origins) {
        if (!hosts.acceptsOrigin(origin)) {
            answer =
                errorReply(403, "requests from the page at " + quoted(origin) + " are refused");
            return false;
        }
    }
    if (inAddress && !token.empty()) {
        const std::string rest = withoutToken(request.query);
        answer = Reply();
        answer.status = 303;
        answer.headers.emplace_back("Location", request.path + (rest.empty() ? "" : "?" + rest));
        answer.headers.emplace_back(
            "Set-Cookie", cookieName + "=" + token + "; HttpOnly; SameSite=Strict; Path=/");
        answer.headers.emplace_back("Cache-Control", "no-store");
        return false;
    }
    return true;
}

}  // namespace serve
