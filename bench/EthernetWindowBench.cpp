// The Ethernet results window receiving on a UDP port until the datagrams
// stop: prints how many datagrams and readings it took and the CPU time the
// process used. bench/udp-throughput runs it against quorvis-sim.
//   bench_ethernet_window PORT [QUIET_SECONDS]

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

#include "ethernet/ui/EthernetWindow.h"
#include "recordings/RecordingStore.h"
#include "shell/Settings.h"

namespace {

// Adds user and system CPU time of the whole process. Microseconds are summed before dividing, so
// a sum above one million still adds up.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_ethernet_window PORT [QUIET_SECONDS]\n");
        return 2;
    }
    // QUIET_SECONDS may be fractional (0.5 gives 500 ms); the default is 2000 ms without a new
    // reading.
    const int quietMs = argc > 2 ? int(std::atof(argv[2]) * 1000) : 2000;
    // Settings and received files go into a temporary folder that is removed when dir goes out of
    // scope.
    QTemporaryDir dir;
    TSettings settings(dir.path().toStdString());
    EthernetWindow window(settings, dir.path());
    // Both hooks print to stderr instead of showing anything to an operator.
    window.presentMessage = window.presentPortHint = [](const QString& m) {
        std::fprintf(stderr, "%s\n", qPrintable(m));
    };
    window.resize(700, 300);
    window.show();
    window.udpPortEdit->setText(QString::fromLatin1(argv[1]));
    window.startStopButton->click();
    std::fprintf(stderr, "Receiving on UDP port %s\n", argv[1]);

    uint64_t lastCount = 0;
    QElapsedTimer sinceChange, sinceFirst;
    double cpuAtFirst = 0;
    QTimer poll;
    // Runs every 20 ms. A changed count restarts the quiet timer, and the first change also starts
    // the wall clock and takes the CPU baseline, so start-up is not measured.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const uint64_t n = window.Reception().ReadingCount();
        if (n != lastCount) {
            if (lastCount == 0) {
                sinceFirst.start();
                cpuAtFirst = CpuSeconds();
            }
            lastCount = n;
            sinceChange.start();
            return;
        }
        // Reception that has ended while the count is unchanged exits with status 1.
        if (!window.Receiving()) QApplication::exit(1);
        if (lastCount > 0 && sinceChange.elapsed() > quietMs) {
            // Wall time ends at the last change: first reading at 0, last change at 8 s, stop at
            // 10.1 s gives 10.1 minus 2.1, which is 8.0 s.
            const double wall = double(sinceFirst.elapsed() - sinceChange.elapsed()) / 1000;
            const double cpu = CpuSeconds() - cpuAtFirst;
            window.startStopButton->click();
            std::printf("datagrams %llu readings %llu points %zu seconds %.2f cpu %.2f share %.1f%%\n",
                        (unsigned long long)(n / 168), (unsigned long long)n, window.Store().PointCount(), wall,
                        cpu, wall > 0 ? 100 * cpu / wall : 0.0);
            QApplication::exit(0);
        }
    });
    poll.start(20);
    return QApplication::exec();
}
