/*
 * Tests the INI handling at two levels: TIniText parses, queries and edits INI text in memory and
 * must give back text it has not edited byte for byte, while TIniFile reads and writes a file on
 * disk through typed getters that fall back to a caller's default. Each file test gets its own
 * mkdtemp directory from TempDir, which removes it on destruction, and WriteText and ReadText seed
 * the files and read them back. The failed-save test expects SaveFileAtomically to leave the old
 * file in place and no temporary file beside it.
 */
#include "shell/IniFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the trailing XXXXXX in place, so a writable copy of the template is
        // passed through data().
        std::string tmpl = (fs::temp_directory_path() / "quorvis-ini-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing inside the destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    // Lists file names only, so a test can check that nothing was left beside the settings file.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
        return names;
    }

private:
    fs::path path_;
};

void WriteText(const std::string& path, const std::string& text) {
    // Binary mode writes CR and LF bytes exactly as given, so tests control the line endings.
    std::ofstream(path, std::ios::binary) << text;
}

// A file that is missing or cannot be read comes back as "<missing>", which differs from every
// content these tests expect.
std::string ReadText(const std::string& path) { return ReadWholeFile(path).value_or("<missing>"); }

}  // namespace

TEST(IniText, FormatGivesBackTheTextUnchanged) {
    // The texts cover an empty file, comments, spaces around "=", lines without "=", CRLF, mixed
    // endings including a lone CR, a missing final newline and tab-separated lines.
    const char* texts[] = {
        "",
        "[MainForm]\nWidth=900\n",
        "; comment\n\n[A]\nk = v with = sign \n# other\n[B]\nline without equals\n",
        "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n",
        "[A]\nno final newline",
        "[A]\r\nx=1\ny=2\r\n\n[B]\rz=3\r",
        "[ParametersList]\nLine A:\n01\t5\n05\t115200 baud\n",
    };
    for (const char* t : texts) {
        EXPECT_EQ(TIniText(t).Format(), t) << t;
    }
}

TEST(IniText, SectionsAndKeysMatchWithoutCase) {
    // Surrounding spaces are trimmed, so "Delay_Of_Find = 55 " reads back as "55".
    TIniText ini("[MainForm]\nDelay_Of_Find = 55 \n[Other]\nx=1\n");
    EXPECT_EQ(ini.Get("mainform", "delay_of_find").value_or("?"), "55");
    EXPECT_EQ(ini.Get("MAINFORM", "DELAY_OF_FIND").value_or("?"), "55");
    EXPECT_FALSE(ini.Get("MainForm", "x").has_value());  // key of another section
    EXPECT_FALSE(ini.Get("Missing", "x").has_value());

    // Setting an existing key rewrites its line with the spelling given and no spaces around "=",
    // while the section header keeps its own case.
    ini.Set("MAINFORM", "delay_of_find", "60");
    EXPECT_EQ(ini.Format(), "[MainForm]\ndelay_of_find=60\n[Other]\nx=1\n");
}

TEST(IniText, SetAddsKeysAndSectionsWithoutDisturbingOtherLines) {
    TIniText ini("; kept\n[A]\nk=1\n\n[ParametersList]\nLine A:\n01\t5\n");
    ini.Set("A", "new", "2");          // at the end of A, before the blank separator
    ini.Set("EthernetForm", "Width", "700");  // a new section at the end
    EXPECT_EQ(ini.Format(),
              "; kept\n[A]\nk=1\nnew=2\n\n[ParametersList]\nLine A:\n01\t5\n"
              "\n[EthernetForm]\nWidth=700\n");
    // Section names keep file order and their original case; SectionKeys finds the section without
    // regard to case.
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"A", "ParametersList", "EthernetForm"}));
    EXPECT_EQ(ini.SectionKeys("a"), (std::vector<std::string>{"k", "new"}));
}

TEST(IniText, ValuesCannotInjectLines) {
    TIniText ini("[A]\n");
    // Line breaks inside a value each become a single space, and Set still reports success.
    EXPECT_TRUE(ini.Set("A", "k", "one\n[B]\nx=2"));
    EXPECT_EQ(ini.Format(), "[A]\nk=one [B] x=2\n");
    EXPECT_FALSE(ini.HasSection("B"));
}

