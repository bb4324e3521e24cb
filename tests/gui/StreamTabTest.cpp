// The stream tab in the main window against the simulated sensor streaming
// a known code sequence: start and stop with the controls locked meanwhile,
// the large reading refreshed at display rate, reference choices, "Zero the
// readings", "Invert", export switched while streaming, "Save as *.kt7",
// and the Modbus refusal.

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <memory>

#include "operations/OperationEngine.h"
#include "protocol/Device.h"
#include "recordings/RecordingStore.h"
#include "sim/SimBus.h"
#include "stream/engine/StreamSession.h"
#include "stream/ui/StreamTab.h"
#include "tests/gui/GuiTestSupport.h"
#include "text/NumberText.h"
#include "widgets/chart/ReadingsChart.h"

#include <qcustomplot.h>

namespace {

// Builds one complete setup per test: a simulated bus with one sensor streaming a known code
// sequence, an engine working in the temporary folder, and the main window with the stream tab
// shown. It also registers a sensor by hand, so no search has to run first. `dir` is declared
// first, so it is destroyed last, after everything that writes into it.
struct Rig {
    QTemporaryDir dir;
    std::unique_ptr<TSimBus> bus;
    std::unique_ptr<TOperationEngine> engine;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<TMainWindowControls> c;
    TStreamSession* session = nullptr;
    QStringList messages;
    // Every reading code the session passes to the sink, in arrival order. The tests build their
    // expected texts and values from it.
    std::vector<uint16_t> codes;
    // Counts `displayRefresh` signals. It is compared with `codes.size()` to show that refreshes
    // follow the display rate.
    int refreshes = 0;

    // settingsText: the "Settings.ini" the window finds when it opens.
    explicit Rig(bool shortRecords = false, const QByteArray& settingsText = {}) {
        // The file has to exist before the window is built, because the window reads
        // "Settings.ini" when it opens. A constructor cannot use QVERIFY, so any failure here
        // calls qFatal and ends the whole run.
        if (!settingsText.isEmpty()) {
            QFile ini(QDir(dir.path()).filePath("Settings.ini"));
            if (!ini.open(QIODevice::WriteOnly) || ini.write(settingsText) != settingsText.size()) qFatal("ini");
        }
        TSimBusConfig config = OneSensorBus();
        // With a 0 ms interval the simulator answers without pause, so waits for 1500 readings end
        // quickly.
        config.streamIntervalMs = 0;
        config.streamPattern = TSimStreamPattern::Sequence;
        // The simulated sensor and the engine's context (below) both get the same record format,
        // so they agree on how a stream record is laid out.
        config.sensors[0].shortResults = shortRecords;
        std::string error;
        bus = StartSimBus(config, &error);
        if (!bus) qFatal("simulator: %s", error.c_str());
        engine = std::make_unique<TOperationEngine>(dir.path());
        engine->SetEndPauseMs(0);
        engine->Context().ShortStreamRecords = shortRecords;
        MainWindowOptions o;
        o.settingsFolder = dir.path();
        o.screenSize = QSize(1600, 1000);
        o.listPorts = [] { return QList<TPortEntry>{}; };
        o.engine = engine.get();
        o.presentMessage = [this](const QString& t) { messages << t; };
        window = std::make_unique<MainWindow>(o);
        c = std::make_unique<TMainWindowControls>(window.get());
        // The stream session is a child of the engine, found by its type. Without it no test can
        // run.
        session = engine->findChild<TStreamSession*>();
        if (!session) qFatal("no stream session");
        // This mirrors what a search would leave behind. Range 50 drives every conversion below,
        // code * 50 / 50000 mm. ShortBound 30 shows up as the "-30 mm" sensor reference in
        // referenceFromTheSensorWithInversion.
        TDevice* d = engine->Registry().Register("01", 115200);
        d->ShortBound = 30;
        d->Range = 50;
        d->SerialNumber = 4711;
        // The port is opened at the same 115200 rate the sensor was registered with.
        if (!engine->OpenPort(QString::fromStdString(bus->DevicePath()))) qFatal("port");
        engine->SetPortSpeed(115200);
        // Sensor "1" in the address box is the selected sensor the stream tab works on. The tabs
        // are enabled as they would be after a search.
        c->addressBox->SetItemsSorted({"1"});
        c->addressBox->setCurrentIndex(0);
        window->SetTabEnabled(c->streamTab, true);
        window->SetTabEnabled(c->parametersTab, true);
        window->show();
        c->tabs->setCurrentWidget(c->streamTab);
        // The sink only records codes, so what the window shows can be checked against what
        // actually arrived.
        session->SetReadingSink([this](uint16_t code, const TStreamStep&) { codes.push_back(code); });
        QObject::connect(session, &TStreamSession::displayRefresh, [this] { ++refreshes; });
    }
    // The window closes and goes before the engine it uses, and the engine goes before the
    // simulator stops.
    ~Rig() {
        window->close();
        window.reset();
        engine.reset();
        bus->Stop();
    }
    template <typename T>
    T* Get(const char* name) const { return Find<T>(window.get(), name); }
    // Idle needs both conditions: the session back in its Idle phase and no engine operation still
    // running. It uses WaitUntil's default time limit.
    bool WaitIdle() const {
        return WaitUntil([&] { return session->Phase() == TStreamPhase::Idle && !engine->IsOperationRunning(); });
    }
};

}  // namespace

