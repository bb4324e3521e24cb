// The GUI streaming live: the main window finds the sensors on a port,
// switches to the stream tab, clicks "Start the stream", lets it run, and
// clicks "Stop the stream". Prints what the window received, the CPU time
// the program used while streaming and its memory growth per reading.
// Optionally saves a picture of the window while the stream runs.
//
//   bench_live_stream_gui --port PATH --seconds S [--screenshot FILE] [--settings-dir DIR]
//
// Run it offscreen (QT_QPA_PLATFORM=offscreen) or under xvfb-run.

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "operations/OperationEngine.h"
#include "search/BusSearch.h"
#include "shell/ui/MainWindow.h"
#include "stream/engine/StreamSession.h"

namespace {

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long RssKb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

double NowSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString port, screenshot, folder;
    double seconds = 10;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--port") port = args[i + 1];
        else if (args[i] == "--seconds") seconds = args[i + 1].toDouble();
        else if (args[i] == "--screenshot") screenshot = args[i + 1];
        else if (args[i] == "--settings-dir") folder = args[i + 1];
    }
    if (port.isEmpty()) {
        std::fprintf(stderr, "usage: bench_live_stream_gui --port PATH --seconds S [--screenshot FILE] [--settings-dir DIR]\n");
        return 2;
    }
    QTemporaryDir temp;
    if (folder.isEmpty()) folder = temp.path();

    TOperationEngine engine(folder);
    MainWindowOptions options;
    options.settingsFolder = folder;
    options.preselectPort = port;
    options.engine = &engine;
    options.presentMessage = [](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); };
    MainWindow form(options);
    form.show();

    auto* tabs = form.findChild<QTabWidget*>("tabs");
    auto* streamTab = form.findChild<QWidget*>("streamTab");
    auto* start = form.findChild<QPushButton*>("startButton");
    auto* stop = form.findChild<QPushButton*>("stopButton");
    auto* session = engine.findChild<TStreamSession*>();
    if (!tabs || !streamTab || !start || !stop || !session) {
        std::fprintf(stderr, "the stream tab is not there\n");
        return 1;
    }

    double cpu0 = 0, t0 = 0;
    long rss0 = 0;
    int status = 1;
    QObject::connect(session, &TStreamSession::stopped, &form, [&](bool confirmed) {
        const double cpu = CpuSeconds() - cpu0;
        const double wall = NowSeconds() - t0;
        const long rss = RssKb() - rss0;
        const long long n = session->ReceivedCount();
        std::printf("received %lld\n", n);
        std::printf("stop confirmed %s\n", confirmed ? "yes" : "no");
        std::printf("cpu %.1f %% of one core over %.1f s\n", wall > 0 ? 100.0 * cpu / wall : 0.0, wall);
        std::printf("memory growth %ld kB, %.1f bytes per reading\n", rss, n > 0 ? rss * 1024.0 / double(n) : 0.0);
        std::fflush(stdout);
        status = confirmed ? 0 : 1;
        QTimer::singleShot(200, &app, [] { QApplication::quit(); });
    });

    QObject::connect(form.Search(), &TBusSearch::searchFinished, &form, [&] {
        // Once the search's last operation is over: the stream tab, its result-type read, then start.
        auto* poll = new QTimer(&form);
        QObject::connect(poll, &QTimer::timeout, &form, [&, poll] {
            if (engine.IsOperationRunning()) return;
            if (tabs->currentWidget() != streamTab) {
                tabs->setCurrentWidget(streamTab);
                return;  // the tab change may read the result type
            }
            poll->stop();
            cpu0 = CpuSeconds();
            rss0 = RssKb();
            t0 = NowSeconds();
            start->click();
            if (!screenshot.isEmpty()) {
                QTimer::singleShot(static_cast<int>(seconds * 500), &form, [&] {
                    if (!form.grab().save(screenshot)) std::fprintf(stderr, "cannot write %s\n", qPrintable(screenshot));
                });
            }
            QTimer::singleShot(static_cast<int>(seconds * 1000), &form, [&] { stop->click(); });
        });
        poll->start(20);
    });
    form.FindSensors();
    return app.exec() == 0 ? status : 1;
}
