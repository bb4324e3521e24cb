// The GUI program: creates the main window and runs until it closes.
//   quorvis [--port PATH] [--demo-search] [--demo-sensor N] [--demo-parameters]
//           [--screenshot FILE] [--trace] [--chart-demo N]
//   --port PATH        PATH is added to the port list and selected
//   --demo-search      clicks "Find sensors" once the window is up
//   --demo-sensor N    after the search, chooses sensor N in "Current network address"
//   --demo-parameters  after the search, opens "Sensor parameters" and clicks "Read parameters"
//   --screenshot FILE  the demo steps, then saves the window as an image and quits
//   --trace            every frame sent and received to stderr
//   --chart-demo N     a window with the readings chart over N simulated readings
//                      instead of the main window (with --screenshot: its picture)

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QString>
#include <QTabWidget>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <functional>

#include "operations/OperationEngine.h"
#include "platform/Paths.h"
#include "recordings/ui/SavedReadingsWindow.h"
#include "search/BusSearch.h"
#include "shell/ui/MainWindow.h"
#include "widgets/chart/ChartDemoWindow.h"

namespace {

const char* kUsage =
    "usage: quorvis [--port PATH] [--demo-search] [--demo-sensor N] [--demo-parameters]\n"
    "               [--screenshot FILE] [--trace] [--chart-demo N]\n";

struct TDemo {
    int sensor = 0;           // choose this sensor after the search (0: keep the first)
    bool parameters = false;  // then read its parameters on the parameters tab
    QString screenshot;       // then save the window here and quit
};

// Runs then() once no operation runs any more.
void WhenIdle(MainWindow& form, TOperationEngine& engine, std::function<void()> then) {
    auto* poll = new QTimer(&form);
    QObject::connect(poll, &QTimer::timeout, &form, [&engine, poll, then] {
        if (engine.IsOperationRunning()) return;
        poll->stop();
        poll->deleteLater();
        then();
    });
    poll->start(20);
}

// The demo steps after the search, as the operator would click them, then
// the screenshot once the window has repainted.
void RunDemoAfterSearch(MainWindow& form, TOperationEngine& engine, const TDemo& demo) {
    QObject::connect(form.Search(), &TBusSearch::searchFinished, &form, [&form, &engine, demo] {
        WhenIdle(form, engine, [&form, &engine, demo] {
            if (demo.sensor > 0) {
                auto* box = form.findChild<QComboBox*>(QStringLiteral("addressBox"));
                const int i = box ? box->findText(QString::number(demo.sensor)) : -1;
                if (i >= 0) {
                    box->setCurrentIndex(i);
                    emit box->activated(i);
                }
            }
            if (demo.parameters) {
                auto* tabs = form.findChild<QTabWidget*>(QStringLiteral("tabs"));
                auto* page = form.findChild<QWidget*>(QStringLiteral("parametersTab"));
                auto* read = form.findChild<QAbstractButton*>(QStringLiteral("readParametersButton"));
                if (tabs && page) tabs->setCurrentWidget(page);
                if (read) read->click();
            }
            if (demo.screenshot.isEmpty()) return;
            WhenIdle(form, engine, [&form, file = demo.screenshot] {
                QTimer::singleShot(400, &form, [&form, file] {
                    const bool saved = form.grab().save(file);
                    if (!saved) std::fprintf(stderr, "quorvis: cannot write %s\n", qPrintable(file));
                    QApplication::exit(saved ? 0 : 1);
                });
            });
        });
    });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvis_eng"));

    MainWindowOptions options;
    bool demoSearch = false;
    TDemo demo;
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
        } else if (args[i] == QLatin1String("--demo-sensor") && i + 1 < args.size()) {
            demo.sensor = args[++i].toInt();
            demoSearch = true;
        } else if (args[i] == QLatin1String("--demo-parameters")) {
            demo.parameters = true;
            demoSearch = true;
        } else if (args[i] == QLatin1String("--screenshot") && i + 1 < args.size()) {
            demo.screenshot = args[++i];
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
        ChartDemoWindow window(static_cast<size_t>(chartDemo));
        window.show();
        if (const QString screenshot = demo.screenshot; !screenshot.isEmpty())
            QTimer::singleShot(500, &window, [&window, screenshot] {
                const bool saved = window.grab().save(screenshot);
                if (!saved) std::fprintf(stderr, "quorvis: cannot write %s\n", qPrintable(screenshot));
                QApplication::exit(saved ? 0 : 1);
            });
        return QApplication::exec();
    }
    // Settings, recordings and exports: beside the executable, or in the
    // per-user folder when the program is installed.
    options.settingsFolder = QString::fromStdString(platform::ProgramFolder());

    // The engine outlives the window, which disconnects the port when it closes.
    TOperationEngine engine(options.settingsFolder);
    options.engine = &engine;
    MainWindow form(options);
    // The saved-readings window: hidden until its toggle button is pressed,
    // hidden again (not destroyed) when closed, its geometry kept at close.
    SavedReadingsWindowOptions savedOptions;
    savedOptions.programFolder = options.settingsFolder;
    auto* savedReadings = new SavedReadingsWindow(savedOptions, &form);
    form.SetSavedDataWindow(savedReadings);
    form.AddGeometry(&savedReadings->Geometry());
    form.show();
    if (demoSearch) RunDemoAfterSearch(form, engine, demo);
    // After the first-show set-up of the window.
    if (demoSearch) QTimer::singleShot(300, &form, [&form] { form.FindSensors(); });
    return QApplication::exec();
}
