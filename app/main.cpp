// The GUI program: creates the main window and runs until it closes.
//   quorvis [--port PATH] [--demo-search] [--screenshot FILE] [--trace] [--chart-demo N]
//   --port PATH        PATH is added to the port list and selected
//   --demo-search      clicks "Find sensors" once the window is up
//   --screenshot FILE  the same, then saves the window as an image and quits
//   --trace            every frame sent and received to stderr
//   --chart-demo N     a window with the readings chart over N simulated readings
//                      instead of the main window (with --screenshot: its picture)

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdio>

#include "operations/OperationEngine.h"
#include "platform/Paths.h"
#include "search/BusSearch.h"
#include "shell/ui/MainWindow.h"
#include "widgets/chart/ChartDemoWindow.h"

namespace {

const char* kUsage =
    "usage: quorvis [--port PATH] [--demo-search] [--screenshot FILE] [--trace] [--chart-demo N]\n";

// Once the search and its last operation are over and the window has
// repainted, saves the window to file and ends the program.
void SaveWhenSearchEnds(MainWindow& form, TOperationEngine& engine, const QString& file) {
    QObject::connect(form.Search(), &TBusSearch::searchFinished, &form, [&form, &engine, file] {
        auto* poll = new QTimer(&form);
        QObject::connect(poll, &QTimer::timeout, &form, [&form, &engine, file, poll] {
            if (engine.IsOperationRunning()) return;
            poll->stop();
            QTimer::singleShot(400, &form, [&form, file] {
                const bool saved = form.grab().save(file);
                if (!saved) std::fprintf(stderr, "quorvis: cannot write %s\n", qPrintable(file));
                QApplication::exit(saved ? 0 : 1);
            });
        });
        poll->start(20);
    });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvis_eng"));

    MainWindowOptions options;
    bool demoSearch = false;
    QString screenshot;
    long long chartDemo = -1;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--port") && i + 1 < args.size()) {
            options.preselectPort = args[++i];
        } else if (args[i].startsWith(QLatin1String("--port="))) {
            options.preselectPort = args[i].mid(7);
        } else if (args[i] == QLatin1String("--trace")) {
            TOperationEngine::TraceFramesToStderr();
        } else if (args[i] == QLatin1String("--demo-search")) {
            demoSearch = true;
        } else if (args[i] == QLatin1String("--screenshot") && i + 1 < args.size()) {
            screenshot = args[++i];
            demoSearch = true;
        } else if (args[i] == QLatin1String("--chart-demo") && i + 1 < args.size()) {
            bool ok = false;
            chartDemo = args[++i].toLongLong(&ok);
            if (!ok || chartDemo < 0 || chartDemo > 100'000'000) {
                std::fprintf(stderr, "quorvis: --chart-demo takes a count of readings (0 to 100000000)\n");
                return 2;
            }
        } else if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "quorvis: unknown argument %s\n%s", qPrintable(args[i]), kUsage);
            return 2;
        }
    }
    if (chartDemo >= 0) {
        ChartDemoWindow demo(static_cast<size_t>(chartDemo));
        demo.show();
        if (!screenshot.isEmpty())
            QTimer::singleShot(500, &demo, [&demo, screenshot] {
                const bool saved = demo.grab().save(screenshot);
                if (!saved) std::fprintf(stderr, "quorvis: cannot write %s\n", qPrintable(screenshot));
                QApplication::exit(saved ? 0 : 1);
            });
        return QApplication::exec();
    }
    // Settings live beside the executable.
    options.settingsFolder = QString::fromStdString(platform::ExecutableDir());
    if (options.settingsFolder.isEmpty()) options.settingsFolder = QApplication::applicationDirPath();

    // The engine outlives the window, which disconnects the port when it closes.
    TOperationEngine engine(options.settingsFolder);
    options.engine = &engine;
    MainWindow form(options);
    form.show();
    if (!screenshot.isEmpty()) SaveWhenSearchEnds(form, engine, screenshot);
    // After the first-show set-up of the window.
    if (demoSearch) QTimer::singleShot(300, &form, [&form] { form.FindSensors(); });
    return QApplication::exec();
}
