#include "tools/serve/Hosts.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace serve {

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isIpv6(const std::string& address) {
    in6_addr scratch;
    return inet_pton(AF_INET6, address.c_str(), &scratch) == 1;
}

// A host as it stands in a Host header: an IPv6 address in brackets.
std::string inHeader(const std::string& host) { return isIpv6(host) ? "[" + host + "]" : host; }

}  // namespace

bool isWildcard(const std::string& address) { return address == "0.0.0.0" || address == "::"; }

bool isAddress(const std::string& address) {
    in_addr scratch;
    return inet_pton(AF_INET, address.c_str(), &scratch) == 1 || isIpv6(address);
}

bool isHostName(const std::string& name) {
    if (isAddress(name)) return true;
    if (name.empty() || name.size() > 253 || name.front() == '.' || name.front() == '-') {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '.' || c == '_';
    });
}

Hosts::Hosts(const std::string& bind, int port, const std::vector<std::string>& allowed) {
    std::vector<std::string> hosts = {"127.0.0.1", "localhost", "[::1]"};
    if (!isWildcard(bind)) hosts.push_back(inHeader(bind));
    for (const std::string& name : allowed) hosts.push_back(inHeader(name));
    const std::string suffix = ":" + std::to_string(port);
    for (const std::string& host : hosts) {
        accepted.push_back(lower(host + suffix));
        if (port == 80) accepted.push_back(lower(host));
    }
    const std::string shown = isWildcard(bind) ? "127.0.0.1" : inHeader(bind);
    page = "http://" + shown + suffix + "/";
}

bool Hosts::accepts(const std::string& host) const {
    return std::find(accepted.begin(), accepted.end(), lower(host)) != accepted.end();
}

bool Hosts::acceptsOrigin(const std::string& origin) const {
    const std::string scheme = "http://";
    return origin.compare(0, scheme.size(), scheme) == 0 && accepts(origin.substr(scheme.size()));
}

std::string Hosts::pageAddress() const { return page; }

}  // namespace serve
