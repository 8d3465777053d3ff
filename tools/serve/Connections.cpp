/*
 * Keeps the open connections in a list ordered by last answer, and makes room from its front when
 * a newcomer finds every place taken. admit appends, answered moves to the back and leave erases,
 * all under one mutex. The list holds raw pointers and owns nothing, so a connection must leave
 * before its memory goes.
 */
#include "tools/serve/Connections.h"

namespace serve {

namespace {

// The connection behind `raw`, unless it is already being destroyed.
std::shared_ptr<Connection> alive(Connection* raw) { return raw->weak_from_this().lock(); }

}  // namespace

bool Connections::admit(const std::shared_ptr<Connection>& connection) {
    std::lock_guard<std::mutex> hold(mutex);
    if (open >= most) {
        bool made = false;
        for (Connection* c : order) {
            if (c->closed || !c->closable()) continue;
            const std::shared_ptr<Connection> oldest = alive(c);
            if (!oldest) continue;
            // The chosen one gives up its place at once but stays in `order` until its own leave,
            // which sees `closed` and doesn't count it off again. With `most` 2, `open` goes 2, 1,
            // 2 while `order` briefly holds 3.
            c->closed = true;
            --open;
            oldest->closeSoon();
            made = true;
            break;
        }
        if (!made) return false;
    }
    order.push_back(connection.get());
    connection->place = std::prev(order.end());
    connection->listed = true;
    ++open;
    return true;
}

void Connections::answered(Connection* connection) {
    std::lock_guard<std::mutex> hold(mutex);
    if (!connection->listed) return;
    order.splice(order.end(), order, connection->place);
}

void Connections::leave(Connection* connection) {
    std::lock_guard<std::mutex> hold(mutex);
    if (!connection->listed) return;
    order.erase(connection->place);
    connection->listed = false;
    if (!connection->closed) --open;
}

std::vector<std::shared_ptr<Connection>> Connections::all() {
    std::lock_guard<std::mutex> hold(mutex);
    std::vector<std::shared_ptr<Connection>> listed;
    for (Connection* c : order) {
        if (std::shared_ptr<Connection> kept = alive(c)) listed.push_back(std::move(kept));
    }
    return listed;
}

std::size_t Connections::size() {
    std::lock_guard<std::mutex> hold(mutex);
    return order.size();
}

}  // namespace serve
