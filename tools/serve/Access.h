#pragma once
// Who is let in, judged before any route, in this order: the Host must name this server
// (tools/serve/Hosts.h), else 403; the request must bring the run's token, else 401; an Origin,
// when sent, must be the page's own, else 403.
//
// The token is made at each start and printed in the address to open. A GET that brings it as
// ?token=TOKEN is answered with a cookie that holds it (HttpOnly, SameSite=Strict, Path=/) and
// a redirect to the same address without it, so that the token leaves the address bar; every
// later request brings the cookie, or the token as "Authorization: Bearer TOKEN". The cookie's
// name holds the port, since a browser keeps one set of cookies for every port of a host.

#include <string>

#include "tools/serve/Hosts.h"
#include "tools/serve/Http.h"

namespace serve {

class Access {
public:
    // An empty `token` lets every request in that passes the Host and Origin rules.
    Access(const Hosts& hosts, std::string token, int port);

    // False when the request is refused or redirected, with the answer in `answer`.
    bool letsIn(const Request& request, Reply& answer) const;

    // The address a person opens: the page, with the token when there is one.
    std::string addressToOpen() const;

private:
    enum class Token { Missing, Wrong, Right };
    Token bearer(const Request& request) const;
    Token cookie(const Request& request) const;

    const Hosts& hosts;
    const std::string token;
    const std::string cookieName;
};

}  // namespace serve
