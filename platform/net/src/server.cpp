#include "platform/net/server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace net {

struct Server::State {
    std::mutex lock;
    std::condition_variable idle;
    int threads = 0;    // counted threads still running
    std::set<int> open; // sockets Stop shuts down
    // The connections being served, by socket.
    struct Connection {
        std::uint32_t peer = 0;
        bool trusted = false;
        bool idle = true;
        bool evicted = false;    // shut down to make room; counted until it ends
        std::uint64_t since = 0; // order of the last idle marking
        bool requested = false;  // marked busy once: a request of it was taken
    };
    std::map<int, Connection> connections;
    std::uint64_t order = 0;
    int maxConnections = 0;
    int perPeer = 0;
    int listener = -1;
    bool listening = false; // the listen thread runs
    std::uint16_t port = 0;
    std::atomic<bool> stop{true};
    // Connection threads whose connection ended wait a while for the next one (starting and ending
    // a thread for every connection costs more than a short connection's own work).
    std::condition_variable workReady;
    std::deque<std::function<void()>> work; // handed to waiting threads, at most one each
    int waiting = 0;                        // threads waiting for work
};

namespace {

// What one Start gave; its threads keep it, so a later Start changes nothing they use.
struct Run {
    Server::Options options;
    Server::Handler handler;

    void Close(int fd) const {
        if (options.hardClose)
            CloseHard(fd);
        else
            ::close(fd);
    }
};

} // namespace

