// The option checks every quorvis-cli command shares: accepted values up to
// their limits, and a usage error naming the option for everything else.

#include <gtest/gtest.h>

#include <QString>

#include <functional>

#include "cli/CliOptions.h"

namespace {

using TParse = std::function<int(const QString&)>;

// The values 1, 1000 and 255 sit exactly on the limits, so a bound off by one fails here. "$28"
// must come back as 40, hexadecimal 28, and "modbus" must map to 1.
TEST(CliOptionsTest, NumbersAreTakenUpToTheirLimits) {
    struct Case {
        TParse parse;
        const char* text;
        int value;
    };
    const Case cases[] = {
        {ParseSearchDelayOption, "1", 1},
        {ParseSearchDelayOption, "1000", 1000},
        {ParseSearchDelayOption, "$28", 40},  // as the window's box reads it
        {ParseSearchUpperOption, "1", 1},
        {ParseSearchUpperOption, "255", 255},
        {ParseAddressOption, "255", 255},
        {ParseBaudOption, "921600", 921600},
        {ParseProtocolOption, "modbus", 1},
    };
    // Streaming c.text names the failing input, since several cases share one parser.
    for (const Case& c : cases) EXPECT_EQ(c.parse(c.text), c.value) << c.text;
}

// Only a substring of the message is checked. For "999999999" and for "1000" under --upper, only
// the start is required, not the quoted value.
TEST(CliOptionsTest, ValuesOutsideTheLimitsNameTheOptionAndTheLimits) {
    struct Case {
        TParse parse;
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {ParseSearchDelayOption, "0", "--delay must be from 1 to 1000 ms, not '0'"},
        {ParseSearchDelayOption, "-5", "--delay must be from 1 to 1000 ms, not '-5'"},
        {ParseSearchDelayOption, "1001", "--delay must be from 1 to 1000 ms, not '1001'"},
        {ParseSearchDelayOption, "999999999", "--delay must be from 1 to 1000 ms"},
        {ParseSearchDelayOption, "forty", "--delay must be a whole number, not 'forty'"},
        {ParseSearchUpperOption, "0", "--upper must be from 1 to 255, not '0'"},
        {ParseSearchUpperOption, "256", "--upper must be from 1 to 255, not '256'"},
        {ParseSearchUpperOption, "1000", "--upper must be from 1 to 255"},
        {ParseAddressOption, "0", "--address must be a number from 1 to 255, not '0'"},
        {ParseBaudOption, "14400",
         "--baud must be one of 9600 19200 38400 57600 115200 230400 460800 921600, not '14400'"},
        {ParseProtocolOption, "rtu", "--protocol must be ascii or modbus, not 'rtu'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            c.parse(c.text);
            // Reached only if parse returned instead of throwing. Any exception other than
            // TCliUsageError escapes and fails the test as well.
            ADD_FAILURE() << "accepted";
        } catch (const TCliUsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

// Accepted names must come back trimmed, so " COM7 " yields "COM7". Device paths are not held to
// the COM number rule.
TEST(CliOptionsTest, ComNamesOutsideComOneTo256AreRefused) {
    for (const char* good : {"COM1", "COM2", "COM256", " COM7 ", "/dev/ttyUSB0", "/dev/pts/5"})
        EXPECT_EQ(ParsePortOption(good), QString(good).trimmed());
    // The refused names cover zero, just above 256, a negative number, a non-digit and a missing
    // number.
    for (const char* bad : {"COM0", "COM257", "COM999", "COM-1", "COMx", "COM"}) {
        SCOPED_TRACE(bad);
        try {
            ParsePortOption(bad);
            ADD_FAILURE() << "accepted";
        } catch (const TCliUsageError& e) {
            EXPECT_NE(std::string(e.what()).find("--port must be a device path or COM1 to COM256"), std::string::npos)
                << e.what();
        }
    }
}

}  // namespace
