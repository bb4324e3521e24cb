// The INI text of "Settings.ini" (TIniText): any file reads and writes back
// byte for byte; a change touches only its own key and reads back as set.
//
// Input: three texts (section, key, value) each ended by a NUL byte, then the
// file. Inputs without three NULs use the whole input as the file and a
// fixed change.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "shell/IniFile.h"

namespace {

std::string TrimBlanks(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string section = "MainForm", key = "delay_of_find", value = "40", file = input;
    {
        const size_t a = input.find('\0');
        const size_t b = a == std::string::npos ? a : input.find('\0', a + 1);
        const size_t c = b == std::string::npos ? b : input.find('\0', b + 1);
        if (c != std::string::npos) {
            section = input.substr(0, a);
            key = input.substr(a + 1, b - a - 1);
            value = input.substr(b + 1, c - b - 1);
            file = input.substr(c + 1);
        }
    }

    TIniText ini(file);
    FUZZ_CHECK(ini.Format() == file);

    // What every section and key reads before the change.
    struct Entry { std::string section, key, value; };
    std::vector<Entry> before;
    for (const std::string& s : ini.SectionNames()) {
        FUZZ_CHECK(ini.HasSection(s));
        for (const std::string& k : ini.SectionKeys(s)) {
            const auto v = ini.Get(s, k);
            FUZZ_CHECK(v.has_value());
            before.push_back({s, k, *v});
        }
    }

    TIniText changed = ini;
    if (!changed.Set(section, key, value)) {
        FUZZ_CHECK(changed.Format() == file);
        return 0;
    }
    // Set takes the names trimmed of blanks; the look-ups below use them so.
    const std::string sec = TrimBlanks(section), k = TrimBlanks(key);
    std::string expected = value;
    for (char& ch : expected)
        if (ch == '\r' || ch == '\n') ch = ' ';
    expected = TrimBlanks(expected);
    const std::string written = changed.Format();
    const TIniText reread(written);
    FUZZ_CHECK(reread.Format() == written);
    FUZZ_CHECK(reread.Get(sec, k) == expected);
    FUZZ_CHECK(changed.Get(sec, k) == expected);
    // Every other key reads as before.
    for (const Entry& e : before) {
        if (IniNamesEqual(sec, e.section) && IniNamesEqual(k, e.key)) continue;
        FUZZ_CHECK(reread.Get(e.section, e.key) == e.value);
    }
    TIniText removed = reread;
    FUZZ_CHECK(removed.Remove(sec, k));
    return 0;
}