namespace {

using State = Server::State;

void Enter(State& st) {
    std::lock_guard<std::mutex> g(st.lock);
    ++st.threads;
}

// The last thing a counted thread does. The caller holds a reference to the state, so a server
// destroyed as soon as the count reaches zero frees nothing this still uses.
void Leave(State& st) {
    std::lock_guard<std::mutex> g(st.lock);
    if (--st.threads == 0)
        st.idle.notify_all();
}

// Runs `work` on a detached thread counted in the state; false when no thread could start.
bool SpawnCounted(const std::shared_ptr<State>& st, std::function<void()> work) {
    Enter(*st);
    try {
        std::thread([st, work = std::move(work)] {
            work();
            Leave(*st);
        }).detach();
        return true;
    } catch (const std::system_error&) {
        Leave(*st);
        return false;
    }
}

// How long a connection thread waits for the next connection before it ends.
constexpr auto kWorkerIdle = std::chrono::seconds(10);

// Runs `first`, then the work handed to this thread while it waits, until it waits longer than
// kWorkerIdle or the server stops.
void Worker(const std::shared_ptr<State>& st, std::function<void()> first) {
    first();
    first = nullptr; // what it holds goes now, not when the thread ends
    std::unique_lock<std::mutex> g(st->lock);
    for (;;) {
        ++st->waiting;
        st->workReady.wait_for(g, kWorkerIdle, [&] { return !st->work.empty() || st->stop; });
        --st->waiting;
        if (st->work.empty())
            return;
        std::function<void()> next = std::move(st->work.front());
        st->work.pop_front();
        g.unlock();
        next();
        next = nullptr;
        g.lock();
    }
}

// Runs `work` on a waiting connection thread, or on a new counted one; false when no thread could
// start.
bool RunOnWorker(const std::shared_ptr<State>& st, std::function<void()> work) {
    {
        std::lock_guard<std::mutex> g(st->lock);
        if (!st->stop && std::size_t(st->waiting) > st->work.size()) {
            st->work.push_back(std::move(work));
            st->workReady.notify_one();
            return true;
        }
    }
    return SpawnCounted(st, [st, work = std::move(work)]() mutable { Worker(st, std::move(work)); });
}

void Serve(const std::shared_ptr<State>& st, const Run& run, int fd, Endpoint peer) {
    const bool done = run.handler(fd, peer);
    {
        std::lock_guard<std::mutex> g(st->lock);
        st->connections.erase(fd);
        if (done)
            st->open.erase(fd);
    }
    if (done)
        run.Close(fd);
}

// Whether a connection from `peer` may be served; when there is no room, the oldest idle connection
// it may take the place of is shut down. Under the state's lock.
bool MakeRoom(State& st, const Run& run, const Endpoint& peer, bool trusted) {
    int live = 0, strangers = 0, mine = 0, evicted = 0;
    for (const auto& [fd, c] : st.connections) {
        if (c.evicted) {
            ++evicted;
            continue;
        }
        ++live;
        strangers += c.trusted ? 0 : 1;
        mine += c.peer == peer.address ? 1 : 0;
    }
    const int cap = st.maxConnections;
    if (st.perPeer > 0 && mine >= st.perPeer) {
        // An address at its share makes room from its own connections that have sent no request
        // yet, the oldest first: a client that keeps many connections going (one that guesses
        // session numbers) cannot keep another client of its address out, and a conversation under
        // way (a login waiting for its credentials, an answer draining) is not cut. Evictions still
        // ending are bounded as below.
        if (!run.options.makeRoom || (cap > 0 && evicted >= std::max(1, cap / 4)))
            return false;
        auto victim = st.connections.end();
        int ending = 0;
        for (auto it = st.connections.begin(); it != st.connections.end(); ++it) {
            const State::Connection& c = it->second;
            if (c.peer != peer.address)
                continue;
            if (c.evicted) {
                ++ending;
                continue;
            }
            if (c.idle && !c.requested && (victim == st.connections.end() || c.since < victim->second.since))
                victim = it;
        }
        if (victim == st.connections.end() || ending >= st.perPeer)
            return false;
        victim->second.evicted = true;
        ::shutdown(victim->first, SHUT_RDWR); // its thread sees the end and closes it
        return true;
    }
    if (cap <= 0)
        return true;
    const int reserved = run.options.trusted ? std::min(run.options.reserved, cap - 1) : 0;
    if (live < cap && (trusted || strangers < cap - reserved))
        return true;
    if (!run.options.makeRoom || evicted >= std::max(1, cap / 4))
        return false;
    // A stranger's idle connection first; a trusted newcomer may take a trusted one's too. Of those,
    // one of the address holding the most places, the oldest of its: an address that fills the port
    // with idle connections gives up its own before another address's single login. A newcomer whose
    // address holds places already takes one of its own kind only from an address holding at least
    // two more, a move that evens the shares out: between addresses within a place of each other it
    // would only start a round of connections shut down and reconnecting, which uses up the room for
    // those still ending and leaves none for an address never seen before.
    std::map<std::uint32_t, int> held;
    for (const auto& [fd, c] : st.connections)
        held[c.peer] += c.evicted ? 0 : 1;
    const int own = mine;
    auto victim = st.connections.end();
    for (auto it = st.connections.begin(); it != st.connections.end(); ++it) {
        const State::Connection& c = it->second;
        if (c.evicted || !c.idle || (c.trusted && !trusted))
            continue;
        if (own > 0 && c.trusted == trusted && held[c.peer] < own + 2)
            continue;
        if (victim == st.connections.end()) {
            victim = it;
            continue;
        }
        const State::Connection& v = victim->second;
        if (v.trusted != c.trusted) {
            if (v.trusted)
                victim = it;
            continue;
        }
        const int mine = held[c.peer], theirs = held[v.peer];
        if (mine > theirs || (mine == theirs && c.since < v.since))
            victim = it;
    }
    if (victim == st.connections.end())
        return false;
    victim->second.evicted = true;
    ::shutdown(victim->first, SHUT_RDWR); // its thread sees the end and closes it
    return true;
}

void ListenLoop(const std::shared_ptr<State>& st, const std::shared_ptr<const Run>& run) {
    while (!st->stop) {
        Socket s;
        Endpoint peer;
        const Status accepted = Accept(st->listener, Limits{kForever, kForever, &st->stop}, &s, &peer);
        if (accepted == Status::Stopped)
            break;
        if (accepted != Status::Ok) {
            // Out of descriptors or a connection reset before it was taken: pause and go on (a
            // wait on no descriptor is a pause that a stop ends).
            const Status paused = WaitReadable(-1, Limits{kForever, 50, &st->stop});
            (void)paused;
            continue;
        }
        if (st->stop || (run->options.admit && !run->options.admit(peer))) {
            run->Close(s.Release());
            continue;
        }
        const int fd = s.Release();
        const bool trusted = run->options.trusted && run->options.trusted(peer);
        bool taken;
        {
            // Under the lock that Stop takes, so that a stop either sees the socket or refuses it.
            std::lock_guard<std::mutex> g(st->lock);
            taken = !st->stop && MakeRoom(*st, *run, peer, trusted);
            if (taken) {
                st->connections[fd] =
                    State::Connection{peer.address, trusted, run->options.makeRoom, false, ++st->order};
                st->open.insert(fd);
            }
        }
        if (taken && RunOnWorker(st, [st, run, fd, peer] { Serve(st, *run, fd, peer); }))
            continue;
        if (taken) {
            std::lock_guard<std::mutex> g(st->lock);
            st->connections.erase(fd);
            st->open.erase(fd);
        }
        run->Close(fd);
        if (run->options.dropped)
            run->options.dropped(peer);
    }
    int listener;
    {
        std::lock_guard<std::mutex> g(st->lock);
        listener = st->listener;
        st->listener = -1;
        st->listening = false;
        st->idle.notify_all();
    }
    ::close(listener);
}

} // namespace

