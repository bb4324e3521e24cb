// The Ethernet results window on the offscreen platform, fed by the
// simulator's datagram sender: defaults and geometry, reception with exact
// values, the export file, a port in use.
//
// QUORVIS_ETHERNET_SCREENSHOT=FILE saves the window during reception (for
// the README).

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

#include "ethernet/ui/EthernetWindow.h"
#include "platform/UdpSocket.h"
#include "recordings/RecordingStore.h"
#include "shell/Settings.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/WindowGeometry.h"
#include "sim/SimUdp.h"
#include "tests/gui/GuiTestSupport.h"
#include "widgets/RadioGroup.h"
#include "widgets/chart/ReadingsChart.h"

namespace {

// A port nobody uses at the moment.
int FreePort() {
    // The port is only known free while this probe holds it. 0 means the probe could not open or
    // bind.
    platform::UdpSocket s;
    platform::UdpError e;
    if (!s.Open(&e) || !s.Bind("127.0.0.1", 0, &e)) return 0;
    return s.LocalPort();
}

}  // namespace

class EthernetWindowTest : public QObject {
    Q_OBJECT

private:
    // init recreates these for every test, so each test has its own folder and settings file.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TSettings> settings_;
    // Collects whatever the window would show as a message or a port hint, so no dialog blocks the
    // test.
    QStringList messages_;

    std::unique_ptr<EthernetWindow> NewWindow() {
        auto w = std::make_unique<EthernetWindow>(*settings_, dir_->path());
        // Both hooks write into messages_, so an empty messages_ at the end means the window
        // showed the user nothing.
        w->presentMessage = w->presentPortHint = [this](const QString& m) { messages_ << m; };
        w->show();
        return w;
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        settings_ = std::make_unique<TSettings>(dir_->path().toStdString());
        messages_.clear();
    }
    // Settings go first, so they are gone before their folder is removed.
    void cleanup() {
        settings_.reset();
        dir_.reset();
    }

    // The Ethernet window already exists as a hidden child of the main window until its toggle
    // button is clicked.
    void opensCentredAt700x300FromTheMainWindowsButton() {
        MainWindowOptions o;
        o.settingsFolder = dir_->path();
        o.screenSize = QSize(1600, 1000);
        o.listPorts = [] { return QList<TPortEntry>{}; };
        MainWindow main(o);
        main.show();
        auto* w = Find<EthernetWindow>(&main, "ethernetResultsWindow");
        QVERIFY(!w->isVisible());
        Find<TToggleSpeedButton>(&main, "ethernetWindowButton")->click();
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Results Stream via Ethernet"));
        // Centred on the 1600 x 1000 screen, the 700 x 300 window sits at (450, 350).
        QCOMPARE(w->pos(), QPoint((1600 - 700) / 2, (1000 - 300) / 2));
        QCOMPARE(w->size(), QSize(700, 300));
        QCOMPARE(w->minimumSize(), QSize(700, 300));
        QCOMPARE(w->udpPortEdit->text(), QStringLiteral("603"));
        QCOMPARE(w->startStopButton->text(), QStringLiteral("START"));
        // Moved, then the program closes: the window's geometry is kept in its section.
        auto* geometry = w->findChild<TWindowGeometry*>();
        QVERIFY(geometry);
        QVERIFY(WaitUntil([&] { return geometry->Tracking(); }));  // starts shortly after creation
        w->move(100, 120);
        QVERIFY(WaitUntil([&] { return w->pos() == QPoint(100, 120); }));
        // Closing the main window must store the moved position. A fresh TSettings over the same
        // folder reads it back from the window's section.
        main.close();
        TSettings reread(dir_->path().toStdString());
        const TStoredGeometry g = reread.ReadGeometry(kEthernetFormSection);
        QCOMPARE(g.Left, 100);
        QCOMPARE(g.Top, 120);
        QCOMPARE(g.Width, 700);
        QCOMPARE(g.Height, 300);
        QVERIFY(!g.Maximized);
    }

