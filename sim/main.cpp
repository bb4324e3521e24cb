// quorvis-sim: a bus of simulated sensors behind a pseudo-terminal.

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "sim/SimBus.h"

namespace {

// Printed to stdout on --help and to stderr after an unknown argument.
const char* kUsage =
    "Usage: quorvis-sim [--config FILE] [--stdin-eof] [--trace] [--print-config] [--help]\n"
    "                   [--udp ADDRESS:PORT [--udp-rate N] [--udp-count N] [--udp-pattern P]]\n"
    "\n"
    "Serves simulated laser distance sensors (ASCII protocol and Modbus RTU) on a\n"
    "pseudo-terminal. The first line on stdout is\n"
    "    PORT <device path>\n"
    "naming the terminal to open as the serial port. Then it serves until SIGINT\n"
    "or SIGTERM.\n"
    "\n"
    "  --config FILE   serve the bus described in FILE instead of the demo bus\n"
    "                  (format: README.md, \"The simulated sensors\")\n"
    "  --stdin-eof     also stop when standard input reaches end of file, so the\n"
    "                  simulator ends with the process that started it\n"
    "  --trace         write every received frame and every answer to stderr\n"
    "  --print-config  print the bus configuration in the --config format and exit\n"
    "  --udp ADDRESS:PORT  also send result datagrams (512 bytes, 168 readings) of\n"
    "                  the first Ethernet sensor to this IPv4 address and port\n"
    "  --udp-rate N    datagrams per second (default 100)\n"
    "  --udp-count N   stop sending after N datagrams (default: never)\n"
    "  --udp-pattern P \"sequence\" (default: reading g has count g % 16384, every\n"
    "                  50th no data, every 50th out of range) or \"wave\"\n"
    "  The [udp] section of a --config file has these and the fault switches.\n"
    "  --help          show this text\n"
    "\n"
    "A sensor answers only at its own rate and address; requests for parameter\n"
    "identifiers its firmware level lacks are not answered.\n"
    "\n"
    "Demo bus (no --config):\n"
    "  address  baud    model       level  lower  range  serial\n"
    "   1       115200  KT7 12.1     6     80     50     1207001  Ethernet\n"
    "   2       9600    KT7 9.05     4     30     10     905002\n"
    "   3       921600  KT7 2.10     1     10     5      210003   two-byte results, emergency\n"
    "  10       57600   KT2 v2.01    3     15     25     201010   derivative results\n";

}  // namespace

