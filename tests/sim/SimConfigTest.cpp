/*
 * Tests the simulator's configuration: the built-in demo bus, how a model text gives a sensor's
 * level and short-results flag, and the text format read by ParseSimConfig and written by
 * FormatSimConfig. Parsing fills a TSimBusConfig. On failure it returns false with an error text
 * that starts with the line number. The last test takes the ini example under the configuration
 * heading of README.md and requires it to parse to the defaults of one sensor.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "sim/SimBus.h"
#include "sim/SimProtocol.h"

TEST(SimConfig, DemoBusMatchesItsModelTexts) {
    TSimBusConfig demo = DemoBusConfig();
    ASSERT_EQ(demo.sensors.size(), 4u);
    const int addresses[] = {1, 2, 3, 10};
    const int rates[] = {115200, 9600, 921600, 57600};
    // Each model is exactly ten characters, and each sensor's stored level and flag must agree
    // with what LevelFromModel derives from that text.
    for (size_t i = 0; i < 4; ++i) {
        const TSimSensorConfig& s = demo.sensors[i];
        EXPECT_EQ(s.address, addresses[i]);
        EXPECT_EQ(s.baud, rates[i]);
        EXPECT_EQ(s.model.size(), 10u);
        bool shortResults = false;
        EXPECT_EQ(s.level, sim::LevelFromModel(s.model, &shortResults)) << s.model;
        EXPECT_EQ(s.shortResults, shortResults) << s.model;
    }
    EXPECT_TRUE(demo.sensors[0].ethernet);
    EXPECT_TRUE(demo.sensors[2].emergency);
    EXPECT_EQ(demo.sensors[3].predRez, 1);
}

TEST(SimConfig, LevelFromModelText) {
    struct Case {
        const char* model;
        int level;
        bool shortResults;
    } cases[] = {
        {"KT7 12.3  ", 6, false}, {"KT7 12.0  ", 5, false}, {"KT7 12.x  ", 5, false},
        {"KT7 9.05  ", 4, false}, {"KT7 11.9  ", 4, false}, {"KT7 8.00  ", 3, false},
        {"KT7 7.1   ", 2, false}, {"KT7 2.10  ", 1, true},  {"KT7 6.2   ", 1, false},
        {"KT7 abc   ", 0, false}, {"KT7 x.1   ", 0, false}, {"KT2 v2.01 ", 3, false},
        {"KT2 v1.5  ", 1, false}, {"KT2 v3.00 ", 0, false}, {"KT2 2.01  ", 0, false},
        {"XYZ 9.0   ", 0, false},
    };
    // From the table: KT7 12.3 gives 6, while 12.0 and 12.x give 5; 9.05 and 11.9 give 4, 8.00
    // gives 3, 7.1 gives 2, 6.2 gives 1, and only 2.10 gives 1 with short results. KT2 needs the
    // leading v, and anything else gives 0.
    for (const Case& c : cases) {
        // The flag starts at the opposite of the expected value, so the test shows that
        // LevelFromModel writes it in every listed case instead of leaving it.
        bool shortResults = !c.shortResults;
        EXPECT_EQ(sim::LevelFromModel(c.model, &shortResults), c.level) << c.model;
        EXPECT_EQ(shortResults, c.shortResults) << c.model;
    }
}

TEST(SimConfig, FormatReadsBackToTheSameBus) {
    TSimBusConfig bus = DemoBusConfig();
    bus.streamIntervalMs = 7;
    bus.streamPattern = TSimStreamPattern::Sequence;
    bus.seed = 99;
    bus.sensors[1].faults.lateMs = 250;
    bus.sensors[1].faults.byteByByte = true;
    bus.sensors[2].faults.wrongAddress = 9;
    bus.sensors[2].faults.corruptCrc = true;
    bus.sensors[3].faults.modbusException = 4;
    bus.sensors[3].faults.streamAfterStop = true;
    bus.sensors[0].faults.silent = true;
    bus.sensors[0].fixedResult = 4321;
    bus.sensors[0].lower = 2.5;

    TSimBusConfig back;
    std::string error;
    ASSERT_TRUE(ParseSimConfig(FormatSimConfig(bus), back, error)) << error;
    // Comparing the formatted texts covers every field FormatSimConfig writes without listing
    // them. The checks after it look directly at the padding, a changed fault and a fractional
    // value.
    EXPECT_EQ(FormatSimConfig(back), FormatSimConfig(bus));
    EXPECT_EQ(back.sensors[0].model, "KT7 12.1  ");  // trailing blanks kept
    EXPECT_EQ(back.sensors[2].faults.wrongAddress, 9);
    EXPECT_EQ(back.sensors[0].lower, 2.5);
}

TEST(SimConfig, MissingValuesFollowTheModel) {
    TSimBusConfig bus;
    std::string error;
    ASSERT_TRUE(ParseSimConfig("# two sensors\n[sensor]\naddress = 7\nbaud = 230400\nmodel = KT7 2.10\n"
                               "\n[sensor]\naddress=8\nmodel = \"KT7 12.1\"\n",
                               bus, error))
        << error;
    ASSERT_EQ(bus.sensors.size(), 2u);
    // A model is padded with blanks to ten characters whether quoted or not. Unset values follow
    // the model: the 12.1 sensor gets ethernet and level 6, while 2.10 gets level 1, short results
    // and no ethernet. A missing baud gives 115200, and the stream interval defaults to 2 ms.
    EXPECT_EQ(bus.sensors[0].model, "KT7 2.10  ");
    EXPECT_EQ(bus.sensors[0].level, 1);
    EXPECT_TRUE(bus.sensors[0].shortResults);
    EXPECT_FALSE(bus.sensors[0].ethernet);
    EXPECT_EQ(bus.sensors[1].baud, 115200);
    EXPECT_EQ(bus.sensors[1].level, 6);
    EXPECT_TRUE(bus.sensors[1].ethernet);
    EXPECT_EQ(bus.streamIntervalMs, 2);
}

TEST(SimConfig, ErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"address = 1\n", "line 1: \"address\" outside [bus], [udp] or [sensor]"},
        {"[sensor]\naddress = 0\n", "line 2: address must be 1 to 255"},
        {"[sensor]\nbaud = 1200\n", "line 2: baud must be one of"},
        {"[sensor]\nmodel = \"KT7 12.1 long\"\n", "line 2: model must be at most 10 characters"},
        {"[sensor]\nsilent = maybe\n", "line 2: silent must be yes or no"},
        {"[sensor]\ncolour = red\n", "line 2: unknown key \"colour\" in [sensor]"},
        {"[bus]\n\nstreamIntervalMs = -1\n", "line 3: streamIntervalMs must be 0 to 10000"},
        {"[bus]\nstreamPattern = random\n", "line 2: streamPattern must be measured or sequence"},
        {"[sensors]\n", "line 1: unknown section [sensors]"},
        {"[sensor]\naddress 5\n", "line 2: expected key = value"},
        {"[sensor]\nmodel = \"KT7 # 1\n", "line 2: a double quote is not closed"},
        {"[sensor]\nmodel = \"KT7\" x\n", "line 2: model: text after the closing double quote"},
        {"[sensor]\nmodel = KT\"7\"\n", "line 2: model cannot contain a double quote"},
        {"[sensor]\naddress = 5#1\n", "line 2: address must be 1 to 255"},
    };
    for (const Case& c : cases) {
        TSimBusConfig bus;
        std::string error;
        EXPECT_FALSE(ParseSimConfig(c.text, bus, error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error;
    }
}

TEST(SimConfig, CommentsAfterAValue) {
    // "#" or ";" after a blank starts a comment, also after a section name;
    // double quotes keep them as text.
    const char* text =
        "[bus]   # the line\n"
        "seed = 7\t; noise\n"
        "[sensor] ; one of them\n"
        "address = 5    # 1..255\n"
        "model = \"K#7 ;1\"  # quoted\n"
        "lower = 2.5;not a comment here? no: a blank is needed\n";
    TSimBusConfig bus;
    std::string error;
    EXPECT_FALSE(ParseSimConfig(text, bus, error));
    EXPECT_EQ(error.rfind("line 6: lower must be", 0), 0u) << error;

    // The constructor taking a pointer and a count keeps only the text before lower, which drops
    // the failing line.
    ASSERT_TRUE(ParseSimConfig(std::string(text, std::string(text).rfind("lower")), bus, error)) << error;
    EXPECT_EQ(bus.seed, 7u);
    ASSERT_EQ(bus.sensors.size(), 1u);
    EXPECT_EQ(bus.sensors[0].address, 5);
    // Quoted text keeps # and ; and is padded to ten characters.
    EXPECT_EQ(bus.sensors[0].model, "K#7 ;1    ");
}

TEST(SimConfig, TheReadmeExampleIsAcceptedAsPrinted) {
    std::ifstream readme(QUORVIS_SOURCE_DIR "/README.md");
    ASSERT_TRUE(readme) << "README.md not found";
    std::stringstream all;
    all << readme.rdbuf();
    const std::string md = all.str();
    const size_t heading = md.find("### Configuration file");
    ASSERT_NE(heading, std::string::npos);
    const size_t open = md.find("```ini\n", heading);
    ASSERT_NE(open, std::string::npos);
    // Skips the seven characters of the opening fence and its newline.
    const size_t from = open + 7;
    const size_t close = md.find("```", from);
    ASSERT_NE(close, std::string::npos);
    const std::string example = md.substr(from, close - from);

    TSimBusConfig bus;
    std::string error;
    // The error and the example are printed, so a failure shows the text README.md holds.
    ASSERT_TRUE(ParseSimConfig(example, bus, error)) << error << "\n" << example;
    // The example shows the defaults of a sensor at address 1.
    ASSERT_EQ(bus.sensors.size(), 1u);
    const TSimSensorConfig& s = bus.sensors[0];
    EXPECT_EQ(bus.streamIntervalMs, 2);
    EXPECT_EQ(s.address, 1);
    EXPECT_EQ(s.baud, 115200);
    EXPECT_EQ(s.model, "KT7 12.1  ");
    EXPECT_EQ(s.level, 6);
    EXPECT_EQ(s.serial, 1207001);
    EXPECT_TRUE(s.ethernet);
    EXPECT_EQ(s.fixedResult, -1);
    EXPECT_EQ(s.faults.wrongAddress, -1);
    EXPECT_FALSE(s.faults.silent);
}
