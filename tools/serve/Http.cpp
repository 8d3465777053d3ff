#include "tools/serve/Http.h"

#include <nlohmann/json.hpp>

#include "base/Text.h"

namespace serve {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
                   hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Calls `found` with the decoded value of each parameter `name`; stops when it returns true.
template <typename Found>
void eachParam(const std::string& query, const std::string& name, Found found) {
    std::size_t at = 0;
    while (at <= query.size()) {
        std::size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(at, end - at);
        const std::size_t equals = pair.find('=');
        if (decoded(pair.substr(0, equals)) == name &&
            found(equals == std::string::npos ? std::string() : decoded(pair.substr(equals + 1)))) {
            return;
        }
        at = end + 1;
    }
}

}  // namespace

std::string Request::param(const std::string& name) const {
    std::string value;
    eachParam(query, name, [&](std::string v) {
        value = std::move(v);
        return true;
    });
    return value;
}

bool Request::hasParam(const std::string& name) const {
    bool has = false;
    eachParam(query, name, [&](const std::string&) { return has = true; });
    return has;
}

Reply jsonReply(int status, const Json& body) {
    Reply r;
    r.status = status;
    r.contentType = "application/json; charset=utf-8";
    r.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

Reply errorReply(int status, const std::string& message) {
    return jsonReply(status, {{"error", message}});
}

std::string reasonOf(int status) {
    switch (status) {
        case 404:
            return "there is nothing at this path";
        case 413:
            return "the body is larger than 64 KiB";
        case 431:
            return "the header block is larger than 16 KiB";
        default:
            return "the request cannot be read (HTTP " + std::to_string(status) + ")";
    }
}

std::string quoted(const std::string& text) { return "'" + text::escapeName(text) + "'"; }

}  // namespace serve