class StreamTabTest : public QObject {
    Q_OBJECT
private slots:
    // While streaming, the search and parameters tabs and the address box are locked and the zero
    // button appears. After a stop they return and the save button shows.
    void startAndStopLockTheWindowAndShowTheReadings() {
        Rig rig;
        auto* start = rig.Get<QPushButton>("startButton");
        auto* stop = rig.Get<QPushButton>("stopButton");
        auto* zero = rig.Get<QPushButton>("zeroButton");
        auto* save = rig.Get<QPushButton>("saveButton");
        auto* reading = rig.Get<QLabel>("readingLabel");
        QVERIFY(zero->isHidden());
        start->click();
        QCOMPARE(rig.window->StatusText(1), QStringLiteral("Run the stream..."));
        QVERIFY(!rig.window->IsTabEnabled(rig.c->searchTab));
        QVERIFY(!rig.window->IsTabEnabled(rig.c->parametersTab));
        QVERIFY(!rig.c->addressBox->isEnabled());
        QVERIFY(!zero->isHidden());
        // Waiting for 1500 codes gives enough readings for the refresh-rate check further down.
        QVERIFY(WaitUntil([&] { return rig.codes.size() >= 1500 && !reading->text().isEmpty(); }));
        QCOMPARE(rig.window->StatusText(1), QStringLiteral("Stream is running"));
        QVERIFY(!start->isEnabled());
        stop->click();
        QVERIFY(rig.WaitIdle());
        QCOMPARE(rig.window->StatusText(1), QStringLiteral("The stream is stopped"));
        QVERIFY(rig.window->IsTabEnabled(rig.c->searchTab));
        QVERIFY(rig.window->IsTabEnabled(rig.c->parametersTab));
        QVERIFY(rig.c->addressBox->isEnabled());
        QVERIFY(zero->isHidden());
        QVERIFY(start->isEnabled());
        QVERIFY(!save->isHidden());

        // The large reading shows the last reading of the last answer.
        const uint16_t last = rig.codes.back();
        // Codes 0xFFFF and 0xFFFE get texts instead of numbers. Any other code is scaled by
        // range/50000: for example, code 25000 with range 50 gives 25 mm.
        const QString expected =
            last == 0xFFFF ? QStringLiteral("Out of range")
            : last == 0xFFFE ? QStringLiteral("No data")
                             : QString::fromStdString(ResultTextForRange(50, last * 50.0 / 50000.0, '.')) + " mm";
        QCOMPARE(reading->text(), expected);
        auto* count = rig.Get<QLabel>("readingCountLabel");
        QCOMPARE(count->text(), QStringLiteral("Readings: %1").arg(rig.codes.size()));
        // Both texts fit: the layout made room when they grew.
        QVERIFY(WaitUntil([&] {
            // The layout is given time to grow the labels until each is at least its size hint.
            return reading->width() >= reading->sizeHint().width() && count->width() >= count->sizeHint().width() &&
                   reading->height() >= reading->sizeHint().height();
        }));
        // Refreshed at display rate, not once per reading.
        QVERIFY(rig.refreshes > 0);
        // There must be fewer than one refresh per ten readings: 1500 codes allow at most 149
        // refreshes.
        QVERIFY2(rig.refreshes < int(rig.codes.size()) / 10, qPrintable(QString::number(rig.refreshes)));
        // The store holds three points fewer than the codes received.
        // theChartFollowsTheNewest101Points calls the first three gaps.
        QCOMPARE(rig.session->Store()->PointCount(), rig.codes.size() - 3);

        // Saving puts the file under the folder's "Data" and shows its path in panel 1. Reading it
        // back must give the same point count.
        save->click();
        const QString saved = rig.window->StatusText(1);
        QVERIFY2(saved.startsWith(QDir(rig.dir.path()).filePath("Data")), qPrintable(saved));
        TRecordingStore back;
        QCOMPARE(back.ReadFromFileWithArray(saved.toStdString()), int(kReadComplete));
        QCOMPARE(back.PointCount(), rig.codes.size() - 3);
    }

