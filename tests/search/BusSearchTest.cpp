// The bus search against the simulated sensor bus.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

#include "search/BusSearch.h"
#include "sim/SimBus.h"
#include "tests/support/EngineRecorder.h"
#include "tests/support/SimBusSupport.h"

namespace {

// Collects what one TBusSearch emits so a test can check it after the search ends: a count of
// starts, every outcome in order, only the last found list (each sensorsFound replaces it), and
// each progress step as position, maximum and caption.
struct TSearchRecorder {
    int started = 0;
    std::vector<int> outcomes;
    QStringList found;
    // Holds one entry per probe. With upper address 3 that is 3 addresses times 8 baud rates, 24
    // entries.
    std::vector<std::tuple<int, int, QString>> progress;

    explicit TSearchRecorder(TBusSearch& s) {
        QObject::connect(&s, &TBusSearch::searchStarted, [this] { ++started; });
        QObject::connect(&s, &TBusSearch::searchFinished, [this](int o) { outcomes.push_back(o); });
        QObject::connect(&s, &TBusSearch::sensorsFound, [this](const QStringList& l) { found = l; });
        QObject::connect(&s, &TBusSearch::searchProgress,
                         [this](int p, int m, const QString& c) { progress.emplace_back(p, m, c); });
    }
};

// Builds, in order, a simulated bus, an operation engine working in a temporary directory, a
// recorder on the engine, the search, and the search's recorder. Tests call Start first, since
// none of these exist before it.
class BusSearchTest : public ::testing::Test {
protected:
    // The engine, recorders and search are built only once the bus has started. A test that
    // continues after Start relies on all of them being set.
    void Start(TSimBusConfig config) {
        ASSERT_TRUE(dir.isValid());
        std::string error;
        bus = StartSimBus(std::move(config), &error);
        ASSERT_TRUE(bus) << error;
        engine = std::make_unique<TOperationEngine>(dir.path());
        rec = std::make_unique<TEngineRecorder>(*engine);
        search = std::make_unique<TBusSearch>(*engine);
        srec = std::make_unique<TSearchRecorder>(*search);
    }
    // Objects are released in reverse order of creation, so each recorder goes before what it
    // watches and the search goes before the engine it was built on. The bus is stopped last, and
    // only if Start got that far.
    void TearDown() override {
        srec.reset();
        search.reset();
        rec.reset();
        engine.reset();
        if (bus) bus->Stop();
    }
    QString Port() const { return QString::fromStdString(bus->DevicePath()); }
    // Waits for both a reported outcome and an idle engine, so checks after it see neither the
    // search nor its worker still running.
    bool WaitDone(int ms = 15000) {
        return WaitUntil([&] { return !srec->outcomes.empty() && !engine->IsOperationRunning(); }, ms);
    }
    const TDevice* Find(int address) const {
        return engine->Registry().FindByAddress(address);
    }

