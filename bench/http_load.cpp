// A load client for web servers: one GET per connection ("Connection: close"), each answer read to
// its end, which is its Content-Length or, for an answer without one, the server's close. Both are a
// complete answer; a reset, a close before the length or before the end of the head is a failed
// request. Every connection carries one request: connect, send, read the answer, close, record the
// time from connect to the answer's end, connect again. No other connection is opened.
// usage: http_load [-t THREADS=2] [-c CONNECTIONS=64] [-d SECONDS=10] [--timeout SECONDS=2] HOST:PORT/PATH
#include <netdb.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Drives a fixed number of connection slots from several threads and adds up the results after the
// threads have joined. main resolves the target once and gives each Worker its share of the slots.
// A Worker runs its own epoll loop, in which every slot goes through Open, Serve and Read and ends
// in Done or Fail, either of which frees it for the next connect. Each Worker writes only its own
// Counts, so nothing is locked while the load runs.
struct Counts {
    unsigned long long completed = 0, connections = 0, bytes = 0;
    unsigned long long connect = 0, read = 0, write = 0, status = 0, timeout = 0;
    std::vector<std::uint32_t> latencyUs; // of the completed requests

    unsigned long long Failed() const { return connect + read + write + status + timeout; }
    void Add(const Counts& c) {
        completed += c.completed, connections += c.connections, bytes += c.bytes;
        connect += c.connect, read += c.read, write += c.write, status += c.status, timeout += c.timeout;
        latencyUs.insert(latencyUs.end(), c.latencyUs.begin(), c.latencyUs.end());
    }
};

// Filled by ParseUrl before the threads start and only read afterwards, so all workers share one
// by reference. The storage type has room for IPv4 and IPv6 addresses.
struct Target {
    sockaddr_storage address{};
    socklen_t addressLength = 0;
    std::string request;
};

// A connection moves forward only; Open sets the slot back to the start.
enum class State { Connecting, Sending, Reading };

// A slot that is used again for one connection after another; fd -1 marks it free.
struct Connection {
    int fd = -1;
    State state = State::Connecting;
    Clock::time_point start;
    size_t sent = 0;
    std::string head; // the answer's head until its blank line was read
    bool headDone = false;
    int status = 0;
    long long length = -1; // Content-Length, -1 without one
    long long body = 0;    // body bytes read
};

// The status code and Content-Length of a complete head ("HTTP/1.x NNN ...\r\n...\r\n\r\n").
bool ParseHead(const std::string& head, int& status, long long& length) {
    if (head.compare(0, 5, "HTTP/") != 0) {
        return false;
    }
    const size_t space = head.find(' ');
    if (space == std::string::npos) {
        return false;
    }
    // atoi stops at the space after the code: "HTTP/1.1 200 OK" gives 200. Without digits it gives
    // 0, which the last line refuses.
    status = std::atoi(head.c_str() + space + 1);
    length = -1;
    // Each line break found leads to the line after it, so the status line itself is skipped.
    // After the last break an empty string is compared, which does not match. Should the field
    // appear twice, the later one counts.
    for (size_t line = head.find("\r\n"); line != std::string::npos; line = head.find("\r\n", line + 2)) {
        static const char name[] = "content-length:";
        if (strncasecmp(head.c_str() + line + 2, name, sizeof name - 1) == 0) {
            char* end = nullptr;
            length = std::strtoll(head.c_str() + line + 2 + sizeof name - 1, &end, 10);
            if (length < 0) {
                return false;
            }
        }
    }
    return status >= 100;
}

// One thread's share of the load. The counts are to be read only after its thread was joined.
class Worker {
public:
    Worker(const Target& target, int connections, Clock::time_point end, Clock::duration timeout)
        : target_(target), slots_(size_t(connections)), end_(end), timeout_(timeout) {}

