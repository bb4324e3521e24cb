// The simulated bus seen from a raw serial client: every answer checked byte for byte.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>

#include "PtyClient.h"
#include "sim/SimBus.h"
#include "sim/SimProtocol.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Each int is cut to one char, so values 0 to 255 each give one raw byte.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

// Builds a request frame with its CRC appended by sim::WithCrc.
std::string Modbus(std::initializer_list<int> bytes) { return sim::WithCrc(Bytes(bytes)); }

// The default model is padded to ten characters, the length identification answers use. Level and
// shortResults both come from the model through sim::LevelFromModel, and the serial is 1000 plus
// the address.
TSimSensorConfig Sensor(int address, int baud, const std::string& model = "KT7 12.1  ") {
    TSimSensorConfig s;
    s.address = address;
    s.baud = baud;
    s.model = model;
    s.level = sim::LevelFromModel(model, &s.shortResults);
    s.serial = 1000 + address;
    return s;
}

TSimBusConfig Bus(std::vector<TSimSensorConfig> sensors) {
    TSimBusConfig bus;
    bus.sensors = std::move(sensors);
    return bus;
}

// Each byte becomes two uppercase hex digits and a blank. Comparing these texts makes a failing
// check print readable bytes, including control bytes such as 0x0D.
std::string Hex(const std::string& s) {
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

long Millis(Clock::duration d) { return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); }

class SimBusTest : public ::testing::Test {
protected:
    // Builds and starts the bus, opens its device and sets the client's rate; a sensor answers
    // only when this rate equals its own. An ASSERT here returns only from Serve, not from the
    // calling test.
    void Serve(TSimBusConfig config, int lineRate) {
        bus_ = std::make_unique<TSimBus>(std::move(config));
        std::string error;
        ASSERT_TRUE(bus_->Start(&error)) << error;
        client_ = std::make_unique<PtyClient>(bus_->DevicePath());
        ASSERT_TRUE(client_->IsOpen());
        client_->SetSpeed(lineRate);
    }
    // Sends a request and expects no answer within a short window.
    void ExpectSilence(const std::string& request, std::chrono::milliseconds window = 30ms) {
        client_->Send(request);
        EXPECT_EQ(Hex(client_->ReadFor(window)), "") << "request " << sim::Printable(request);
    }

    // bus_ is declared before client_, so the client is destroyed first and closes its end before
    // the bus goes away. The loops below reset them in the same order.
    std::unique_ptr<TSimBus> bus_;
    std::unique_ptr<PtyClient> client_;
};

}  // namespace

TEST(SimCrc, MatchesTheStandardCheckValueAndKnownFrames) {
    // 0x4B37 is the standard check value of the Modbus CRC-16 for the text 123456789. The frames
    // show the CRC sent low byte first.
    EXPECT_EQ(sim::Crc16("123456789"), 0x4B37);
    EXPECT_EQ(Hex(Modbus({0x01, 0x06, 0x00, 0xBC, 0x4F, 0x4E})), "01 06 00 BC 4F 4E FC 2A ");
    EXPECT_EQ(Hex(Modbus({0x01, 0x03, 0x00, 0x10, 0x00, 0x01})), "01 03 00 10 00 01 85 CF ");
}

TEST_F(SimBusTest, IdentificationLineHasTheFixedLayout) {
    Serve(DemoBusConfig(), 115200);
    // An identification answer is 39 bytes: '%', two address digits, the ten-character model,
    // blank-separated fixed-width fields and a carriage return.
    std::string id = client_->Ask("#01ID\r", 39);
    EXPECT_EQ(id, "%01KT7 12.1   80.000 50.0000   1207001\r");

    // Each demo sensor answers only at its own rate, so the client changes rate before addressing
    // the next one.
    client_->SetSpeed(921600);
    id = client_->Ask("#03ID\r", 39);
    EXPECT_EQ(id, "%03KT7 2.10   10.000 5.00000 ! 0210003\r");
    ASSERT_EQ(id.size(), 39u);
    // Index 29 follows '%' and the two digits (0 to 2), the model (3 to 12) and three
    // blank-separated fields that end at index 28.
    EXPECT_EQ(id[29], '!');  // emergency mark

    client_->SetSpeed(57600);
    EXPECT_EQ(client_->Ask("#0AID\r", 39), "%0AKT2 v2.01  15.000 25.0000   0201010\r");
}

