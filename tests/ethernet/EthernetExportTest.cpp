/*
 * Covers the export helpers without a window: the decimals a number gets for a range, the refusal
 * texts for the interval field, and a real file fed through TEthernetExportFile. The file gets
 * controlled times, so its batched writing can be observed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "ethernet/EthernetExport.h"

namespace {

// Invalid whenever v is NaN, with kNoDataCode as its code, so the writer treats it as a gap.
TEthernetValue Value(double v) {
    TEthernetValue r;
    r.Valid = !std::isnan(v);
    r.Code = r.Valid ? 1 : kNoDataCode;
    r.Value = v;
    return r;
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

TEST(EthernetExport, DecimalsFollowTheRange) {
    // Decimals fall as the range grows: up to 10 gives four, 11 to 100 three, 101 to 500 two, 501
    // to 1000 one, and above 1000 none, so 1.5 rounds to 2.
    struct Case { double range; const char* text; } cases[] = {
        {1500, "2"}, {1000, "1.5"}, {600, "1.5"}, {500, "1.50"}, {101, "1.50"},
        {100, "1.500"}, {11, "1.500"}, {10, "1.5000"},
    };
    for (const Case& c : cases) EXPECT_EQ(EthernetExportNumber(1.5, c.range, '.'), c.text) << c.range;
    EXPECT_EQ(EthernetExportNumber(1.5, 600, ','), "1,5");
}

TEST(EthernetExport, IntervalChecks) {
    EXPECT_NE(ExportIntervalRefusal("").find("Set the file recording interval"), std::string::npos);
    EXPECT_NE(ExportIntervalRefusal("0").find("Set the correct interval"), std::string::npos);
    EXPECT_NE(ExportIntervalRefusal("x").find("Set the correct interval"), std::string::npos);
    EXPECT_EQ(ExportIntervalRefusal("100"), "");
}

TEST(EthernetExport, EveryNthReadingGapsIncludedWrittenInBatchesAndAtClose) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("eth-export-" + std::to_string(::getpid()) + ".txt")).string();
    TEthernetExportFile f;
    ASSERT_TRUE(f.Open(path, 1000));
    const double values[] = {1.5, NAN, 2.25, NAN, 3, 4};
    // Each call passes range 50, which means three decimals, and a time in milliseconds. Gaps are
    // written as NaN, and every record ends with a carriage return.
    for (double v : values) f.Count(Value(v), 50, 1, 1000);
    EXPECT_EQ(ReadFile(path), "");  // within 500 ms: waiting
    f.Count(Value(5), 50, 2, 1000);  // interval changed to 2: counter carries on
    f.Count(Value(6), 50, 2, 1600);  // more than 500 ms later: written
    EXPECT_EQ(ReadFile(path), "1.500\rNaN\r2.250\rNaN\r3.000\r4.000\r6.000\r");
    EXPECT_FALSE(f.Count(Value(7), 50, 0, 1700));  // suspended
    f.Count(Value(8), 50, 1, 1700);
    EXPECT_TRUE(f.FlushAndClose());
    EXPECT_EQ(ReadFile(path), "1.500\rNaN\r2.250\rNaN\r3.000\r4.000\r6.000\r8.000\r");
    std::remove(path.c_str());
}
