/*
 * Builds, from the bind address, the port and the allowed names, the list of Host values the
 * server answers to, then checks headers against it. The constructor does all the deriving;
 * accepts is a search of that list, and acceptsOrigin strips the scheme and asks accepts. The
 * address helpers leave parsing to inet_pton, so different spellings of one address are judged by
 * their bytes.
 */
#include "tools/serve/Hosts.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "base/Text.h"

namespace serve {

namespace {

std::string lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isIpv6(const std::string& address) {
    in6_addr scratch;
    return inet_pton(AF_INET6, address.c_str(), &scratch) == 1;
}

bool isLoopbackV6(const std::string& address) {
    in6_addr v6;
    return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// A host as it stands in a Host header: an IPv6 address in brackets.
std::string inHeader(const std::string& host) { return isIpv6(host) ? "[" + host + "]" : host; }

}  // namespace

// Every spelling of the unspecified address counts: "::0", "0:0:0:0:0:0:0:0" and
// "::ffff:0.0.0.0" listen on every address as "::" and "0.0.0.0" do.
bool isWildcard(const std::string& address) {
    in_addr v4;
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return v4.s_addr == htonl(INADDR_ANY);
    in6_addr v6;
    if (inet_pton(AF_INET6, address.c_str(), &v6) != 1) return false;
    if (IN6_IS_ADDR_UNSPECIFIED(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 0 && v6.s6_addr[13] == 0 &&
           v6.s6_addr[14] == 0 && v6.s6_addr[15] == 0;
}

bool isAddress(const std::string& address) {
    in_addr scratch;
    return inet_pton(AF_INET, address.c_str(), &scratch) == 1 || isIpv6(address);
}

bool isHostName(const std::string& name) {
    // Addresses come first, because the colons of an IPv6 one would fail the character test below.
    // That test also refuses a name with a port, such as "box:80".
    if (isAddress(name)) return true;
    if (name.empty() || name.size() > 253 || name.front() == '.' || name.front() == '-') {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '.' || c == '_';
    });
}

Hosts::Hosts(const std::string& bind, int port, const std::vector<std::string>& allowed) {
    // A bind of :: takes IPv4 too (the server binds it so); one of 0.0.0.0 takes IPv4 alone.
    const bool everyV6 = isWildcard(bind) && isIpv6(bind);
    const bool everyV4 = isWildcard(bind);
    const bool v4Loopback = everyV4 || bind == "127.0.0.1";
    const bool v6Loopback = everyV6 || (isIpv6(bind) && isLoopbackV6(bind));
    std::vector<std::string> hosts;
    if (v4Loopback) hosts.push_back("127.0.0.1");
    if (v6Loopback) hosts.push_back("[::1]");
    if (v4Loopback && v6Loopback) hosts.push_back("localhost");
    if (!isWildcard(bind)) hosts.push_back(inHeader(bind));
    for (const std::string& name : allowed) hosts.push_back(inHeader(name));
    const std::string suffix = ":" + std::to_string(port);
    for (const std::string& host : hosts) {
        // Stored in lower case because accepts lowers the header before comparing.
        accepted.push_back(lower(host + suffix));
        if (port == 80) accepted.push_back(lower(host));
    }
    // A wildcard is an address to listen on, not one to open, so the page is shown at the IPv4
    // loopback address.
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

std::string Hosts::refusal(const std::string& host) const {
    std::string name = lower(host);
    // The colon is part of the match, so "localhost:9000" gets the hint and
    // "localhost.example:9000" does not.
    const bool local = name.compare(0, 10, "localhost:") == 0 || name == "localhost";
    return "this server does not answer to the host '" + text::escapeName(host) + "'" +
           (local ? ", since localhost may reach another server on this port" : "") + ": open " +
           page;
}

}  // namespace serve