TEST(IniText, SetRefusesNamesThatChangeTheStructure) {
    // Each of these, written as asked, would read back as another section,
    // another key, a comment or several lines.
    const std::string original = "[A]\nk=1\n";
    // Refused: an empty section or key, "=" or brackets that would end a name or start a header, a
    // leading "#" or ";" (even after a space), and any CR or LF.
    const std::pair<const char*, const char*> refused[] = {
        {"A", ""},        {"", "k"},        {"A", "k=x"},     {"A]", "k"},       {"A", "[B]"},
        {"A", "[B"},      {"A", "x]"},      {"[B]", "k"},     {"B[", "k"},       {"A=B", "k"},
        {"A", "#k"},      {"A", " ;k"},     {"#A", "k"},      {";A", "k"},       {"A", "k\nx"},
        {"A", "k\r"},     {"A\nB", "k"},    {"A\r", "k"},
    };
    for (const auto& [section, key] : refused) {
        TIniText ini(original);
        // A refused Set must return false and leave the text unchanged byte for byte.
        EXPECT_FALSE(ini.Set(section, key, "1")) << section << " / " << key;
        EXPECT_EQ(ini.Format(), original) << section << " / " << key;
    }
    // Comment marks and brackets inside a value, and "#" or ";" after the
    // first character of a name, are plain text.
    TIniText ini(original);
    EXPECT_TRUE(ini.Set("A", "k#1;x", "[v]=#;"));
    EXPECT_TRUE(ini.Set("B#;", "k", "1"));
    EXPECT_EQ(ini.Get("a", "K#1;X").value_or("?"), "[v]=#;");
    EXPECT_EQ(ini.Get("b#;", "k").value_or("?"), "1");
}

TEST(IniText, EveryLineKeepsItsOwnEnd) {
    // Lines ended by LF in a CRLF file (and the other way round) stay as
    // they are; lines added take the end of the file's first line.
    struct Case { const char* before; const char* section; const char* key; const char* after; };
    // In case 2 the key is added to a section whose lines end in LF, yet it takes CRLF from the
    // first line; in case 4 a new section after a CRLF line takes LF, again from the first line;
    // in case 5 the unterminated last line first gets CRLF.
    const Case cases[] = {
        {"[A]\r\nx=1\ny=2\r\n[B]\nz=3\n", "A", "y", "[A]\r\nx=1\ny=9\r\n[B]\nz=3\n"},
        {"[A]\r\nx=1\ny=2\r\n[B]\nz=3\n", "B", "w", "[A]\r\nx=1\ny=2\r\n[B]\nz=3\nw=9\r\n"},
        {"[A]\nx=1\r\n", "A", "x", "[A]\nx=9\r\n"},
        {"[A]\nx=1\r\n", "C", "k", "[A]\nx=1\r\n\n[C]\nk=9\n"},
        {"[A]\r\nx=1", "A", "y", "[A]\r\nx=1\r\ny=9\r\n"},
        {"[A]\r\nx=1", "A", "x", "[A]\r\nx=9"},
        {"[A]\nx=1\r", "A", "y", "[A]\nx=1\r\ny=9\n"},
        {"\r", "A", "y", "\r\n[A]\ny=9\n"},
    };
    for (const Case& c : cases) {
        TIniText ini(c.before);
        EXPECT_EQ(ini.Format(), c.before);
        EXPECT_TRUE(ini.Set(c.section, c.key, "9"));
        EXPECT_EQ(ini.Format(), c.after) << c.before;
    }
}

TEST(IniText, IntegerValues) {
    struct Case { const char* text; std::optional<int> value; };
    const Case cases[] = {
        {"40", 40}, {" -5 ", -5}, {"+7", 7}, {"0", 0}, {"2147483647", 2147483647},
        {"", std::nullopt}, {"-", std::nullopt}, {"12abc", std::nullopt},
        {"1.5", std::nullopt}, {"99999999999", std::nullopt}, {"z", std::nullopt},
    };
    // Surrounding spaces and a leading sign are accepted; trailing text, decimals, a lone sign and
    // values beyond int range, such as 99999999999, give nullopt.
    for (const Case& c : cases) EXPECT_EQ(ParseIniInteger(c.text), c.value) << c.text;
}