TEST_F(SimBusTest, ParameterReadAndWrite) {
    Serve(DemoBusConfig(), 115200);
    // A read answer is nine bytes: '!', the address, 'R', the two-digit identifier, the value as
    // two hex digits and a carriage return.
    EXPECT_EQ(client_->Ask("#01R05\r", 9), "!01R0505\r");
    EXPECT_EQ(client_->Ask("#01R50\r", 9), "!01R50C0\r");  // IP 192.168.0.3
    EXPECT_EQ(client_->Ask("#01R6C\r", 9), "!01R6C02\r");  // destination port 603, high byte
    EXPECT_EQ(client_->Ask("#01W0805\r", 9), "!01W0805\r");
    EXPECT_EQ(client_->Ask("#01R08\r", 9), "!01R0805\r");
    // ParamByte takes the sensor address, not its index, and shows that the write reached the
    // sensor's state.
    EXPECT_EQ(bus_->ParamByte(1, 0x08), 5);

    client_->SetSpeed(57600);
    EXPECT_EQ(client_->Ask("#0AR0E\r", 9), "!0AR0E01\r");  // derivative results
}

TEST_F(SimBusTest, RequestsOutsideTheSensorsSetAreNotAnswered) {
    Serve(DemoBusConfig(), 921600);  // sensor 3, level 1
    for (const char* request : {"#03R0E\r",    // from level 3
                                "#03R20\r",    // from level 2
                                "#03R23\r",    // from level 4
                                "#03R50\r",    // from level 5
                                "#03R10\r",    // no such identifier
                                "#03W0401\r",  // read-only byte format
                                "#03W0100\r",  // address 0
                                "#03W0509\r",  // no such baud-rate code
                                "#03r01\r",    // lower case
                                "#03XY\r"}) {
        // Each rejected request must produce no bytes at all within the window.
        ExpectSilence(request, 20ms);
    }
    // The sensor still answers afterwards, and its address and rate are unchanged, so none of the
    // rejected writes took effect. SensorAddress and SensorBaud take the sensor's index in the
    // bus.
    EXPECT_EQ(client_->Ask("#03R1E\r", 9), "!03R1E00\r");
    EXPECT_EQ(bus_->SensorAddress(2), 3);
    EXPECT_EQ(bus_->SensorBaud(2), 921600);
}

TEST_F(SimBusTest, AddressChangeAnswersFromTheNewAddress) {
    Serve(Bus({Sensor(5, 921600)}), 921600);
    // The echo of the address write already carries the new address 0C, and the old address 05
    // then gets no answer.
    EXPECT_EQ(client_->Ask("#05W010C\r", 9), "!0CW010C\r");
    ExpectSilence("#05R01\r");
    EXPECT_EQ(client_->Ask("#0CR01\r", 9), "!0CR010C\r");
    EXPECT_EQ(bus_->SensorAddress(0), 12);
}

TEST_F(SimBusTest, BaudChangeIsAnsweredOnceTheLineFollows) {
    Serve(Bus({Sensor(5, 921600)}), 921600);
    // Code 07 selects 460800. The echo is sent at the new rate, so the client reads nothing until
    // it follows.
    client_->Send("#05W0507\r");
    EXPECT_EQ(client_->ReadFor(30ms), "");  // nothing at the old rate
    client_->SetSpeed(460800);
    EXPECT_EQ(client_->ReadUntil(9, 500ms), "!05W0507\r");
    EXPECT_EQ(client_->Ask("#05R05\r", 9), "!05R0507\r");
    EXPECT_EQ(bus_->SensorBaud(0), 460800);
}

TEST_F(SimBusTest, DefaultsAnsweredAtTheOldRateThenServedAt115200) {
    Serve(Bus({Sensor(5, 921600)}), 921600);
    // The DF answer is still sent at 921600. After it the sensor serves at 115200 (code 05), keeps
    // address 05 and returns register 08 from 07 to 01.
    EXPECT_EQ(client_->Ask("#05W0807\r", 9), "!05W0807\r");
    EXPECT_EQ(client_->Ask("#05DF\r", 6), "!05DF\r");
    ExpectSilence("#05R05\r");
    client_->SetSpeed(115200);
    EXPECT_EQ(client_->Ask("#05R05\r", 9), "!05R0505\r");
    EXPECT_EQ(client_->Ask("#05R01\r", 9), "!05R0105\r");  // address kept
    EXPECT_EQ(client_->Ask("#05R08\r", 9), "!05R0801\r");  // written value back to its default
}