// Order matters: arguments, then the bus configuration with the UDP options laid over it, then
// --print-config (which exits before any signal handling or thread), then signal blocking, the
// bus, the optional UDP sender and the wait for a signal or the end of input.
int main(int argc, char** argv) {
    std::string configPath;
    bool stdinEof = false, trace = false, printConfig = false;
    std::string udpTarget, udpRate, udpCount, udpPattern;
    // An option that takes a value counts as unknown when it is the last argument, so a bare
    // trailing --config ends with exit status 2.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--config" && i + 1 < argc) {
            configPath = argv[++i];
        } else if (a == "--stdin-eof") {
            stdinEof = true;
        } else if (a == "--trace") {
            trace = true;
        } else if (a == "--udp" && i + 1 < argc) {
            udpTarget = argv[++i];
        } else if (a == "--udp-rate" && i + 1 < argc) {
            udpRate = argv[++i];
        } else if (a == "--udp-count" && i + 1 < argc) {
            udpCount = argv[++i];
        } else if (a == "--udp-pattern" && i + 1 < argc) {
            udpPattern = argv[++i];
        } else if (a == "--print-config") {
            printConfig = true;
        } else {
            std::fprintf(stderr, "quorvis-sim: unknown argument %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }

    // The demo bus is used unless --config names a file, which is read whole and parsed; a read or
    // parse failure exits with status 1.
    TSimBusConfig config = DemoBusConfig();
    if (!configPath.empty()) {
        std::ifstream f(configPath);
        if (!f) {
            std::fprintf(stderr, "quorvis-sim: cannot read %s: %s\n", configPath.c_str(), std::strerror(errno));
            return 1;
        }
        std::stringstream text;
        text << f.rdbuf();
        std::string error;
        if (!ParseSimConfig(text.str(), config, error)) {
            std::fprintf(stderr, "quorvis-sim: %s: %s\n", configPath.c_str(), error.c_str());
            return 1;
        }
    }
    if (trace) config.trace = true;
    // The UDP options as a [udp] section over the file's, checked by the same parser.
    if (!udpTarget.empty() || !udpRate.empty() || !udpCount.empty() || !udpPattern.empty()) {
        // For example --udp-rate 50 --udp-count 10 yields "[udp]\nrate = 50\ncount = 10\n".
        std::string section = "[udp]\n";
        if (!udpTarget.empty()) section += "target = " + udpTarget + "\n";
        if (!udpRate.empty()) section += "rate = " + udpRate + "\n";
        if (!udpCount.empty()) section += "count = " + udpCount + "\n";
        if (!udpPattern.empty()) section += "pattern = " + udpPattern + "\n";
        // Parsed into a fresh configuration so that only the options given are copied over
        // config.udp; the file's other [udp] keys, such as the fault switches, stay as they were.
        TSimBusConfig withUdp;
        std::string error;
        if (!ParseSimConfig(section, withUdp, error)) {
            // The message is printed from after its first ": ", dropping everything before it.
            std::fprintf(stderr, "quorvis-sim: --udp options: %s\n", error.substr(error.find(": ") + 2).c_str());
            return 2;
        }
        TSimUdpConfig& u = config.udp;
        if (!udpTarget.empty()) { u.host = withUdp.udp.host; u.port = withUdp.udp.port; }
        if (!udpRate.empty()) u.rate = withUdp.udp.rate;
        if (!udpCount.empty()) u.count = withUdp.udp.count;
        if (!udpPattern.empty()) u.pattern = withUdp.udp.pattern;
        // Port 0 means no target came from --udp or from the file, e.g. --udp-rate given alone
        // without a [udp] target.
        if (u.port == 0) {
            std::fprintf(stderr, "quorvis-sim: --udp ADDRESS:PORT is needed for the other --udp options\n");
            return 2;
        }
    }
    if (printConfig) {
        std::fputs(FormatSimConfig(config).c_str(), stdout);
        return 0;
    }

    // The serving thread inherits this mask; the signals are taken below.
    sigset_t mask;
    // Blocked before any thread starts, SIGINT and SIGTERM stay pending for the signalfd instead
    // of ending the process; ignoring SIGPIPE makes a write to a closed peer fail with an error
    // instead of killing the process.
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    signal(SIGPIPE, SIG_IGN);
    int sigfd = signalfd(-1, &mask, SFD_CLOEXEC);
    if (sigfd < 0) {
        std::perror("quorvis-sim: signalfd");
        return 1;
    }

    TSimBus bus(config);
    std::string error;
    if (!bus.Start(&error)) {
        std::fprintf(stderr, "quorvis-sim: %s\n", error.c_str());
        return 1;
    }
    // The PORT line is always the first line on stdout, as the usage text promises; the UDP line,
    // when there is one, follows it.
    std::printf("PORT %s\n", bus.DevicePath().c_str());
    std::unique_ptr<TSimUdpSender> udp;
    if (config.udp.port > 0) {
        udp = std::make_unique<TSimUdpSender>(config.udp, UdpSensorOf(config));
        if (!udp->Start(&error)) {
            std::fprintf(stderr, "quorvis-sim: %s\n", error.c_str());
            return 1;
        }
        std::printf("UDP %s:%d\n", config.udp.host.c_str(), config.udp.port);
    }
    // Flushed once so a parent reading through a pipe, where stdout is block-buffered, sees both
    // lines at once.
    std::fflush(stdout);

    for (;;) {
        pollfd fds[2] = {{sigfd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        // Standard input is polled only with --stdin-eof; the timeout -1 waits without limit.
        int r = poll(fds, stdinEof ? 2 : 1, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Any event on the signal descriptor ends serving; the signal itself is not read.
        if (fds[0].revents) break;
        if (stdinEof && fds[1].revents) {
            char buf[256];
            ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            // Input data is discarded; end of file or an error other than EINTR ends serving.
            if (n <= 0 && !(n < 0 && errno == EINTR)) break;
        }
    }
    // The sender is joined first, then the bus; its stream-record count is reported only when it
    // is above zero.
    if (udp) udp->Stop();
    bus.Stop();
    // How many stream records went out, for comparing with what a program received.
    if (const uint64_t sent = bus.StreamRecordsSent(); sent > 0)
        std::fprintf(stderr, "quorvis-sim: stream records sent: %llu\n", static_cast<unsigned long long>(sent));
    return 0;
}