    void Run() {
        epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
        if (epoll_ < 0) {
            std::perror("http_load: epoll_create1");
            std::exit(1);
        }
        std::vector<epoll_event> events(slots_.size());
        counts_.latencyUs.reserve(1 << 20);
        auto lastSweep = Clock::now();
        while (true) {
            // Each free slot connects again (one whose connect failed at once after a wait for events).
            for (auto& c : slots_) {
                if (c.fd < 0) {
                    Open(c);
                }
            }
            // Waits 50 ms at most, so that the end of the run and the timeouts are noticed even
            // when no connection has events.
            const int n = ::epoll_wait(epoll_, events.data(), int(events.size()), 50);
            // An interrupted wait leaves n at -1: the event loop below runs zero times, and the
            // time checks still happen.
            if (n < 0 && errno != EINTR) {
                std::perror("http_load: epoll_wait");
                std::exit(1);
            }
            const auto now = Clock::now();
            if (now >= end_) {
                break; // requests still on their way are neither completed nor failed
            }
            for (int i = 0; i < n; ++i) {
                Serve(slots_[events[i].data.u32], events[i].events);
            }
            if (now - lastSweep >= std::chrono::milliseconds(50)) {
                lastSweep = now;
                // The timeout covers the whole request from connect on. It is looked at only every
                // 50 ms or so, so a request may outlive it a little and still complete.
                for (auto& c : slots_) {
                    if (c.fd >= 0 && now - c.start > timeout_) {
                        Fail(c, counts_.timeout);
                    }
                }
            }
        }
        for (auto& c : slots_) {
            if (c.fd >= 0) {
                ::close(c.fd);
            }
        }
        ::close(epoll_);
    }

