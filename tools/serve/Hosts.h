#pragma once
// Who the page's server answers: the Host header names one of the addresses it is reached by
// (so that a page on the internet cannot rebind its own name to this machine and read the
// answers), and an Origin header, when a browser sends one, names the page's own address (so
// that another site cannot make a visitor's browser play or train here).
//
// Accepted Host values: each address the server listens on, with its port (127.0.0.1:PORT for
// the default bind; [::1]:PORT too for a bind of ::, which takes IPv4 as well; ADDR:PORT for a
// specific bind address), localhost:PORT only when the server listens on both 127.0.0.1 and ::1
// (a browser resolves localhost to either, and another account may listen on the one this
// server does not, to be handed the page's address and its token), and NAME:PORT for every name
// allowed; on port 80 also each without ":80", as browsers leave the default port out. Names
// compare without regard to case.

#include <string>
#include <vector>

namespace serve {

class Hosts {
public:
    Hosts(const std::string& bind, int port, const std::vector<std::string>& allowed);

    // Whether `host`, a Host header, names this server.
    bool accepts(const std::string& host) const;
    // Whether `origin`, an Origin header that is present, is the page's own: "http://" and an
    // accepted Host. "null" and every other site are not.
    bool acceptsOrigin(const std::string& origin) const;

    // The address a person opens: http://127.0.0.1:PORT/, or the bind address when it is a
    // specific one.
    std::string pageAddress() const;
    // Why `host` is refused, in one line that names the address to open.
    std::string refusal(const std::string& host) const;

private:
    std::vector<std::string> accepted;  // lower case
    std::string page;
};

// Whether `address` listens on every address of the machine: 0.0.0.0, ::, or another spelling
// of them (::0, ::ffff:0.0.0.0).
bool isWildcard(const std::string& address);
// Whether `address` is a numeric IPv4 or IPv6 address.
bool isAddress(const std::string& address);
// Whether `name` can stand in a Host header as a host: a DNS name or a numeric address,
// without a port.
bool isHostName(const std::string& name);

}  // namespace serve
