/*
 * Takes query strings apart and builds the replies that routes return. Request::param and hasParam
 * parse the query anew on every call through parameters, which splits with pieces and then
 * decodes. The reply builders set the status, type, body and a no-store header; errorReply goes
 * through jsonReply.
 */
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
            // A plus stands for a space in a form-encoded query; a literal plus arrives as %2B.
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
                   hexDigit(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, 'A'. A percent sign without two hex digits after it, as
            // in "100%", is kept as it stands.
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> pieces(const std::string& text, char separator) {
    std::vector<std::string> found;
    std::size_t at = 0;
    // The comparison includes the end, so "a&" gives "a" and "", and an empty text gives one empty
    // piece.
    while (at <= text.size()) {
        std::size_t end = text.find(separator, at);
        if (end == std::string::npos) end = text.size();
        found.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return found;
}

std::vector<Parameter> parameters(const std::string& query) {
    std::vector<Parameter> found;
    // Splitting comes before decoding, so an encoded %26 or %3D stays inside its value.
    for (std::string& sent : pieces(query, '&')) {
        const std::size_t equals = sent.find('=');
        Parameter p;
        p.name = decoded(sent.substr(0, equals));
        // Splits at the first '=': "a=b=c" has the value "b=c". Without one, the whole piece is
        // the name and the value is empty.
        if (equals != std::string::npos) p.value = decoded(sent.substr(equals + 1));
        // Moved last, since name and value are cut from it above.
        p.sent = std::move(sent);
        found.push_back(std::move(p));
    }
    return found;
}

std::string Request::param(const std::string& name) const {
    for (Parameter& p : parameters(query)) {
        // The first parameter of that name wins. An absent one and an empty one both give "", and
        // hasParam tells them apart.
        if (p.name == name) return std::move(p.value);
    }
    return "";
}

bool Request::hasParam(const std::string& name) const {
    for (const Parameter& p : parameters(query)) {
        if (p.name == name) return true;
    }
    return false;
}

Reply jsonReply(int status, const Json& body) {
    Reply r;
    r.status = status;
    r.contentType = "application/json; charset=utf-8";
    // Text that is not valid UTF-8 gets replacement characters; the default handler would throw
    // instead.
    r.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

Reply errorReply(int status, const std::string& message) {
    return jsonReply(status, {{"error", message}});
}

Reply htmlReply(int status, const std::string& title, const std::string& body) {
    Reply r;
    r.status = status;
    r.contentType = "text/html; charset=utf-8";
    // Title and body go in as they are, so the caller passes text already escaped for HTML.
    r.body = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
             "</title></head><body>\n" + body + "</body></html>\n";
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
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