TEST_F(SimBusTest, BroadcastLatchIsActedOnButNeverAnswered) {
    TSimSensorConfig text = Sensor(1, 921600);
    text.fixedResult = 1234;
    TSimSensorConfig raw = Sensor(2, 921600, "KT7 2.10  ");
    raw.fixedResult = 0x0D21;  // the high byte looks like a carriage return
    Serve(Bus({text, raw}), 921600);

    // 65534 is what a sensor reports before anything has been latched.
    EXPECT_EQ(client_->Ask("#01FR\r", 11), "!01FR65534\r");  // nothing latched yet
    // Address 00 is a broadcast: the sensors latch their results, but none answers.
    ExpectSilence("#00FX\r");
    EXPECT_EQ(client_->Ask("#01FR\r", 11), "!01FR01234\r");
    // The level-1 model gives two raw result bytes. With 0x0D as the high byte, reading by count
    // rather than up to a carriage return is what keeps the answer whole.
    EXPECT_EQ(Hex(client_->Ask("#02FR\r", 8)), Hex("!02FR\x0D\x21\r"));
    EXPECT_EQ(Hex(client_->Ask("#02LR\r", 8)), Hex("!02LR\x0D\x21\r"));
    // The same latch read over Modbus.
    EXPECT_EQ(Hex(client_->Ask(Modbus({0x01, 0x03, 0x01, 0x00, 0x00, 0x01}), 7)),
              Hex(Modbus({0x01, 0x03, 0x02, 0x04, 0xD2})));
    // A Modbus broadcast write to register 0xBC also gets no answer.
    ExpectSilence(Modbus({0x00, 0x06, 0x00, 0xBC, 0x46, 0x58}));
}

TEST_F(SimBusTest, ModbusIdentificationRead) {
    Serve(DemoBusConfig(), 115200);
    // Byte count 0x16 = 22 bytes = 11 registers: the ten model characters followed by three
    // four-byte big-endian numbers.
    std::string expected = Bytes({0x01, 0x03, 0x16}) + "KT7 12.1  " +
                           Bytes({0x00, 0x01, 0x38, 0x80,     // 80 mm x 1000
                                  0x00, 0x00, 0xC3, 0x50,     // 50 mm x 1000
                                  0x00, 0x12, 0x6A, 0xD9});   // 1207001
    expected = sim::WithCrc(expected);
    EXPECT_EQ(Hex(client_->Ask(Modbus({0x01, 0x03, 0x00, 0xBD, 0x00, 0x0B}), expected.size())), Hex(expected));
    // The single register of the preliminary result type, at the level-3 sensor.
    client_->SetSpeed(57600);
    // Register 0x23 of sensor 10 answers 1, the demo sensor's predRez value.
    EXPECT_EQ(Hex(client_->Ask(Modbus({0x0A, 0x03, 0x00, 0x23, 0x00, 0x01}), 7)),
              Hex(Modbus({0x0A, 0x03, 0x02, 0x00, 0x01})));
}

TEST_F(SimBusTest, ModbusExceptions) {
    Serve(DemoBusConfig(), 115200);  // sensor 1, level 6
    struct Case {
        const char* what;
        std::string request;
        int function;
        int code;
    } cases[] = {
        {"register that does not exist", Modbus({1, 0x03, 0x00, 0x50, 0x00, 0x01}), 0x83, 0x02},
        {"block read past its end", Modbus({1, 0x03, 0x00, 0x10, 0x00, 39}), 0x83, 0x05},
        {"zero registers", Modbus({1, 0x03, 0x00, 0x10, 0x00, 0x00}), 0x83, 0x05},
        {"write to identification", Modbus({1, 0x06, 0x00, 0xBD, 0x00, 0x01}), 0x86, 0x06},
        {"address 0", Modbus({1, 0x06, 0x00, 0x10, 0x00, 0x00}), 0x86, 0x03},
        {"unknown command", Modbus({1, 0x06, 0x00, 0xBC, 0x58, 0x59}), 0x86, 0x03},
        {"flag bit that does not exist", Modbus({1, 0x06, 0x00, 0x00, 0x00, 0x10}), 0x86, 0x03},
        {"block write past its end", Modbus({1, 0x10, 0x00, 0x35, 0x00, 0x02, 0x04, 0, 0, 0, 0}), 0x90, 0x05},
        {"unknown function", Modbus({1, 0x04, 0x00, 0x10, 0x00, 0x01}), 0x84, 0x01},
    };
    for (const Case& c : cases) {
        // An exception answer is five bytes: address, the function with its high bit set (0x03
        // becomes 0x83), the code and two CRC bytes. 39 registers from 0x10 is one past the 38
        // that a level-6 sensor holds.
        EXPECT_EQ(Hex(client_->Ask(c.request, 5)), Hex(Modbus({1, c.function, c.code}))) << c.what;
    }
    // The address is still 1, so the rejected address-0 write changed nothing.
    EXPECT_EQ(bus_->SensorAddress(0), 1);
}

