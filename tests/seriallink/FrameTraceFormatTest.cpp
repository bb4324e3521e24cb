// How the frame trace writes bytes: escaped text for the ASCII protocol,
// hexadecimal pairs for Modbus, and the head of each line.

#include <gtest/gtest.h>

#include <string>

#include "seriallink/FrameTrace.h"

TEST(FrameTraceFormat, EscapedTextShowsEveryByteUnambiguously) {
    const std::pair<std::string, std::string> cases[] = {
        {"#01R01\r", R"(#01R01\r)"},
        {"!01ON\r\n", R"(!01ON\r\n)"},
        {std::string("a\0b", 3), R"(a\x00b)"},
        {"\t\\\x7F\xFF", R"(\t\\\x7F\xFF)"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapedFrameText(c.first), c.second) << c.second;
}

TEST(FrameTraceFormat, HexAndLineHead) {
    EXPECT_EQ(HexFrameText(std::string("\x01\x03\x00\x10\x00\x01\x85\xCF", 8)), "01 03 00 10 00 01 85 CF");
    EXPECT_EQ(HexFrameText(""), "");
    EXPECT_EQ(FrameTraceLine(152, TFrameDirection::Sent, 9600, "#01ON\r", TFrameNotation::Text),
              "    152 ms -> 9600 #01ON\\r");
    EXPECT_EQ(FrameTraceLine(1234567, TFrameDirection::Received, 115200, std::string("\x01\xFF", 2),
                             TFrameNotation::Hex),
              "1234567 ms <- 115200 01 FF");
}