    void receivesTheSimulatorsDatagramsExactly() {
        auto w = NewWindow();
        const int port = FreePort();
        QVERIFY(port != 0);
        w->udpPortEdit->setText(QString::number(port));
        // Editing the port field writes UdpPort to the settings at once, before any start.
        QCOMPARE(settings_->Ini().ReadInteger(kEthernetFormSection, "UdpPort", 0), port);
        w->exportCheck->setChecked(true);
        // Interval 1 exports every reading, so the file's carriage returns can later be counted
        // against the stored points.
        w->intervalEdit->setText("1");
        w->startStopButton->click();
        QCOMPARE(w->startStopButton->text(), QStringLiteral("STOP"));
        QVERIFY(w->readingsChart->StreamRunning());
        // Panel 1 shows the reading state and panel 3 the export state. Panel 2 shows the waiting
        // text, which must clear once readings arrive.
        QCOMPARE(w->StatusText(1), QStringLiteral("Reading over Ethernet..."));
        QCOMPARE(w->StatusText(3), QStringLiteral("Recording a stream to a file \"ThreadEthernet.txt\""));
        QVERIFY(WaitUntil([&] { return w->StatusText(2) == QStringLiteral("Waiting for a readings"); }));
        // Over panel 3 the status bar tells where the export file is; elsewhere nothing.
        auto hover = [&](int panel) {
            // A help event at a panel's centre sets the status bar's tool tip. Panel index 2 must
            // give the export folder, and panel 0 an empty tip.
            const QPoint at = w->statusBar->PanelRect(panel).center();
            QHelpEvent e(QEvent::ToolTip, at, w->statusBar->mapToGlobal(at));
            QApplication::sendEvent(w->statusBar, &e);
            return w->statusBar->toolTip();
        };
        QCOMPARE(hover(2), QStringLiteral("The path to the \"ThreadEthernet.txt\": ") + dir_->path());
        QVERIFY(hover(0).isEmpty());

        TSimUdpConfig config;
        config.port = port;
        config.rate = 1000;
        config.count = 5;
        TSimUdpSensor sensor;
        sensor.lower = 80;
        sensor.range = 50;
        // 5 datagrams of 168 readings make 840 points. The header's lower boundary of 80 is what
        // the sensor reference button must show.
        TSimUdpSender sender(config, sensor);
        QVERIFY(sender.Start());
        sender.Wait();
        QVERIFY(WaitUntil([&] { return w->Store().PointCount() == 5u * 168u; }));
        QVERIFY(WaitUntil([&] { return w->lastReadingLabel->text() == QStringLiteral("2.560 mm"); }));
        QVERIFY(w->saveButton->isVisible());
        QVERIFY(WaitUntil([&] { return w->StatusText(2).isEmpty(); }));  // no waiting text over readings
        QCOMPARE(w->referenceGroup->Button(1)->text(), QStringLiteral("-80 mm (from a sensor)"));
        const TSensorRecording* s = w->Store().CurrentSensor();
        for (size_t g = 0; g < 840; ++g) {
            uint16_t count = 0;
            uint8_t status = 0;
            SequenceReading(g, false, count, status);
            // Only status 0x05 gives a value, count * 50 / 16384 at range 50. Any other status
            // must be stored as a NaN gap.
            if (status == 0x05)
                QCOMPARE(s->Points[g].Value, 50.0 * count / 16384);
            else
                QVERIFY(std::isnan(s->Points[g].Value));
        }
        // Only with the variable set: 60 more wave datagrams bring the store to 65 * 168 = 10920
        // points, and then the window is grabbed into the named file.
        if (const QByteArray shot = qgetenv("QUORVIS_ETHERNET_SCREENSHOT"); !shot.isEmpty()) {
            TSimUdpConfig wave = config;
            wave.pattern = "wave";
            wave.count = 60;
            TSimUdpSender more(wave, sensor);
            QVERIFY(more.Start());
            more.Wait();
            QVERIFY(WaitUntil([&] { return w->Store().PointCount() == 65u * 168u; }));
            QTest::qWait(100);
            QVERIFY(w->grab().save(QString::fromLocal8Bit(shot)));
        }

        w->startStopButton->click();
        QCOMPARE(w->startStopButton->text(), QStringLiteral("START"));
        QCOMPARE(w->StatusText(1), QStringLiteral("Reading stopped"));
        QVERIFY(!w->readingsChart->StreamRunning());
        QCOMPARE(w->StatusText(3), QStringLiteral("Recording stream to file is complete"));
        QVERIFY(!w->StatusText(2).startsWith(QStringLiteral("Error")));
        QFile exported(dir_->filePath("ThreadEthernet.txt"));
        QVERIFY(exported.open(QIODevice::ReadOnly));
        // With interval 1, every stored point, gaps included, is one record ending in a carriage
        // return.
        QCOMPARE(exported.readAll().count('\r'), qsizetype(w->Store().PointCount()));
        QVERIFY(messages_.isEmpty());
    }

    void aPortInUseShowsTheErrorAndReturnsToStart() {
        platform::UdpSocket holder;
        platform::UdpError e;
        // The holder keeps the port, so the reader's bind fails and the window must return to
        // START by itself.
        QVERIFY(holder.Open(&e) && holder.Bind("", 0, &e));
        auto w = NewWindow();
        w->udpPortEdit->setText(QString::number(holder.LocalPort()));
        w->startStopButton->click();
        QVERIFY(WaitUntil([&] { return w->startStopButton->text() == QStringLiteral("START"); }));
        QCOMPARE(w->StatusText(2), QStringLiteral("Error: Address already in use"));
        QCOMPARE(w->StatusText(1), QStringLiteral("Reading stopped"));
        QVERIFY(messages_.isEmpty());  // no privilege hint for a port in use
    }

    void markersComeFromTheWindowsSection() {
        // These keys are written before NewWindow, because the window reads them when it is built.
        settings_->Ini().WriteString(kEthernetFormSection, "mark1", "5");
        settings_->Ini().WriteString(kEthernetFormSection, "mark2", "12");
        settings_->Ini().WriteBool(kEthernetFormSection, "MetkiChecked", true);
        auto w = NewWindow();
        QCOMPARE(w->readingsChart->MarkerText(1), QStringLiteral("5"));
        QCOMPARE(w->readingsChart->MarkerText(2), QStringLiteral("12"));
        QVERIFY(w->readingsChart->MarkersShown());
    }

    void exportWithoutAnIntervalRefusesTheStart() {
        auto w = NewWindow();
        w->exportCheck->setChecked(true);
        w->intervalEdit->setText("");
        w->startStopButton->click();
        QCOMPARE(w->startStopButton->text(), QStringLiteral("START"));
        QCOMPARE(messages_.size(), 1);
        QVERIFY(messages_[0].startsWith(QStringLiteral("The starting is impossible!")));
        // The export choice is stored as 1 even though the start was refused.
        QCOMPARE(settings_->Ini().ReadInteger(kEthernetFormSection, "ExportPotoka", 0), 1);
    }
};

QTEST_MAIN(EthernetWindowTest)
#include "EthernetWindowTest.moc"