    void referenceFromTheSensorWithInversion() {
        Rig rig;
        auto* sensorChoice = rig.Get<QRadioButton>("sensorChoice");
        sensorChoice->click();
        rig.Get<TToggleSpeedButton>("invertButton")->SetDown(true);
        rig.Get<QPushButton>("startButton")->click();
        QCOMPARE(sensorChoice->text(), QStringLiteral("... (from the sensor)"));
        QVERIFY(WaitUntil([&] { return rig.codes.size() >= 200; }));
        rig.Get<QPushButton>("stopButton")->click();
        QVERIFY(rig.WaitIdle());
        // The radio button's text changes from a placeholder to the sensor's value only once the
        // stream has run.
        QCOMPARE(sensorChoice->text(), QStringLiteral("-30 mm (from a sensor)"));
        QVERIFY(!rig.Get<QLabel>("adjustedLabel")->isHidden());
        const TSensorRecording* rec = rig.session->Store()->CurrentSensor();
        QVERIFY(rec && !rec->Points.empty());
        // The first point comes from sequence code 3, after the three gaps. It is scaled to mm, 30
        // from the sensor reference is added, and inversion negates the sum.
        QCOMPARE(rec->Points[0].Value, -(SimStreamSequenceCode(3) * 50.0 / 50000.0 + 30));
        QCOMPARE(rig.session->Store()->GetColor(0), int32_t(0x007800));  // dark green while inverted
        // The choice is kept in the settings.
        QCOMPARE(rig.window->Settings().Ini().ReadInteger("MainForm", "CalcBaseSelect", -1), 1);
    }

    void zeroTheReadingsTakesTheNextReadingAsReference() {
        Rig rig;
        rig.Get<QPushButton>("startButton")->click();
        QVERIFY(WaitUntil([&] { return rig.codes.size() >= 100; }));
        auto* arbitrary = rig.Get<QRadioButton>("arbitraryChoice");
        QVERIFY(arbitrary->isHidden());
        rig.Get<QPushButton>("zeroButton")->click();
        QVERIFY(!arbitrary->isHidden());
        QVERIFY(arbitrary->isChecked());
        // The reference is taken from the next reading. The test waits until the converter no
        // longer has a zero pending.
        QVERIFY(WaitUntil([&] { return !rig.session->Converter().ZeroPending(); }));
        rig.Get<QPushButton>("stopButton")->click();
        QVERIFY(rig.WaitIdle());
        bool ok = false;
        // The edit's text is read back with a '.' separator and must equal the converter's
        // reference exactly.
        const double shown = Str2Float(rig.Get<QLineEdit>("referenceEdit")->text().toStdString(), ok, '.');
        QVERIFY(ok);
        QCOMPARE(shown, rig.session->Converter().Reference());
        QVERIFY(shown != 0);
        QVERIFY(!rig.Get<QLabel>("adjustedLabel")->isHidden());
    }

