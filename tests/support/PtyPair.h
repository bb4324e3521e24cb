#pragma once
// A raw pseudo-terminal pair for serial tests: the test plays the far end
// on the master, the code under test opens the slave by its path.

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

struct PtyPair {
    int master = -1;
    std::string path;

    PtyPair() {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            path = name;
            // Keeping the slave open here would hold the line for us; the
            // code under test opens it by name instead.
            ::close(slave);
            int fl = ::fcntl(master, F_GETFL);
            ::fcntl(master, F_SETFL, fl | O_NONBLOCK);
        }
    }
    ~PtyPair() { CloseMaster(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Ok() const { return master >= 0; }
    void CloseMaster() {
        if (master >= 0) ::close(master);
        master = -1;
    }
    bool Send(const std::string& bytes) const {
        return ::write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // Everything the far end has received so far.
    std::string Drain() const {
        std::string out;
        char buf[4096];
        for (;;) {
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    speed_t LineSpeed() const {
        termios t{};
        ::tcgetattr(master, &t);
        return ::cfgetospeed(&t);
    }
    termios LineSettings() const {
        termios t{};
        ::tcgetattr(master, &t);
        return t;
    }
};
