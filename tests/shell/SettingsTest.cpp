/*
 * Checks three pieces of window and settings handling. RestoreGeometry turns a stored geometry and
 * a screen size into a form placement. TGeometryTracker follows move and resize events and keeps
 * the last normal geometry while the window is maximized. TSettings reads and writes Settings.ini
 * in the folder it is given. Each file test runs in a fresh temporary folder that TempFolder
 * deletes on destruction, so no test sees another test's file.
 */
#include "shell/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Shorthand for the marker of a value that is not stored, used in stored geometries and in the
// defaults read without a file.
constexpr int N = kNoGeometry;

// One table row: a stored geometry given as width, height, top, left and maximized flag, the
// screen size, and the expected placement given as top, left, height, width and state.
struct RestoreCase {
    const char* name;
    TStoredGeometry stored;
    int screenW, screenH;
    Tapp_size expected;
};

class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the trailing XXXXXX in place with a unique suffix and creates the
        // directory, so the template must be a writable buffer, which std::string::data()
        // provides.
        std::string tmpl = (fs::temp_directory_path() / "quorvis-settings-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string Path() const { return path_.string(); }

private:
    fs::path path_;
};

}  // namespace

TEST(RestoreGeometry, Cases) {
    using WS = TWindowState;
    // RestoreGeometry gets a default width of 800 and height of 610. Centring halves the free
    // space: on 1920x1080 the top is (1080-610)/2 = 235 and the left is (1920-800)/2 = 560, and on
    // 1279x599 the top is -11/2, which truncates to -5. A top past screen less 300 is pulled back
    // to screen less size, so 781 becomes 1080-700 = 380 and a left of 1700 becomes 1920-900 =
    // 1020.
    const RestoreCase cases[] = {
        {"nothing stored: default size centred", {N, N, N, N, false}, 1920, 1080,
         {235, 560, 610, 800, WS::wsNormal}},
        {"centring truncates toward zero", {N, N, N, N, false}, 1279, 599,
         {-5, 239, 610, 800, WS::wsNormal}},
        {"stored values kept", {900, 700, 100, 200, false}, 1920, 1080,
         {100, 200, 700, 900, WS::wsNormal}},
        {"top -5 goes to the edge", {900, 700, -5, 200, false}, 1920, 1080,
         {0, 200, 700, 900, WS::wsNormal}},
        {"top -2 is kept", {900, 700, -2, -3, false}, 1920, 1080,
         {-2, -3, 700, 900, WS::wsNormal}},
        {"missing top and left are centred", {900, 700, N, N, false}, 1920, 1080,
         {190, 510, 700, 900, WS::wsNormal}},
        {"too wide and too high for the screen", {5000, 3000, 0, 0, false}, 1920, 1080,
         {0, 0, 1080, 1920, WS::wsNormal}},
        {"top past screen less 300", {900, 700, 781, 200, false}, 1920, 1080,
         {380, 200, 700, 900, WS::wsNormal}},
        {"top exactly screen less 300 is kept", {900, 700, 780, 1620, false}, 1920, 1080,
         {780, 1620, 700, 900, WS::wsNormal}},
        {"left past screen less 300", {900, 700, 0, 1700, false}, 1920, 1080,
         {0, 1020, 700, 900, WS::wsNormal}},
        {"maximized", {900, 700, 10, 20, true}, 1920, 1080, {10, 20, 700, 900, WS::wsMaximized}},
        {"a size that is not positive takes the default", {N, 0, 10, 20, false}, 1920, 1080,
         {10, 20, 610, 800, WS::wsNormal}},
    };
    for (const RestoreCase& c : cases) {
        // The case name is streamed into the failure message so the failing row can be identified.
        EXPECT_EQ(RestoreGeometry(c.stored, c.screenW, c.screenH, 800, 610), c.expected) << c.name;
    }
}