    const Counts& counts() const { return counts_; }

private:
    void Open(Connection& c) {
        // Clears everything the last request left, above all sent, head and body.
        c = Connection{};
        c.start = Clock::now();
        c.fd = ::socket(target_.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (c.fd < 0) {
            std::perror("http_load: socket");
            std::exit(1);
        }
        ++counts_.connections;
        // A non-blocking connect normally reports EINPROGRESS; its outcome arrives later as an
        // event and is read in Serve.
        if (::connect(c.fd, reinterpret_cast<const sockaddr*>(&target_.address), target_.addressLength) !=
                0 &&
            errno != EINPROGRESS) {
            Fail(c, counts_.connect);
            return;
        }
        // Edge-triggered: one registration serves the connect, the send and the reads.
        epoll_event e{};
        e.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
        // The event carries the slot's index, found from its position in slots_, which never
        // changes size after construction.
        e.data.u32 = std::uint32_t(&c - slots_.data());
        if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, c.fd, &e) != 0) {
            std::perror("http_load: epoll_ctl");
            std::exit(1);
        }
    }

    // Closes the connection and counts the failure; the slot connects again in the next round.
    void Fail(Connection& c, unsigned long long& counter) {
        // counter is the field of counts_ for the kind of failure, so each caller names the cause.
        ++counter;
        ::close(c.fd);
        c.fd = -1;
    }

    // A whole answer has arrived, but only a 2xx status makes it completed and gives it a latency;
    // any other counts as a status failure.
    void Done(Connection& c) {
        ::close(c.fd);
        c.fd = -1;
        if (c.status < 200 || c.status > 299) {
            ++counts_.status;
        } else {
            ++counts_.completed;
            const auto us =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - c.start).count();
            // Capped rather than wrapped: 32 bits of microseconds reach about 71 minutes.
            counts_.latencyUs.push_back(std::uint32_t(std::min<long long>(us, UINT32_MAX)));
        }
    }

    // Takes a connection as far as it can go in one call, falling through from connecting to
    // sending to reading. With edge-triggered events a step left undone might get no further
    // wake-up, so each one continues until the socket would block.
    void Serve(Connection& c, std::uint32_t events) {
        if (c.fd < 0) {
            return;
        }
        if (c.state == State::Connecting) {
            if (!(events & (EPOLLOUT | EPOLLERR | EPOLLHUP))) {
                return;
            }
            // Writability only says that the connect is over; SO_ERROR says whether it succeeded.
            int error = 0;
            socklen_t size = sizeof error;
            if (::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
                Fail(c, counts_.connect);
                return;
            }
            c.state = State::Sending;
        }
        if (c.state == State::Sending) {
            while (c.sent < target_.request.size()) {
                // sent keeps the position across partial sends, so a later call goes on from
                // there. MSG_NOSIGNAL turns a write to a closed peer into an error instead of a
                // SIGPIPE.
                const ssize_t n = ::send(c.fd, target_.request.data() + c.sent,
                                         target_.request.size() - c.sent, MSG_NOSIGNAL);
                if (n < 0) {
                    if (errno == EAGAIN) {
                        return; // the next EPOLLOUT edge continues
                    }
                    Fail(c, counts_.write);
                    return;
                }
                c.sent += size_t(n);
            }
            c.state = State::Reading;
        }
        // Read at once without testing for EPOLLIN: the answer's edge may have come together with
        // this one or during the sending, and it would not be repeated.
        Read(c);
    }

    // Reads until the socket would block or the answer is decided. The head is gathered until its
    // blank line; of the body only the length is kept.
    void Read(Connection& c) {
        char buffer[65536];
        while (true) {
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n < 0) {
                if (errno == EAGAIN) {
                    return;
                }
                Fail(c, counts_.read); // a reset, even after a whole head, fails the request
                return;
            }
            if (n == 0) {
                // The close ends an answer without a length; any other is cut short.
                if (c.headDone && c.length < 0) {
                    Done(c);
                } else {
                    Fail(c, counts_.read);
                }
                return;
            }
            counts_.bytes += (unsigned long long)n;
            size_t used = 0;
            if (!c.headDone) {
                const size_t before = c.head.size();
                c.head.append(buffer, size_t(n));
                // The blank line may be split between two reads, so the search steps back 3 bytes
                // into what was there before.
                const size_t end = c.head.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
                if (end == std::string::npos) {
                    if (c.head.size() > 65536) {
                        Fail(c, counts_.read);
                    }
                    continue;
                }
                // The text passed on keeps the line break of the last header line but not the
                // blank line.
                if (!ParseHead(c.head.substr(0, end + 2), c.status, c.length)) {
                    Fail(c, counts_.read);
                    return;
                }
                c.headDone = true;
                // How much of this buffer belongs to the head. With 100 bytes held before and the
                // blank line found at 98, it is 98 + 4 - 100 = 2, and the rest counts as body.
                used = end + 4 - before;
            }
            c.body += n - ssize_t(used);
            // Ends the request without waiting for the server's close. A length of 0 is complete
            // as soon as the head is.
            if (c.length >= 0 && c.body >= c.length) {
                if (c.body > c.length) {
                    Fail(c, counts_.read); // more than the length said
                } else {
                    Done(c);
                }
                return;
            }
        }
    }

    const Target& target_;
    std::vector<Connection> slots_;
    Clock::time_point end_;
    Clock::duration timeout_;
    int epoll_ = -1;
    Counts counts_;
};

bool ParseUrl(std::string url, Target& target, std::string& shown) {
    if (url.compare(0, 7, "http://") == 0) {
        url.erase(0, 7);
    }
    const size_t slash = url.find('/');
    const std::string hostPort = url.substr(0, slash);
    const std::string path = slash == std::string::npos ? "/" : url.substr(slash);
    const size_t colon = hostPort.rfind(':');
    // Without a colon the position is npos, and substr then takes the whole text.
    const std::string host = hostPort.substr(0, colon);
    const std::string port = colon == std::string::npos ? "80" : hostPort.substr(colon + 1);
    addrinfo hints{}, *found = nullptr;
    // Asks for one socket type, as the resolver would otherwise list the same address once per
    // type. Only the first result is used.
    hints.ai_socktype = SOCK_STREAM;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    std::memcpy(&target.address, found->ai_addr, found->ai_addrlen);
    target.addressLength = found->ai_addrlen;
    ::freeaddrinfo(found);
    target.request = "GET " + path + " HTTP/1.1\r\nHost: " + hostPort + "\r\nConnection: close\r\n\r\n";
    shown = "http://" + hostPort + path;
    return true;
}

