// The workbook export read back: the parts of the .xlsx are unzipped and the
// cells looked up in their XML (cell type, value, style, number format).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "latch/LatchWorkbook.h"

namespace fs = std::filesystem;

namespace {

// One part of a zip archive, by `unzip -p`.
std::string ZipPart(const std::string& archive, const std::string& part) {
    const std::string cmd = "unzip -p '" + archive + "' '" + part + "' 2>/dev/null";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

struct TCell {
    bool found = false;
    bool sharedString = false;
    int style = 0;
    std::string value;  // <v> content
};

TCell CellOf(const std::string& sheet, const std::string& ref) {
    TCell c;
    std::smatch m;
    const std::regex cell("<c r=\"" + ref + "\"([^>]*)>(.*?)</c>");
    if (!std::regex_search(sheet, m, cell)) return c;
    c.found = true;
    const std::string attrs = m[1], body = m[2];
    c.sharedString = attrs.find("t=\"s\"") != std::string::npos;
    std::smatch s;
    if (std::regex_search(attrs, s, std::regex("s=\"([0-9]+)\""))) c.style = std::stoi(s[1]);
    if (std::regex_search(body, s, std::regex("<v>([^<]*)</v>"))) c.value = s[1];
    return c;
}

std::vector<std::string> SharedStrings(const std::string& xml) {
    std::vector<std::string> out;
    const std::regex si("<si><t[^>]*>([^<]*)</t></si>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), si); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

// The <xf> entries of cellXfs, in order (the style index of a cell).
std::vector<std::string> CellFormats(const std::string& styles) {
    std::vector<std::string> out;
    const size_t from = styles.find("<cellXfs");
    const size_t to = styles.find("</cellXfs>");
    if (from == std::string::npos || to == std::string::npos) return out;
    const std::string part = styles.substr(from, to - from);
    const std::regex xf("<xf [^>]*?(/>|>.*?</xf>)");
    for (auto it = std::sregex_iterator(part.begin(), part.end(), xf); it != std::sregex_iterator(); ++it)
        out.push_back(it->str());
    return out;
}

class LatchWorkbook : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("latch_wb_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(LatchWorkbook, CellsCarryTheirTypesAndTheTimeFormat) {
    TLatchTable table;
    auto add = [&](TResultsRowKind kind, int address, uint16_t count, double mm, char sep = '.') {
        TLatchEvent e;
        e.kind = kind;
        e.address = address;
        e.timeText = "14:03:07";
        e.count = count;
        e.mm = mm;
        e.range = 50;
        table.Append(e, sep);
    };
    add(TResultsRowKind::Latched, 16, 0, 0);                   // row 2
    add(TResultsRowKind::ReadFromLatch, 10, 0xFFFE, 0);        // row 3
    add(TResultsRowKind::LastResult, 10, 12345, 12.345, ',');  // row 4, written with ","
    add(TResultsRowKind::EverythingLatched, 0, 0, 0);          // row 5

    const std::string path = (dir / "Report.xlsx").string();
    std::string error;
    ASSERT_TRUE(WriteLatchWorkbook(path, table.ShownRows(), '.', &error)) << error;

    const std::string sheet = ZipPart(path, "xl/worksheets/sheet1.xml");
    const std::vector<std::string> strings = SharedStrings(ZipPart(path, "xl/sharedStrings.xml"));
    const std::vector<std::string> xfs = CellFormats(ZipPart(path, "xl/styles.xml"));
    const std::string styles = ZipPart(path, "xl/styles.xml");
    ASSERT_FALSE(sheet.empty());
    auto text = [&](const std::string& ref) {
        const TCell c = CellOf(sheet, ref);
        EXPECT_TRUE(c.sharedString) << ref << " is not text";
        const size_t i = c.value.empty() ? strings.size() : std::stoul(c.value);
        return i < strings.size() ? strings[i] : std::string("<missing>");
    };
    auto number = [&](const std::string& ref) {
        const TCell c = CellOf(sheet, ref);
        EXPECT_TRUE(c.found && !c.sharedString) << ref << " is not a number";
        return c.value.empty() ? -1.0 : std::stod(c.value);
    };

    // Titles as shown, bold and italic.
    EXPECT_EQ(text("A1"), "   Count");
    EXPECT_EQ(text("F1"), "     The usual result");
    const TCell a1 = CellOf(sheet, "A1");
    ASSERT_LT(size_t(a1.style), xfs.size());
    const std::string fonts = styles.substr(styles.find("<fonts"));
    // The title cells' font: the font index of their format, looked up.
    std::smatch fontId;
    ASSERT_TRUE(std::regex_search(xfs[size_t(a1.style)], fontId, std::regex("fontId=\"([0-9]+)\"")));
    const std::regex font("<font>(.*?)</font>");
    std::vector<std::string> fontList;
    for (auto it = std::sregex_iterator(fonts.begin(), fonts.end(), font); it != std::sregex_iterator(); ++it)
        fontList.push_back((*it)[1]);
    ASSERT_LT(size_t(std::stoi(fontId[1])), fontList.size());
    const std::string titleFont = fontList[size_t(std::stoi(fontId[1]))];
    EXPECT_NE(titleFont.find("<b/>"), std::string::npos);
    EXPECT_NE(titleFont.find("<i/>"), std::string::npos);

    // A and B whole numbers; the blank address of the broadcast row is 0.
    EXPECT_EQ(number("A2"), 1);
    EXPECT_EQ(number("B2"), 16);
    EXPECT_EQ(number("A5"), 4);
    EXPECT_EQ(number("B5"), 0);
    // C a time of day with the format "h.mm.ss".
    EXPECT_NEAR(number("C2"), (14 * 3600 + 3 * 60 + 7) / 86400.0, 1e-12);
    const TCell c2 = CellOf(sheet, "C2");
    ASSERT_LT(size_t(c2.style), xfs.size());
    std::smatch fmtId;
    ASSERT_TRUE(std::regex_search(xfs[size_t(c2.style)], fmtId, std::regex("numFmtId=\"([0-9]+)\"")));
    EXPECT_NE(styles.find("<numFmt numFmtId=\"" + std::string(fmtId[1]) + "\" formatCode=\"h.mm.ss\"/>"),
              std::string::npos);
    // D text.
    EXPECT_EQ(text("D2"), "               Latched");
    EXPECT_EQ(text("D5"), "      Everything is latched");
    // E and F numbers where the text converts (either separator), text otherwise.
    EXPECT_EQ(text("E3"), "            No data");
    EXPECT_NEAR(number("F4"), 12.345, 1e-9);
    EXPECT_FALSE(CellOf(sheet, "E2").found);  // an empty cell stays empty
}

// The workbook cannot take the place of what is there (a folder, even for
// root): the write fails, what was there stays, and no temporary file is left.
TEST_F(LatchWorkbook, AFailedWriteLeavesWhatWasThere) {
    const fs::path path = dir / "Report.xlsx";
    fs::create_directories(path);
    { std::ofstream(path / "old") << "old"; }
    std::string error;
    EXPECT_FALSE(WriteLatchWorkbook(path.string(), TLatchTable().ShownRows(), '.', &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::exists(path / "old"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

struct TimeCase {
    const char* text;
    bool ok;
    int seconds;
};

TEST(LatchWorkbookTime, TimeOfDayTexts) {
    const TimeCase cases[] = {
        {"14:03:07", true, 14 * 3600 + 3 * 60 + 7},
        {"   9:05:00", true, 9 * 3600 + 5 * 60},
        {"2:03:07 PM", true, 14 * 3600 + 3 * 60 + 7},
        {"12:00:00 AM", true, 0},
        {"14.03.07", true, 14 * 3600 + 3 * 60 + 7},
        {"", false, 0},
        {"    ", false, 0},
        {"25:00:00", false, 0},
        {"14:03:07 XY", false, 0},
        {"abc", false, 0},
    };
    for (const TimeCase& c : cases) {
        double day = -1;
        EXPECT_EQ(ParseTimeOfDay(c.text, day), c.ok) << c.text;
        if (c.ok) {
            EXPECT_NEAR(day, c.seconds / 86400.0, 1e-12) << c.text;
        }
    }
}

}  // namespace