    void exportSwitchedWhileStreamingRecreatesTheFile() {
        Rig rig;
        auto* box = rig.Get<QCheckBox>("exportBox");
        auto* interval = rig.Get<QLineEdit>("intervalEdit");
        interval->setText("1");
        box->setChecked(true);
        rig.Get<QPushButton>("startButton")->click();
        QVERIFY(WaitUntil([&] { return rig.codes.size() >= 300; }));
        // Unchecking while streaming finishes the file at once, as panel 3 reports, and stores 0
        // under ExportPotoka.
        box->setChecked(false);
        QCOMPARE(rig.window->StatusText(3), QStringLiteral("Writing stream to file completed"));
        QCOMPARE(rig.window->Settings().Ini().ReadInteger("MainForm", "ExportPotoka", -1), 0);
        // A negative interval is refused and the box goes back.
        interval->setText("-5");
        box->setChecked(true);
        QVERIFY(!box->isChecked());
        QCOMPARE(rig.messages.value(0),
                 QStringLiteral("Wrong interval for recording to a file!\nRecording is not possible."));
        interval->setText("1");
        // `from` marks the first reading the recreated file must hold. Readings written before the
        // box was unchecked must not appear in it.
        const size_t from = rig.codes.size();
        box->setChecked(true);
        QVERIFY(WaitUntil([&] { return rig.codes.size() >= from + 300; }));
        rig.Get<QPushButton>("stopButton")->click();
        QVERIFY(rig.WaitIdle());
        QCOMPARE(rig.window->StatusText(3), QStringLiteral("Writing stream to file completed"));

        std::string expected;
        // With interval 1 every reading is written. Codes 0xFFFE and above become "NaN", and each
        // line ends with '\r' only.
        for (size_t i = from; i < rig.codes.size(); ++i) {
            const uint16_t code = rig.codes[i];
            expected += code >= 0xFFFE ? std::string("NaN")
                                       : ResultTextForRange(50, code * 50.0 / 50000.0, '.');
            expected += '\r';
        }
        QFile f(QDir(rig.dir.path()).filePath("Thread.txt"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().toStdString(), expected);
        QCOMPARE(rig.window->Settings().Ini().ReadString("MainForm", "interval_of_record", ""), std::string("1"));
    }

    void theChartFollowsTheNewest101Points() {
        Rig rig;
        // 3 gaps first, then 102 points: the 102nd point moves the bottom axis to 1.
        rig.session->SetReadingLimit(105);
        auto* chart = rig.Get<ReadingsChart>("chart");
        rig.Get<QPushButton>("startButton")->click();
        QVERIFY(chart->StreamRunning());
        QVERIFY(WaitUntil([&] { return rig.codes.size() == 105; }));
        QVERIFY(WaitUntil([&] { return chart->Plot()->xAxis->range().upper == 101; }));
        QCOMPARE(chart->Plot()->xAxis->range().lower, 1.0);
        rig.Get<QPushButton>("stopButton")->click();
        QVERIFY(rig.WaitIdle());
        QVERIFY(!chart->StreamRunning());
    }

    void storedReferenceIsAppliedAtFirstShow() {
        // Reference choice 2 with value 12.5, interval 7 and export switched on are all read from
        // the file. They must appear once the tab is first shown.
        Rig rig(false, "[MainForm]\nCalcBaseSelect=2\ntBase=12.5\ninterval_of_record=7\nExportPotoka=1\n");
        auto* arbitrary = rig.Get<QRadioButton>("arbitraryChoice");
        QVERIFY(WaitUntil([&] { return !arbitrary->isHidden(); }));
        QVERIFY(arbitrary->isChecked());
        QCOMPARE(rig.Get<QLineEdit>("referenceEdit")->text(), QStringLiteral("12.5"));
        QCOMPARE(rig.Get<QLineEdit>("intervalEdit")->text(), QStringLiteral("7"));
        QVERIFY(rig.Get<QCheckBox>("exportBox")->isChecked());
        rig.Get<QPushButton>("startButton")->click();
        QVERIFY(WaitUntil([&] { return rig.codes.size() >= 10; }));
        rig.Get<QPushButton>("stopButton")->click();
        QVERIFY(rig.WaitIdle());
        // Every reading is shifted by the stored reference.
        QCOMPARE(rig.session->Store()->CurrentSensor()->Points[0].Value, SimStreamSequenceCode(3) * 50.0 / 50000.0 - 12.5);
    }

    void modbusIsRefusedAndNothingIsSent() {
        Rig rig;
        rig.bus->ClearReceivedFrames();
        // Protocol mode 1 is Modbus, the mode the Modbus button selects in the search tests.
        rig.engine->Context().ProtocolMode = 1;
        rig.Get<QPushButton>("startButton")->click();
        QCOMPARE(rig.messages, QStringList{"Invalid command for Modbus protocol!"});
        QVERIFY(rig.window->IsTabEnabled(rig.c->searchTab));
        // The result is ignored. The 50 ms wait gives any stray frame time to reach the simulator
        // before checking that none arrived.
        WaitUntil([] { return false; }, 50);
        QVERIFY(rig.bus->ReceivedFrames().empty());
    }
};

// QTEST_MAIN creates the application and runs each private slot as a test. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(StreamTabTest)
#include "StreamTabTest.moc"