void Usage() {
    std::fprintf(stderr,
                 "usage: http_load [-t THREADS=2] [-c CONNECTIONS=64] [-d SECONDS=10] [--timeout SECONDS=2] "
                 "HOST:PORT/PATH\n");
}

} // namespace

int main(int argc, char** argv) {
    int threads = 2, connections = 64;
    double seconds = 10, timeout = 2;
    std::string url;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool valued = a == "-t" || a == "-c" || a == "-d" || a == "--timeout";
        // The loop reads a valued option's argument with ++i, so its presence is checked here
        // first.
        if (valued && i + 1 >= argc) {
            Usage();
            return 2;
        }
        if (a == "-t") {
            threads = std::atoi(argv[++i]);
        } else if (a == "-c") {
            connections = std::atoi(argv[++i]);
        } else if (a == "-d") {
            seconds = std::atof(argv[++i]);
        } else if (a == "--timeout") {
            timeout = std::atof(argv[++i]);
        } else if (url.empty() && a[0] != '-') {
            url = a;
        } else {
            Usage();
            return 2;
        }
    }
    Target target;
    std::string shown;
    // At least one connection per thread: a worker without slots would call epoll_wait with room
    // for 0 events, which is an error.
    if (url.empty() || threads < 1 || connections < threads || seconds <= 0 || timeout <= 0) {
        Usage();
        return 2;
    }
    if (!ParseUrl(url, target, shown)) {
        std::fprintf(stderr, "http_load: cannot resolve %s\n", url.c_str());
        return 2;
    }
    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const auto wait = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
    std::vector<Worker> workers;
    workers.reserve(size_t(threads));
    for (int i = 0; i < threads; ++i) {
        // The remainder goes to the first workers: 64 connections on 3 threads become 22, 21 and
        // 21. All share the same end time.
        workers.emplace_back(target, connections / threads + (i < connections % threads ? 1 : 0), end, wait);
    }
    std::vector<std::thread> running;
    for (auto& w : workers) {
        running.emplace_back([&w] { w.Run(); });
    }
    for (auto& t : running) {
        t.join();
    }
    // Taken after the joins, so the rate divides by the time really spent, which can run somewhat
    // past the time asked for.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    Counts all;
    for (const auto& w : workers) {
        all.Add(w.counts());
    }
    auto percentile = [&all](double p) {
        if (all.latencyUs.empty()) {
            return 0.0;
        }
        // 200 latencies give index 100 for p50; p100 would give 200 and is held at 199, the
        // largest. nth_element puts only that one element in its sorted place, which is enough
        // here and cheaper than a full sort.
        const size_t k = std::min(all.latencyUs.size() - 1, size_t(p / 100 * double(all.latencyUs.size())));
        std::nth_element(all.latencyUs.begin(), all.latencyUs.begin() + long(k), all.latencyUs.end());
        return all.latencyUs[k] / 1000.0;
    };
    std::printf("http_load %s: %d threads, %d connections, one request each, %.1f s\n", shown.c_str(),
                threads, connections, elapsed);
    std::printf("requests/s %.1f\n", double(all.completed) / elapsed);
    const double p50 = percentile(50), p90 = percentile(90), p99 = percentile(99), max = percentile(100);
    std::printf("latency ms p50 %.3f p90 %.3f p99 %.3f max %.3f\n", p50, p90, p99, max);
    std::printf("completed %llu\n", all.completed);
    // Requests cut off by the end of the run are in connections but in neither completed nor
    // failed, so those two can add up to less.
    std::printf("failed %llu (connect %llu, read %llu, write %llu, non-2xx %llu, timeout %llu)\n",
                all.Failed(), all.connect, all.read, all.write, all.status, all.timeout);
    std::printf("connections %llu, %.1f MB read\n", all.connections, double(all.bytes) / 1e6);
    return 0;
}