TEST(IniFile, RoundTripThroughTheFile) {
    TempDir dir;
    TIniFile ini(dir.File("Settings.ini"));
    // Missing file: defaults.
    EXPECT_EQ(ini.ReadString("MainForm", "COM-port", "none"), "none");
    EXPECT_EQ(ini.ReadInteger("MainForm", "Width", -10), -10);

    EXPECT_TRUE(ini.WriteString("MainForm", "COM-port", "/dev/ttyUSB0"));
    EXPECT_TRUE(ini.WriteInteger("MainForm", "Width", 1024));
    // Booleans are stored as integers, with true written as 1.
    EXPECT_TRUE(ini.WriteBool("MainForm", "Maximized", true));
    // Writing to a file that does not exist creates it with one section and the keys in the order
    // they were written.
    EXPECT_EQ(ReadText(ini.Path()), "[MainForm]\nCOM-port=/dev/ttyUSB0\nWidth=1024\nMaximized=1\n");

    EXPECT_EQ(ini.ReadString("mainform", "com-port", ""), "/dev/ttyUSB0");
    EXPECT_EQ(ini.ReadInteger("MainForm", "WIDTH", -10), 1024);
    EXPECT_TRUE(ini.ReadBool("MainForm", "Maximized", false));
}

TEST(IniFile, DamagedNumbersGiveTheDefault) {
    TempDir dir;
    WriteText(dir.File("s.ini"), "[S]\nw=wide\nb=2\nn=yes\n");
    TIniFile ini(dir.File("s.ini"));
    EXPECT_EQ(ini.ReadInteger("S", "w", 350), 350);
    // ReadBool parses an integer: 2 is non-zero, so it is true; "yes" is not an integer, so the
    // default comes back whatever it is.
    EXPECT_TRUE(ini.ReadBool("S", "b", false));   // any non-zero integer
    EXPECT_TRUE(ini.ReadBool("S", "n", true));    // not an integer: default
    EXPECT_FALSE(ini.ReadBool("S", "n", false));
}

TEST(IniFile, WritingAKeyKeepsEveryOtherSection) {
    TempDir dir;
    const std::string before =
        "[EthernetForm]\nWidth=700\n\n[SDMForm]\nGridColumns=0;1;2\n\n"
        "[ParametersList]\nLine A:\n01\t5\n05\t115200 baud\n";
    WriteText(dir.File("Settings.ini"), before);
    TIniFile ini(dir.File("Settings.ini"));
    EXPECT_TRUE(ini.WriteString("MainForm", "delay_of_find", "55"));
    // The new section is added after a blank line, and the sections before it, including the
    // tab-separated list, are left as they were.
    EXPECT_EQ(ReadText(ini.Path()), before + "\n[MainForm]\ndelay_of_find=55\n");
}

TEST(IniFile, AFailedSaveLeavesTheOldFileIntact) {
    TempDir dir;
    const std::string path = dir.File("Settings.ini");
    const std::string before = "[MainForm]\nWidth=900\n[Other]\nkeep=me\n";
    WriteText(path, before);

    // Limit the size of files this process may write, so that writing the
    // new contents fails half way (as on a full disk).
    struct sigaction ignore {}, old {};
    // A write past RLIMIT_FSIZE raises SIGXFSZ, which would end the process; ignoring it makes the
    // write fail with an error instead.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tiny = saved;
    // A 16-byte limit is smaller than either new content, 200 x's or 100 y's.
    tiny.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);

    TIniFile ini(path);
    std::string error;
    bool written = ini.WriteString("MainForm", "COM-port", std::string(200, 'x'));
    // SaveFileAtomically is also called directly so that its error text can be checked.
    bool saved2 = SaveFileAtomically(path, std::string(100, 'y'), &error);

    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_FALSE(written);
    EXPECT_FALSE(saved2);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadText(path), before);
    // The directory must hold only the original file; a temporary left behind by either failed
    // save would show up here.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Settings.ini"});  // no temporary left
}

TEST(IniFile, ASaveIntoAMissingFolderFailsQuietly) {
    TempDir dir;
    TIniFile ini(dir.File("no-such-folder/Settings.ini"));
    // The folder does not exist, so the write fails; the read that follows still gives the
    // default, so the failed value is not kept in memory either.
    EXPECT_FALSE(ini.WriteString("MainForm", "Width", "800"));
    EXPECT_EQ(ini.ReadInteger("MainForm", "Width", -10), -10);
}