    // The engine's working directory, removed with the fixture.
    QTemporaryDir dir;
    std::unique_ptr<TSimBus> bus;
    std::unique_ptr<TOperationEngine> engine;
    std::unique_ptr<TEngineRecorder> rec;
    std::unique_ptr<TBusSearch> search;
    std::unique_ptr<TSearchRecorder> srec;
};

TEST_F(BusSearchTest, DefaultsFindTheThreeLowSensorsAndIdentifyThem) {
    Start(DemoBusConfig());
    std::vector<int> setups;
    QObject::connect(engine.get(), &TOperationEngine::modelSetup,
                     [&](int a) { setups.push_back(a); });
    // The options are passed as text: the port, the delay per probe in milliseconds, and the
    // highest address to probe.
    ASSERT_TRUE(search->StartSearch(Port(), "40", "3"));
    EXPECT_TRUE(rec->Shown(1, "Search..."));
    // While the search runs, the response time-out is upper address times delay times 100, here 3
    // × 40 × 100 = 12000 ms. At the end it returns to 4000 ms.
    EXPECT_EQ(engine->ResponseTimeoutMs(), 3 * 40 * 100);
    ASSERT_TRUE(WaitDone());

    ASSERT_EQ(srec->outcomes, std::vector<int>{int(TSearchOutcome::Found)});
    EXPECT_EQ(rec->Last(1), "Search completed");
    // The found list comes from the addresses that answered, sorted as text.
    EXPECT_EQ(srec->found, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(engine->SelectedAddressText(), "1");
    EXPECT_EQ(engine->ConnectedPort(), Port());
    EXPECT_EQ(engine->ResponseTimeoutMs(), 4000);
    // SearchActive is cleared at the end, so the dispatcher no longer registers answering sensors.
    EXPECT_FALSE(engine->Context().SearchActive.load());
    EXPECT_EQ(rec->timeouts, 0);

    // 24 probes: the bar runs to 24 of 24, captions name address and rate.
    ASSERT_EQ(srec->progress.size(), 24u);
    EXPECT_EQ(srec->progress.front(), std::make_tuple(1, 24, QString(" Network address: 1 Baud rate: 9600")));
    EXPECT_EQ(srec->progress.back(), std::make_tuple(24, 24, QString(" Network address: 3 Baud rate: 921600")));

    // The expected identification for each sensor. Model texts are compared with their trailing
    // spaces as read.
    struct Expect {
        int address;
        int speed;
        std::string model;
        double lower, range;
        int32_t serial;
        bool emergency;
    };
    const Expect expected[] = {
        {1, 115200, "KT7 12.1  ", 80, 50, 1207001, false},
        {2, 9600, "KT7 9.05  ", 30, 10, 905002, false},
        {3, 921600, "KT7 2.10  ", 10, 5, 210003, true},
    };
    // Only the three sensors at or below the upper address are registered; LimitTenFindsAllFour
    // reaches a fourth at address 10.
    ASSERT_EQ(engine->Registry().DeviceCount(), 3);
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.address);
        const TDevice* d = Find(e.address);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->ComPortSpeed, e.speed);
        EXPECT_EQ(d->Model, e.model);
        EXPECT_DOUBLE_EQ(d->ShortBound, e.lower);
        EXPECT_DOUBLE_EQ(d->Range, e.range);
        EXPECT_EQ(d->SerialNumber, e.serial);
        EXPECT_EQ(d->Emergency, e.emergency);
    }
    // The port follows the selected sensor (1 at 115200, not the first found
    // at 9600), which gets its setup.
    EXPECT_EQ(engine->PortSpeed(), 115200);
    // modelSetup was emitted, and its last address is the selected sensor's.
    ASSERT_FALSE(setups.empty());
    EXPECT_EQ(setups.back(), 1);
}

TEST_F(BusSearchTest, LimitTenFindsAllFour) {
    Start(DemoBusConfig());
    ASSERT_TRUE(search->StartSearch(Port(), "25", "10"));
    ASSERT_TRUE(WaitDone(20000));
    ASSERT_EQ(srec->outcomes, std::vector<int>{int(TSearchOutcome::Found)});
    // Text order puts "10" between "1" and "2".
    EXPECT_EQ(srec->found, (QStringList{"1", "10", "2", "3"}));
    ASSERT_EQ(engine->Registry().DeviceCount(), 4);
    const TDevice* d = Find(10);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->ComPortSpeed, 57600);
    EXPECT_EQ(d->Model, "KT2 v2.01 ");
    EXPECT_EQ(d->SerialNumber, 201010);
}

TEST_F(BusSearchTest, EmptyBusEndsNotFound) {
    Start(TSimBusConfig{});
    ASSERT_TRUE(search->StartSearch(Port(), "5", "1"));  // 5 ms still waits 10
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(srec->outcomes, std::vector<int>{int(TSearchOutcome::NotFound)});
    EXPECT_EQ(rec->Last(1), "Search completed: not found");
    // One address over 8 baud rates gives 8 progress steps, even when nothing answers.
    EXPECT_EQ(srec->progress.size(), 8u);
    // With nothing found, no port stays connected, and the response time-out is still restored.
    EXPECT_TRUE(engine->ConnectedPort().isEmpty());
    EXPECT_EQ(engine->ResponseTimeoutMs(), 4000);
    EXPECT_FALSE(engine->Context().SearchActive.load());
    EXPECT_TRUE(rec->portProblems.empty());
}

// A delay below 10 ms still waits 10 ms per probe, and the passes are given
// the time for that: a delay of 0 probes and finds.
TEST_F(BusSearchTest, ZeroDelayStillProbesEveryAddress) {
    Start(DemoBusConfig());
    ASSERT_TRUE(search->StartSearch(Port(), "0", "1"));
    // A delay of 0 counts as 10 ms, so the time-out is 1 × 10 × 100 = 1000 ms.
    EXPECT_EQ(engine->ResponseTimeoutMs(), 1 * 10 * 100);
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(srec->outcomes, std::vector<int>{int(TSearchOutcome::Found)});
    EXPECT_EQ(srec->found, QStringList{"1"});
    EXPECT_EQ(srec->progress.size(), 8u);
}

