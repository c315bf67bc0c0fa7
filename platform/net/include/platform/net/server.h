// An accepting TCP server: a listen thread hands each admitted connection to a thread of its own
// (one whose connection ended and that waits for the next, or a new one).
// A connection counts against the caps from its accept until its socket is closed (or handed to
// another thread). With `makeRoom`, a new connection that finds no room takes the place of an idle
// one (one that has sent no complete request, has not logged in, or only waits to be closed): the
// oldest of the address that holds the most places, which is shut down; a share of the places is kept for
// trusted peers (addresses that logged in before), whose connections only trusted newcomers take. Every
// thread it starts (and any the owner counts with Enter/Leave) is counted; Stop shuts down the listener and
// every tracked socket and waits for the count to reach zero within a deadline. A stop that times out keeps
// the threads' shared state alive, so a late thread touches nothing freed; the destructor still waits for
// them, since their handlers reach into the owner.
#pragma once

#include "platform/net/socket.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace net {

class Server {
public:
    // Runs on the connection's own thread. The socket is tracked until the handler returns; true
    // lets the server untrack and close it, false says the handler gave it to another counted
    // thread, which untracks and closes it when done.
    using Handler = std::function<bool(int fd, const Endpoint& peer)>;
    // Decides on a connection before its thread starts; a refused one is closed at once.
    using Admit = std::function<bool(const Endpoint& peer)>;

    struct Options {
        int backlog = 64;
        // Connections at most at once (0: no cap); a connection beyond that makes no room is closed.
        // Connections shut down to make room and not yet ended add at most a quarter.
        int maxConnections = 0;
        // Connections of one address at once (0: no cap). With makeRoom, a newcomer of an address
        // at its share takes the place of that address's oldest connection that is idle and was
        // never marked busy (it has sent no request yet).
        int perPeer = 0;
        // Connections start idle and the handler marks them (SetIdle); a full server shuts the
        // oldest idle one down for a newcomer. Without it connections are never shut down for room.
        bool makeRoom = false;
        // Places of maxConnections only trusted peers take.
        int reserved = 0;
        Admit trusted;
        // Close with a reset instead of an orderly close.
        bool hardClose = false;
        Admit admit;
        // Told of an admitted connection that was closed before its thread started (the cap, a
        // stop, no thread).
        std::function<void(const Endpoint& peer)> dropped;
    };

    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds `at` (so that a taken port fails here) and starts the listen thread.
    [[nodiscard]] Status Start(const Endpoint& at, const Options& options, Handler handler);
    // Stops accepting, shuts down the listener and the tracked sockets and waits up to `waitMs`
    // for the counted threads; false when some still run.
    [[nodiscard]] bool Stop(int waitMs);
    // Waits without limit for the counted threads.
    void Join();
    bool Running() const;
    // The bound port, host byte order (0 when not started).
    std::uint16_t Port() const;
    // Threads and sockets of the owner's own that Stop is to wait for and wake.
    void Enter();
    void Leave();
    void Track(int fd);
    void Untrack(int fd);
    // The caps of a running server (as the options).
    void SetLimits(int maxConnections, int perPeer);
    // Marks a served connection idle (it may be shut down to make room: no complete request yet, or
    // answered and only drained) or busy. The order of idle ones is that of their last marking.
    // Sockets the server does not serve are ignored.
    void SetIdle(int fd, bool idle);
    // Connections served at the moment, those shut down to make room among them included.
    int Connections() const;
    // Starts a counted thread; false (and nothing counted) when it cannot start.
    [[nodiscard]] bool Spawn(std::function<void()> work);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace net