Server::Server() : state_(std::make_shared<State>()) {}

Server::~Server() {
    const bool stopped = Stop(kForever);
    (void)stopped;
}

Status Server::Start(const Endpoint& at, const Options& options, Handler handler) {
    const std::shared_ptr<State> st = state_;
    if (!st->stop) {
        errno = EALREADY;
        return Status::Failed;
    }
    {
        // The listen thread of an earlier run ends soon after its stop; its connections may go on.
        std::unique_lock<std::mutex> g(st->lock);
        st->idle.wait(g, [&] { return !st->listening; });
    }
    Socket listener;
    std::uint16_t port = 0;
    const Status bound = Listen(at, options.backlog, &listener, &port);
    if (bound != Status::Ok)
        return bound;
    {
        std::lock_guard<std::mutex> g(st->lock);
        st->listener = listener.Release();
        st->port = port;
        st->maxConnections = options.maxConnections;
        st->perPeer = options.perPeer;
        st->stop = false;
        st->listening = true;
    }
    auto run = std::make_shared<const Run>(Run{options, std::move(handler)});
    if (!SpawnCounted(st, [st, run] { ListenLoop(st, run); })) {
        std::lock_guard<std::mutex> g(st->lock);
        st->stop = true;
        st->listening = false;
        ::close(st->listener);
        st->listener = -1;
        errno = EAGAIN;
        return Status::Failed;
    }
    return Status::Ok;
}

bool Server::Stop(int waitMs) {
    const std::shared_ptr<State> st = state_;
    std::unique_lock<std::mutex> g(st->lock);
    st->stop = true;
    if (st->listener >= 0)
        ::shutdown(st->listener, SHUT_RDWR);
    for (int fd : st->open)
        ::shutdown(fd, SHUT_RDWR);
    st->workReady.notify_all(); // waiting connection threads end
    const auto none = [&] { return st->threads == 0; };
    if (waitMs < 0) {
        st->idle.wait(g, none);
        return true;
    }
    return st->idle.wait_for(g, std::chrono::milliseconds(waitMs), none);
}

void Server::Join() {
    const std::shared_ptr<State> st = state_;
    std::unique_lock<std::mutex> g(st->lock);
    st->idle.wait(g, [&] { return st->threads == 0; });
}

bool Server::Running() const {
    return !state_->stop;
}

std::uint16_t Server::Port() const {
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->port;
}

void Server::Enter() {
    net::Enter(*state_);
}

void Server::Leave() {
    const std::shared_ptr<State> st = state_;
    net::Leave(*st);
}

void Server::SetLimits(int maxConnections, int perPeer) {
    std::lock_guard<std::mutex> g(state_->lock);
    state_->maxConnections = maxConnections;
    state_->perPeer = perPeer;
}

void Server::SetIdle(int fd, bool idle) {
    std::lock_guard<std::mutex> g(state_->lock);
    auto it = state_->connections.find(fd);
    if (it == state_->connections.end())
        return;
    it->second.idle = idle;
    it->second.requested = it->second.requested || !idle;
    if (idle)
        it->second.since = ++state_->order;
}

int Server::Connections() const {
    std::lock_guard<std::mutex> g(state_->lock);
    return int(state_->connections.size());
}

void Server::Track(int fd) {
    std::lock_guard<std::mutex> g(state_->lock);
    state_->open.insert(fd);
}

void Server::Untrack(int fd) {
    std::lock_guard<std::mutex> g(state_->lock);
    state_->open.erase(fd);
}

bool Server::Spawn(std::function<void()> work) {
    return SpawnCounted(state_, std::move(work));
}

} // namespace net
