#pragma once
// Who is let in, judged before any route, in this order: the Host must name this server
// (tools/serve/Hosts.h), else 403; a request of the API must bring the run's token, else 401;
// an Origin, when sent, must be the page's own, else 403.
//
// The token is made at each start and printed in the fragment of the address to open
// (/#token=TOKEN), which no request carries. The page's own files hold no secret and are
// served without it; the page takes the token from its address into sessionStorage, which only
// its origin (this port included) reads, and sends it as "Authorization: Bearer TOKEN" with
// every request of the API. No cookie holds it: a browser sends a host's cookies to every port
// of that host, any server on another port included. An address with the token in its query
// (an older link) is answered with a redirect to the same address with the token in its
// fragment instead, so that it leaves the query at once; a wrong one, with a page that says
// what to do.

#include <string>

#include "tools/serve/Hosts.h"
#include "tools/serve/Http.h"

namespace serve {

class Access {
public:
    // An empty `token` lets every request in that passes the Host and Origin rules.
    Access(const Hosts& hosts, std::string token);

    // False when the request is refused or redirected, with the answer in `answer`.
    bool letsIn(const Request& request, Reply& answer) const;

    // The address a person opens: the page, with the token when there is one.
    std::string addressToOpen() const;

private:
    bool bearerIsRight(const Request& request) const;

    const Hosts& hosts;
    const std::string token;
};

}  // namespace serve