// The port vanishes during a pass: the search ends at once with the port's
// message, not after the remaining passes and not as "not found".
TEST_F(BusSearchTest, LostPortEndsTheSearchAtOnce) {
    Start(DemoBusConfig());
    const QString path = Port();
    // 10 addresses at 200 ms: a pass alone would take 2 s.
    ASSERT_TRUE(search->StartSearch(path, "200", "10"));
    // Waits for the first probe, so the port is lost in the middle of a pass.
    ASSERT_TRUE(WaitUntil([&] { return !srec->progress.empty(); }, 2000));
    bus->Stop();
    // One second is well under the two a single pass would need, so finishing in time shows the
    // search did not run on.
    ASSERT_TRUE(WaitDone(1000));
    EXPECT_EQ(srec->outcomes, std::vector<int>{int(TSearchOutcome::PortLost)});
    ASSERT_EQ(rec->messages.size(), 1u);
    EXPECT_TRUE(rec->messages[0].startsWith("The serial port " + path + " stopped working: "));
    EXPECT_EQ(rec->Last(1), "Search completed: search error");
    EXPECT_EQ(rec->timeouts, 0);
    EXPECT_FALSE(search->Running());
    EXPECT_FALSE(engine->Context().SearchActive.load());
    EXPECT_TRUE(engine->SelectedAddressText().isEmpty());
    EXPECT_EQ(engine->ResponseTimeoutMs(), 4000);
    // Fewer than the 10 steps of the first pass were reported before the search stopped.
    EXPECT_LT(srec->progress.size(), 10u);
}

// Bad options or a bad port: the search does not start and the controls come back.
TEST_F(BusSearchTest, BadStartEndsWithSearchError) {
    Start(DemoBusConfig());
    struct Case {
        QString port, delay, upper;
    };
    // The first case has a letter O in the delay and the second a word for the upper address. The
    // other four are ports the search refuses.
    const Case cases[] = {
        {Port(), "4O", "3"},
        {Port(), "40", "three"},
        {"COMx", "40", "3"},
        {"", "40", "3"},
        // Another COM number would quietly probe COM1.
        {"COM0", "40", "3"},
        {"COM999", "40", "3"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        // StartSearch still returns true for these. The search starts, fails at once and reports
        // Error before returning, which is why the outcome is checked without waiting.
        ASSERT_TRUE(search->StartSearch(c.port, c.delay, c.upper));
        ASSERT_EQ(srec->outcomes.size(), size_t(++n));
        EXPECT_EQ(srec->outcomes.back(), int(TSearchOutcome::Error));
        EXPECT_EQ(rec->Last(1), "Search completed: search error");
        EXPECT_EQ(engine->ResponseTimeoutMs(), 4000);
        EXPECT_FALSE(engine->IsOperationRunning());
        EXPECT_FALSE(engine->Context().SearchActive.load());
        EXPECT_FALSE(search->Running());
    }
    // Each refused start still emitted searchStarted, one for every reported end.
    EXPECT_EQ(srec->started, n);
}

// A sensor that answers its identification with a Modbus exception is not
// identified: the search ends as when the identification times out, after
// the exception's message, and offers no sensor for work.
TEST_F(BusSearchTest, RefusedIdentificationEndsWithSearchError) {
    // One sensor at address 1 and 9600 baud, set to answer with Modbus exception code 2.
    TSimBusConfig config;
    TSimSensorConfig refusing;
    refusing.address = 1;
    refusing.baud = 9600;
    refusing.faults.modbusException = 2;
    config.sensors.push_back(refusing);
    Start(config);
    QStringList messages;
    QObject::connect(engine.get(), &TOperationEngine::operatorMessage,
                     [&](const QString& text) { messages << text; });
    std::vector<int> setups;
    QObject::connect(engine.get(), &TOperationEngine::modelSetup, [&](int a) { setups.push_back(a); });
    // Modbus is chosen on the context directly, before the search starts.
    engine->Context().ProtocolMode = 1;
    ASSERT_TRUE(search->StartSearch(Port(), "200", "1"));
    ASSERT_TRUE(WaitDone());

    EXPECT_EQ(srec->found, QStringList{"1"});  // the probe's exception answer registers it
    EXPECT_EQ(srec->outcomes, std::vector<int>{int(TSearchOutcome::IdentifyRefused)});
    EXPECT_EQ(messages, QStringList{"Error (0x02): the register address is not available."});
    EXPECT_EQ(rec->Last(1), "Search completed: search error");
    EXPECT_TRUE(engine->ConnectedPort().isEmpty());
    EXPECT_TRUE(engine->SelectedAddressText().isEmpty());
    EXPECT_EQ(engine->SelectedDevice(), nullptr);
    EXPECT_TRUE(setups.empty());  // no firmware level from a model never read
    EXPECT_EQ(rec->timeouts, 0);
    const TDevice* d = Find(1);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->Identified);

    // The same sensor without the fault is identified and listed.
    bus->SetFaults(1, TSimFaults{});
    ASSERT_TRUE(search->StartSearch(Port(), "200", "1"));
    // The recorder keeps earlier outcomes, so the second search is done once there are two.
    ASSERT_TRUE(WaitUntil([&] { return srec->outcomes.size() == 2 && !engine->IsOperationRunning(); }, 15000));
    EXPECT_EQ(srec->outcomes.back(), int(TSearchOutcome::Found));
    EXPECT_EQ(rec->Last(1), "Search completed");
    ASSERT_NE(Find(1), nullptr);
    EXPECT_TRUE(Find(1)->Identified);
}