TEST_F(SimBusTest, ParameterBlockLengthFollowsTheLevel) {
    const std::pair<const char*, int> levels[] = {{"KT7 abc   ", 16}, {"KT7 6.00  ", 16}, {"KT7 7.00  ", 18},
                                                  {"KT7 8.00  ", 19}, {"KT7 9.00  ", 22}, {"KT7 12.0  ", 22},
                                                  {"KT7 12.1  ", 38}};
    std::vector<TSimSensorConfig> sensors;
    // One sensor per level at addresses 1 to 7, all at 921600, so a single client rate reaches
    // every one.
    for (int i = 0; i < 7; ++i) sensors.push_back(Sensor(i + 1, 921600, levels[i].first));
    Serve(Bus(sensors), 921600);
    for (int i = 0; i < 7; ++i) {
        const int addr = i + 1, n = levels[i].second;
        // A full block answer is 5 + 2n bytes: address, function, byte count, 2n data bytes and
        // two CRC bytes. For n = 38 that is 81.
        std::string answer = client_->Ask(Modbus({addr, 0x03, 0x00, 0x10, 0x00, n}), 5 + 2 * n);
        ASSERT_EQ(answer.size(), static_cast<size_t>(5 + 2 * n)) << levels[i].first;
        EXPECT_TRUE(sim::CrcOk(answer));
        EXPECT_EQ(static_cast<uint8_t>(answer[2]), 2 * n);
        EXPECT_EQ(Hex(answer.substr(3, 2)), Hex(Bytes({0x00, addr})));  // the address register
        // Asking for one register more than the level holds must give exception 05.
        EXPECT_EQ(Hex(client_->Ask(Modbus({addr, 0x03, 0x00, 0x10, 0x00, n + 1}), 5)),
                  Hex(Modbus({addr, 0x83, 0x05})))
            << levels[i].first;
    }
}

TEST_F(SimBusTest, ModbusWritesAreEchoedAndInForceBeforeTheAnswer) {
    Serve(Bus({Sensor(5, 921600, "KT7 9.05  ")}), 921600);  // level 4: 22 registers
    // A single-register write is answered with an exact echo; register 0x14 holds parameter byte
    // 0x08.
    const std::string single = Modbus({5, 0x06, 0x00, 0x14, 0x00, 0x07});
    EXPECT_EQ(Hex(client_->Ask(single, 8)), Hex(single));
    EXPECT_EQ(bus_->ParamByte(5, 0x08), 7);
    // Flag register 0x00 with value 3 sets bits 0 and 1, which read back as parameter bytes 0x02
    // and 0x03.
    const std::string flags = Modbus({5, 0x06, 0x00, 0x00, 0x00, 0x03});
    EXPECT_EQ(Hex(client_->Ask(flags, 8)), Hex(flags));
    EXPECT_EQ(bus_->ParamByte(5, 0x02), 1);
    EXPECT_EQ(bus_->ParamByte(5, 0x03), 1);

    // Read the block back and write it with a new address and baud rate.
    std::string block = client_->Ask(Modbus({5, 0x03, 0x00, 0x10, 0x00, 22}), 5 + 44);
    ASSERT_EQ(block.size(), 49u);
    // Data starts at index 7, after address, function, start, count and the byte count 44. Each
    // register is high byte then low byte, so 7 + 1 is the low byte of register 0x10.
    std::string write = Bytes({5, 0x10, 0x00, 0x10, 0x00, 22, 44}) + block.substr(3, 44);
    write[7 + 1] = 0x0C;   // register 0x10: address 12
    write[7 + 5] = 0x07;   // register 0x12: 460800 baud
    write[7 + 6] = 0x00;   // register 0x13: period 0x0064 = 10.0 ms
    write[7 + 7] = 0x64;
    client_->Send(sim::WithCrc(write));
    // The answer comes from the new address at the new rate, which shows the block took effect
    // before the answer was sent.
    EXPECT_EQ(client_->ReadFor(30ms), "");
    client_->SetSpeed(460800);
    EXPECT_EQ(Hex(client_->ReadUntil(8, 500ms)), Hex(Modbus({0x0C, 0x10, 0x00, 0x10, 0x00, 22})));
    EXPECT_EQ(Hex(client_->Ask(Modbus({0x0C, 0x03, 0x00, 0x13, 0x00, 0x01}), 7)),
              Hex(Modbus({0x0C, 0x03, 0x02, 0x00, 0x64})));
    // ParamByte now needs address 12. The low byte 0x64 of register 0x13 is in parameter byte 0x06
    // and the high byte is in 0x07.
    EXPECT_EQ(bus_->ParamByte(12, 0x06), 0x64);
    EXPECT_EQ(bus_->ParamByte(12, 0x07), 0x00);
}

