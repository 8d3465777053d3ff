#pragma once
// What a connection of the page's server (tools/serve/Session.h) needs of the server that
// accepted it, and nothing more: the router that answers, the list of open connections, the
// pool for slow work, and the gate that counts the requests being answered. The server is one;
// a test may be another.

#include <boost/asio/thread_pool.hpp>

#include "tools/serve/Connections.h"
#include "tools/serve/Routes.h"

namespace serve {

class SessionHost {
public:
    virtual ~SessionHost() = default;
    virtual const Router& router() const = 0;
    virtual Connections& connections() = 0;
    virtual boost::asio::thread_pool& slowWork() = 0;
    virtual bool stopping() const = 0;
    // A request's answer begins; false when the server is stopping.
    virtual bool enter() = 0;
    virtual void leave() = 0;
};

}  // namespace serve