// A port that cannot be opened: the operator is told why, once, and the
// search ends without sensors.
TEST_F(BusSearchTest, UnopenablePortIsReportedOnce) {
    Start(TSimBusConfig{});
    // This path inside the temporary directory is never created, so opening it fails.
    const QString missing = dir.filePath("no-such-tty");
    ASSERT_TRUE(search->StartSearch(missing, "10", "1"));
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(srec->outcomes, std::vector<int>{int(TSearchOutcome::NotFound)});
    // Although all 8 passes try the port, the problem is reported only once.
    ASSERT_EQ(rec->portProblems.size(), 1u);
    EXPECT_TRUE(rec->portProblems[0].contains(missing));
}

TEST_F(BusSearchTest, SearchIsRefusedWhileAnOperationRuns) {
    Start(TSimBusConfig{});
    // A worker that only sleeps until terminated keeps the engine busy for the rest of the test.
    engine->RegisterWorker(opReadParams, [](TWorker& w) { while (!w.Terminated()) w.Sleep(1); });
    ASSERT_TRUE(engine->Launch(opReadParams));
    // The search is refused outright: false is returned and searchStarted is never emitted.
    EXPECT_FALSE(search->StartSearch(Port(), "40", "3"));
    EXPECT_EQ(srec->started, 0);
}

TEST(SearchRules, RateSequenceAndOptionParsing) {
    // There are eight baud rates. From 9600, NextSearchBaudRate steps through all of them and then
    // gives 0.
    EXPECT_EQ(SearchBaudRates().size(), 8u);
    int rate = 9600, passes = 1;
    while ((rate = NextSearchBaudRate(rate)) != 0) ++passes;
    EXPECT_EQ(passes, 8);
    EXPECT_EQ(NextSearchBaudRate(57600), 115200);
    // 14400 also gives 0.
    EXPECT_EQ(NextSearchBaudRate(14400), 0);
    EXPECT_EQ(ParseSearchOption("40"), 40);
    // A leading $ reads the rest as hexadecimal, so $10 is 16. Empty text or a fraction throws
    // TConversionError.
    EXPECT_EQ(ParseSearchOption("$10"), 16);
    EXPECT_THROW(ParseSearchOption(""), TConversionError);
    EXPECT_THROW(ParseSearchOption("4.5"), TConversionError);
    // Addresses are sorted as text, not as numbers.
    EXPECT_EQ(AddressesSortedAsText({2, 10, 1}), (QStringList{"1", "10", "2"}));
}

// Option texts from the settings file are brought within the limits.
TEST(SearchRules, OptionTextsAreBroughtWithinTheLimits) {
    struct Case {
        const char* text;
        const char* within;
    };
    // A delay below the minimum becomes the minimum and one above the maximum becomes the maximum.
    // Text that does not parse, empty text included, gives the default of 40; $28 is hexadecimal
    // for 40.
    const Case delays[] = {{"40", "40"},   {"-5", "1"},  {"0", "1"},     {"1000", "1000"},
                           {"1001", "1000"}, {"$28", "40"}, {"forty", "40"}, {"", "40"}};
    for (const Case& c : delays)
        EXPECT_EQ(SearchOptionWithin(c.text, kSearchDelayMinMs, kSearchDelayMaxMs, kSearchDelayDefaultMs), c.within)
            << c.text;
    // The upper address is clamped the same way, to 255 at most and 1 at least.
    EXPECT_EQ(SearchOptionWithin("1000", kSearchUpperMin, kSearchUpperMax, kSearchUpperDefault), "255");
    EXPECT_EQ(SearchOptionWithin("0", kSearchUpperMin, kSearchUpperMax, kSearchUpperDefault), "1");
}

}  // namespace