TEST_F(SimBusTest, SensorAtAnotherRateStaysSilentAndAnswersTakeLineTime) {
    Serve(DemoBusConfig(), 115200);
    ExpectSilence("#02ID\r", 80ms);  // sensor 2 works at 9600
    client_->SetSpeed(9600);
    // Timed from before the send: 390 bits at 9600 bit/s take about 40.6 ms, above the 39 ms
    // checked.
    auto start = Clock::now();
    EXPECT_EQ(client_->Ask("#02ID\r", 39), "%02KT7 9.05   30.000 10.0000   0905002\r");
    EXPECT_GE(Millis(Clock::now() - start), 39);  // 39 bytes x 10 bits at 9600 bit/s
}

TEST_F(SimBusTest, StreamStartsAndStopsInBothEncodings) {
    struct Case {
        const char* model;
        int fixed;
        std::string record;
    } cases[] = {{"KT7 12.1  ", 1234, "!01234\r"}, {"KT7 2.10  ", 0x0D21, "!\x0D\x21\r"}};
    for (const Case& c : cases) {
        TSimSensorConfig s = Sensor(1, 921600, c.model);
        s.fixedResult = c.fixed;
        Serve(Bus({s}), 921600);
        client_->Send("#01ST\r");
        // Three records are read by count, so the stream's pace does not matter.
        EXPECT_EQ(Hex(client_->ReadUntil(3 * c.record.size(), 500ms)), Hex(c.record + c.record + c.record));
        // The stop request follows stray bytes, and the bus must still find it after them.
        client_->Send("takqxqzi#01SB\r");
        // Records already under way may arrive before the stop answer, so everything before it
        // must split into whole records, and nothing may follow it.
        std::string tail = client_->ReadUntilMarker("!01SB\r", 500ms);
        ASSERT_GE(tail.size(), 6u) << c.model;
        EXPECT_EQ(tail.substr(tail.size() - 6), "!01SB\r");
        std::string records = tail.substr(0, tail.size() - 6);
        for (size_t i = 0; i < records.size(); i += c.record.size())
            EXPECT_EQ(Hex(records.substr(i, c.record.size())), Hex(c.record)) << c.model;
        EXPECT_EQ(client_->ReadFor(30ms), "") << c.model;
        // The bus records the whole received frame, stray bytes included.
        EXPECT_EQ(bus_->ReceivedFrames().back(), "takqxqzi#01SB\r");
        // Client before bus, so the next case starts on a fresh device.
        client_.reset();
        bus_.reset();
    }
}

TEST_F(SimBusTest, StreamIsPacedByTheIntervalAndTheLine) {
    TSimSensorConfig fast = Sensor(1, 921600);
    TSimSensorConfig slow = Sensor(2, 9600);
    fast.fixedResult = slow.fixedResult = 100;
    TSimBusConfig bus = Bus({fast, slow});
    // A 5 ms interval allows at most 100 / 5 = 20 records in the 100 ms read, and the bounds leave
    // slack on both sides.
    bus.streamIntervalMs = 5;
    Serve(bus, 921600);
    client_->Send("#01ST\r");
    std::string got = client_->ReadFor(100ms);
    EXPECT_LE(got.size() / 7, 22u);  // one record every 5 ms at most
    EXPECT_GE(got.size() / 7, 5u);
    client_->Send("#01SB\r");
    client_->ReadUntilMarker("!01SB\r", 500ms);

    // The slow sensor answers only at 9600, where a record's line time rather than the 5 ms
    // interval sets the pace.
    client_->SetSpeed(9600);
    client_->Send("#02ST\r");
    got = client_->ReadFor(150ms);
    EXPECT_LE(got.size() / 7, 22u);  // a 7-byte record takes 7.3 ms at 9600 bit/s
    EXPECT_GE(got.size() / 7, 5u);
}

