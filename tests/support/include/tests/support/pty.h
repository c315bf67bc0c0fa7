// A pseudo-terminal pair standing in for a serial line: the library opens the slave through
// TAVO_COM<n>, the test reads what was written from the master.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

struct PtyLine {
    int master = -1;
    std::string slave;

    explicit PtyLine(int port) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        slave = ptsname(master);
        setenv(("TAVO_COM" + std::to_string(port)).c_str(), slave.c_str(), 1);
    }
    ~PtyLine() {
        if (master >= 0)
            close(master);
    }
    bool ok() const { return master >= 0 && !slave.empty(); }

    // Reads exactly n bytes, waiting up to 5 s for them.
    std::vector<uint8_t> Read(size_t n) {
        std::vector<uint8_t> out;
        while (out.size() < n) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0)
                break;
            uint8_t buf[256];
            ssize_t got = read(master, buf, std::min(sizeof buf, n - out.size()));
            if (got <= 0)
                break;
            out.insert(out.end(), buf, buf + got);
        }
        return out;
    }

    // The line settings the slave side holds now.
    termios Settings() const {
        termios t{};
        int fd = open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) {
            tcgetattr(fd, &t);
            close(fd);
        }
        return t;
    }
};