TEST(GeometryTracker, KeepsTheNormalGeometryAcrossMaximize) {
    using WS = TWindowState;
    TGeometryTracker t({100, 50, 610, 800, WS::wsNormal});
    t.OnMove(WS::wsNormal, 1, 1, 1, 1);  // before tracking starts: ignored
    EXPECT_EQ(t.FormSize(), (Tapp_size{100, 50, 610, 800, WS::wsNormal}));

    // Only after Start do OnMove and OnResize update the kept geometry.
    t.Start();
    t.OnMove(WS::wsNormal, 120, 60, 610, 800);
    // While the window stays normal, OnResize returns nothing, because no geometry has to be put
    // back.
    EXPECT_FALSE(t.OnResize(WS::wsNormal, 120, 60, 650, 900).has_value());
    EXPECT_EQ(t.FormSize(), (Tapp_size{120, 60, 650, 900, WS::wsNormal}));

    // Maximized: moves and resizes do not touch the kept geometry.
    EXPECT_FALSE(t.OnResize(WS::wsMaximized, 0, 0, 1080, 1920).has_value());
    t.OnMove(WS::wsMaximized, 0, 0, 1080, 1920);
    EXPECT_EQ(t.FormSize(), (Tapp_size{120, 60, 650, 900, WS::wsMaximized}));

    // Back to normal: the window is put back to the kept geometry.
    auto back = t.OnResize(WS::wsNormal, 5, 5, 300, 300);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, (Tapp_size{120, 60, 650, 900, WS::wsNormal}));
}

TEST(Settings, DefaultsWithoutAFile) {
    TempFolder dir;
    TSettings s(dir.Path());
    EXPECT_EQ(s.Path(), dir.Path() + "/Settings.ini");
    TMainFormSettings m = s.ReadMainForm();
    EXPECT_EQ(m.Geometry.Width, N);
    EXPECT_EQ(m.Geometry.Top, N);
    EXPECT_FALSE(m.Geometry.Maximized);
    EXPECT_EQ(m.delay_of_find, "40");
    EXPECT_EQ(m.range_of_find, "3");
    EXPECT_EQ(m.interval_of_record, "100");
    EXPECT_EQ(m.out_of_results, N);
    EXPECT_EQ(m.Protocol_obmena, 0);
    EXPECT_EQ(m.ComPort, "");
    EXPECT_EQ(m.tBase, "z");
    EXPECT_FALSE(fs::exists(s.Path()));  // reading creates nothing
}

TEST(Settings, ReadsStoredValuesAndKeepsTextsAsTheyAre) {
    TempFolder dir;
    // The section name is lowercase and is still found, since width is read. An unparsable integer
    // falls back to its default instead of failing the read, and a Maximized value of 2 reads as
    // true.
    std::ofstream(dir.Path() + "/Settings.ini")
        << "[mainform]\nwidth=1000\nHEIGHT=bad\nMaximized=2\ndelay_of_find=abc\n"
           "range_of_find=255\nProtocol_obmena=1\nCOM-port=/dev/ttyUSB1\nmark1=1,5\n";
    TMainFormSettings m = TSettings(dir.Path()).ReadMainForm();
    EXPECT_EQ(m.Geometry.Width, 1000);
    EXPECT_EQ(m.Geometry.Height, N);  // damaged integer: default
    EXPECT_TRUE(m.Geometry.Maximized);
    EXPECT_EQ(m.delay_of_find, "abc");  // texts are shown as stored
    EXPECT_EQ(m.range_of_find, "255");
    EXPECT_EQ(m.Protocol_obmena, 1);
    EXPECT_EQ(m.ComPort, "/dev/ttyUSB1");
    EXPECT_EQ(m.mark1, "1,5");
}

TEST(Settings, WriteGeometryKeepsTheOtherKeys) {
    TempFolder dir;
    TSettings s(dir.Path());
    // The file is written before any WriteGeometry call, so the checks below show that the
    // unrelated keys in both sections survive the rewrites.
    std::ofstream(s.Path()) << "[MainForm]\ndelay_of_find=55\n\n[SDMForm]\nGrid_Width=300\n";
    ASSERT_TRUE(s.WriteGeometry("SDMForm", {10, 20, 300, 700, TWindowState::wsMaximized}, true));
    ASSERT_TRUE(s.WriteGeometry("MainForm", {1, 2, 610, 800, TWindowState::wsNormal}, false));
    TStoredGeometry sdm = s.ReadGeometry("SDMForm");
    EXPECT_EQ(sdm.Width, 700);
    EXPECT_EQ(sdm.Height, 300);
    EXPECT_EQ(sdm.Top, 10);
    EXPECT_EQ(sdm.Left, 20);
    EXPECT_TRUE(sdm.Maximized);
    // Reading through Ini() with a different default of 350 shows that the stored 300 is still in
    // the file.
    EXPECT_EQ(s.Ini().ReadInteger("SDMForm", "Grid_Width", 350), 300);
    TMainFormSettings m = s.ReadMainForm();
    EXPECT_EQ(m.delay_of_find, "55");
    EXPECT_EQ(m.Geometry.Width, 800);
    EXPECT_FALSE(m.Geometry.Maximized);
}