TEST_F(SimBusTest, FaultSwitches) {
    const std::string read = Modbus({1, 0x03, 0x00, 0x10, 0x00, 0x01});
    struct Case {
        const char* name;
        TSimFaults faults;
        std::string request;
        size_t size;
        long minMs;
        std::function<void(const std::string&)> check;
    };
    // Turns an expected answer into a check that compares it byte for byte.
    auto exact = [](std::string expected) {
        return [expected](const std::string& got) { EXPECT_EQ(Hex(got), Hex(expected)); };
    };
    // Each fault set switches on one fault, and the rest keep their defaults.
    TSimFaults late, byteByByte, wrong, crc, exception, silent;
    late.lateMs = 60;
    byteByByte.byteByByte = true;
    wrong.wrongAddress = 7;
    crc.corruptCrc = true;
    exception.modbusException = 4;
    silent.silent = true;
    const Case cases[] = {
        {"late", late, "#01R01\r", 9, 60, exact("!01R0101\r")},
        {"byte by byte", byteByByte, "#01R01\r", 9, 15, exact("!01R0101\r")},
        {"wrong address", wrong, "#01R01\r", 9, 0, exact("!07R0101\r")},
        {"wrong address, Modbus", wrong, read, 7, 0, exact(Modbus({7, 0x03, 0x02, 0x00, 0x01}))},
        {"corrupt CRC", crc, read, 7, 0,
         [](const std::string& got) {
             EXPECT_EQ(Hex(got.substr(0, 5)), Hex(Bytes({1, 0x03, 0x02, 0x00, 0x01})));
             EXPECT_FALSE(sim::CrcOk(got));
         }},
        {"Modbus exception", exception, read, 5, 0, exact(Modbus({1, 0x83, 0x04}))},
        {"silent", silent, "#01R01\r", 0, 0, exact("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Serve(Bus({Sensor(1, 921600)}), 921600);
        // SetFaults takes the sensor address and applies while the bus runs.
        bus_->SetFaults(1, c.faults);
        auto start = Clock::now();
        client_->Send(c.request);
        // A case that expects silence reads for a fixed 50 ms instead of waiting for a count.
        std::string got = c.size ? client_->ReadUntil(c.size, 1000ms) : client_->ReadFor(50ms);
        // minMs checks the delaying faults: the late answer must take at least 60 ms.
        EXPECT_GE(Millis(Clock::now() - start), c.minMs);
        c.check(got);
        // No extra bytes may follow the expected answer.
        EXPECT_EQ(client_->ReadFor(10ms), "");
        client_.reset();
        bus_.reset();
    }
}

TEST_F(SimBusTest, StreamAfterStopFault) {
    TSimSensorConfig s = Sensor(1, 921600);
    s.fixedResult = 42;
    s.faults.streamAfterStop = true;
    Serve(Bus({s}), 921600);
    client_->Send("#01ST\r");
    // Waits for the first record, so the stream is running before the stop is sent.
    client_->ReadUntil(7, 500ms);
    client_->Send("#01SB\r");
    client_->ReadUntilMarker("!01SB\r", 500ms);
    EXPECT_EQ(client_->ReadUntil(14, 500ms), "!00042\r!00042\r");  // still streaming
    // Clearing the faults makes the next stop end the stream.
    bus_->SetFaults(1, TSimFaults{});
    client_->Send("#01SB\r");
    client_->ReadUntilMarker("!01SB\r", 500ms);
    EXPECT_EQ(client_->ReadFor(30ms), "");
}

TEST_F(SimBusTest, StopClosesTheLine) {
    Serve(DemoBusConfig(), 115200);
    bus_->Stop();
    // Stopping the bus closes the far end of the line, which the client sees as a hangup.
    EXPECT_TRUE(client_->HungUp(500ms));
}

TEST_F(SimBusTest, IdleBusUsesNoProcessorTime) {
    Serve(DemoBusConfig(), 115200);
    timespec a{}, b{};
    // Processor time for the whole process over 300 idle milliseconds must stay below 30 ms, which
    // a bus polling in a busy loop would exceed.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
    std::this_thread::sleep_for(300ms);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
    double used = static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_nsec - a.tv_nsec) / 1e9;
    EXPECT_LT(used, 0.03);
}
