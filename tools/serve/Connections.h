#pragma once
// The open connections of the page's server, in order of their last answer (or their start),
// so that when all of the most allowed are open a new one closes the one idle longest: a
// client that holds connections open, slow or idle, only ever loses its own oldest ones, and a
// new game is answered at once. A connection whose request is being answered and an event
// stream are never closed to make room.

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace serve {

// What the list needs of a connection, which is owned by shared pointers.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    virtual ~Connection() = default;
    // Whether it may be closed to make room now.
    virtual bool closable() const = 0;
    // Closes it soon, on its own thread; callable from any thread.
    virtual void closeSoon() = 0;
    // The server stops: a connection that is not being answered closes now, one that is
    // closes after its answer.
    virtual void stopSoon() = 0;

private:
    friend class Connections;
    std::list<Connection*>::iterator place;  // under the list's mutex
    bool listed = false;
    bool closed = false;  // closed to make room
};

class Connections {
public:
    explicit Connections(std::size_t most) : most(most) {}

    // Lists `connection`, first closing the one idle longest when all places are taken. False
    // when none could be closed: `connection` is then not listed and is to be closed.
    bool admit(const std::shared_ptr<Connection>& connection);
    // `connection` has just been answered: it becomes the most recently used.
    void answered(Connection* connection);
    // Takes `connection` off the list; called as it ends.
    void leave(Connection* connection);
    // Every connection still listed.
    std::vector<std::shared_ptr<Connection>> all();
    std::size_t size();

private:
    const std::size_t most;
    std::mutex mutex;
    std::list<Connection*> order;  // least recently answered first
    std::size_t open = 0;          // listed and not closed to make room
};

}  // namespace serve
