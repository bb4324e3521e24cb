// The frame trace against the simulated bus: what crosses the line in one
// ASCII and one Modbus exchange shows up as trace lines with direction,
// baud rate and bytes, and nothing is traced once the trace is off.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "operations/OperationEngine.h"
#include "sim/SimBus.h"
#include "tests/support/EngineRecorder.h"
#include "tests/support/SimBusSupport.h"

namespace {

// One parsed trace line. An unmatched line keeps ms at -1, baud at 0 and an empty direction, so it
// fails the order and rate checks instead of slipping through.
struct TTraceLine {
    long long ms = -1;
    std::string direction;
    int baud = 0;
    std::string bytes;
};

class FrameTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        std::string error;
        bus = StartSimBus(OneSensorBus(), &error);
        ASSERT_TRUE(bus) << error;

        engine = std::make_unique<TOperationEngine>(dir.path());
        engine->SetEndPauseMs(0);
        rec = std::make_unique<TEngineRecorder>(*engine);
        engine->Registry().Register("01", 115200);
        engine->SetSelectedAddressText("1");
        ASSERT_TRUE(engine->SelectPort(QString::fromStdString(bus->DevicePath())));
        ASSERT_TRUE(engine->SetPortSpeed(115200));
        ASSERT_TRUE(engine->ConnectPort());
        // The sink is set on the class, not on this engine. The mutex keeps it and
        // Lines()/ForgetLines() from touching raw at the same time.
        TOperationEngine::TraceFramesTo([this](const std::string& line) {
            std::lock_guard<std::mutex> g(lock);
            raw.push_back(line);
        });
    }
    void TearDown() override {
        // The sink's lambda captures this fixture, so it is cleared before the fixture's members
        // go away.
        TOperationEngine::TraceFramesTo({});
        rec.reset();
        engine.reset();
        if (bus) bus->Stop();
    }

    // Runs one operation to its end; false when it timed out.
    bool Run(int code) {
        // The count is taken before the launch, so an entry recorded earlier is never mistaken for
        // this operation's end. The result is false when Launch refuses, when the 5 s wait runs
        // out, or when the finished entry's second element (timedOut) is true.
        const size_t n = rec->finished.size();
        if (!engine->Launch(code)) return false;
        if (!WaitUntil([&] { return rec->finished.size() > n; })) return false;
        return !rec->finished.back().second;
    }

    std::vector<TTraceLine> Lines() {
        // Leading spaces are allowed and the rest of the line is the bytes. For example, "  12 ms
        // -> 115200 #01R0E\r" gives ms 12, direction "->", baud 115200 and bytes "#01R0E\r".
        static const std::regex form(R"(^ *(\d+) ms (->|<-) (\d+) (.*)$)");
        std::lock_guard<std::mutex> g(lock);
        std::vector<TTraceLine> out;
        for (const std::string& l : raw) {
            std::smatch m;
            TTraceLine t;
            if (std::regex_match(l, m, form)) t = {std::stoll(m[1]), m[2], std::stoi(m[3]), m[4]};
            else t.bytes = "unreadable line: " + l;
            out.push_back(t);
        }
        return out;
    }
    void ForgetLines() {
        std::lock_guard<std::mutex> g(lock);
        raw.clear();
    }

    // The bytes of one direction, in order; the driver may deliver an
    // answer in several pieces, each a line of its own.
    static std::string Joined(const std::vector<TTraceLine>& lines, const std::string& direction,
                              const std::string& separator) {
        std::string out;
        for (const TTraceLine& l : lines) {
            if (l.direction != direction) continue;
            if (!out.empty()) out += separator;
            out += l.bytes;
        }
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<TSimBus> bus;
    std::unique_ptr<TOperationEngine> engine;
    std::unique_ptr<TEngineRecorder> rec;
    std::mutex lock;
    std::vector<std::string> raw;
};

TEST_F(FrameTraceTest, AsciiAndModbusExchangesAreTracedAsTheyCrossTheLine) {
    struct Case {
        int protocol;
        const char* sent;
        const char* received;
        const char* separator;  // between pieces of one answer
    };
    // ProtocolMode 0 is the ASCII exchange and 1 the Modbus one, as the frames show. The
    // separators match how each protocol's bytes are written.
    const Case cases[] = {
        {0, R"(#01R0E\r)", R"(!01R0E00\r)", ""},
        {1, "01 03 00 23 00 01 75 C0", "01 03 02 00 00 B8 44", " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        engine->Context().ProtocolMode = c.protocol;
        // Each case starts from an empty trace, so the second case's lines hold only its own
        // exchange.
        ForgetLines();
        ASSERT_TRUE(Run(opReadResultType));
        const std::vector<TTraceLine> lines = Lines();
        ASSERT_FALSE(lines.empty());
        // Starting at 0 makes any line without a readable time fail here.
        long long previous = 0;
        for (const TTraceLine& l : lines) {
            EXPECT_GE(l.ms, previous) << l.bytes;
            previous = l.ms;
            EXPECT_EQ(l.baud, 115200) << l.bytes;
        }
        // The request crosses the line before any answer, so the first line is outgoing.
        EXPECT_EQ(lines.front().direction, "->");
        EXPECT_EQ(Joined(lines, "->", c.separator), c.sent);
        EXPECT_EQ(Joined(lines, "<-", c.separator), c.received);
    }

    // The sink is cleared while the engine keeps running. The same operation must still succeed
    // but add no lines.
    TOperationEngine::TraceFramesTo({});
    ForgetLines();
    ASSERT_TRUE(Run(opReadResultType));
    EXPECT_TRUE(Lines().empty());
}

}  // namespace
