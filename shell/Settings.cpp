/*
 * Loads, reads and writes the program's settings, and turns stored window geometry into an opening
 * position. Reads load the whole ini file once into a TIniText. Each value is filled only when its
 * key is present and parses, so anything missing keeps the struct's default. WriteGeometry changes
 * five keys in that loaded text and saves the file once. RestoreGeometry runs when a window is
 * created, TGeometryTracker follows the window after Start, and the geometry it keeps is what
 * WriteGeometry stores at close.
 */
#include "shell/Settings.h"

namespace {

// One axis of the restore rule: a position below -3 is centred when nothing
// was stored (-10) and put at the edge otherwise; a position that would leave
// less than 300 pixels on the screen makes the window end at the screen edge.
int RestoreOffset(int pos, int extent, int screen) {
    // On a 1920-pixel screen with an extent of 600, pos -10 gives (1920-600)/2 = 660 and pos -50
    // gives 0. Positions from -3 to -1 pass through unchanged.
    if (pos < -3) return pos == kNoGeometry ? (screen - extent) / 2 : 0;
    // On a 1080-pixel screen with an extent of 600, pos 900 is past 780, so the result is 480 and
    // the window's far edge sits at 1080.
    if (pos > screen - 300) return screen - extent;
    return pos;
}

std::optional<std::string> GetText(const TIniText& ini, const char* key) {
    // Reads only the MainForm section; Get hands the value back already trimmed.
    return ini.Get(MainFormKeys::Section, key);
}

int GetInt(const TIniText& ini, const std::string& section, const char* key, int def) {
    auto v = ini.Get(section, key);
    // A missing key gives def, and so does text that ParseIniInteger rejects, such as "abc" or a
    // number past int's range.
    if (!v) return def;
    auto n = ParseIniInteger(*v);
    return n ? *n : def;
}

bool GetBool(const TIniText& ini, const std::string& section, const char* key, bool def) {
    auto v = ini.Get(section, key);
    if (!v) return def;
    auto n = ParseIniInteger(*v);
    // Any non-zero integer counts as true, so "2" or "-1" give true, while "yes" gives def.
    return n ? *n != 0 : def;
}

TStoredGeometry GeometryOf(const TIniText& ini, const std::string& section) {
    // A missing key keeps kNoGeometry, so a section with none of the four keys falls into
    // RestoreGeometry's nothing-stored case.
    TStoredGeometry g;
    g.Width = GetInt(ini, section, MainFormKeys::Width, kNoGeometry);
    g.Height = GetInt(ini, section, MainFormKeys::Height, kNoGeometry);
    g.Top = GetInt(ini, section, MainFormKeys::Top, kNoGeometry);
    g.Left = GetInt(ini, section, MainFormKeys::Left, kNoGeometry);
    g.Maximized = GetBool(ini, section, MainFormKeys::Maximized, false);
    return g;
}

}  // namespace

Tapp_size RestoreGeometry(const TStoredGeometry& stored, int screenWidth, int screenHeight,
                          int defaultWidth, int defaultHeight) {
    Tapp_size s;
    // Only all four at kNoGeometry count as nothing stored; defaults of 800x610 on a 1920x1080
    // screen give Top 235 and Left 560. A file with even one key stored takes the other branch.
    if (stored.Width == kNoGeometry && stored.Height == kNoGeometry &&
        stored.Top == kNoGeometry && stored.Left == kNoGeometry) {
        s.Width = defaultWidth;
        s.Height = defaultHeight;
        s.Top = (screenHeight - s.Height) / 2;
        s.Left = (screenWidth - s.Width) / 2;
    } else {
        // A size that is missing or not positive would give a window of no
        // size at all; such a size takes the default instead.
        s.Width = stored.Width > 0 ? stored.Width : defaultWidth;
        s.Height = stored.Height > 0 ? stored.Height : defaultHeight;
        // The size is cut before the offsets are worked out, because RestoreOffset uses it; a
        // stored Width of 2500 on a 1920 screen becomes 1920.
        if (s.Width > screenWidth) s.Width = screenWidth;
        if (s.Height > screenHeight) s.Height = screenHeight;
        s.Top = RestoreOffset(stored.Top, s.Height, screenHeight);
        s.Left = RestoreOffset(stored.Left, s.Width, screenWidth);
    }
    // The window state depends only on Maximized, in both branches.
    s.WS = stored.Maximized ? TWindowState::wsMaximized : TWindowState::wsNormal;
    return s;
}

void TGeometryTracker::OnMove(TWindowState current, int top, int left, int height, int width) {
    // Until Start, moves are ignored, so the geometry set while the window is being built is kept.
    if (!active_) return;
    // While maximized, the reported position is not the normal one, so only a move between normal
    // states is kept.
    if (current != TWindowState::wsNormal || size_.WS != TWindowState::wsNormal) return;
    size_.Top = top;
    size_.Left = left;
    size_.Height = height;
    size_.Width = width;
}

std::optional<Tapp_size> TGeometryTracker::OnResize(TWindowState current, int top, int left,
                                                    int height, int width) {
    if (!active_) return std::nullopt;
    // Coming back from maximized returns the geometry kept before maximizing, marked normal, for
    // the caller to put back; the values passed in this call are not kept.
    if (size_.WS == TWindowState::wsMaximized && current == TWindowState::wsNormal) {
        size_.WS = TWindowState::wsNormal;
        return size_;
    }
    // Other resizes take the new state, but geometry is kept only for a normal state, so
    // maximizing leaves the last normal geometry in place.
    size_.WS = current;
    if (current == TWindowState::wsNormal) {
        size_.Top = top;
        size_.Left = left;
        size_.Height = height;
        size_.Width = width;
    }
    return std::nullopt;
}

// An empty folder gives the bare file name, and a trailing slash is not doubled: "/opt/app" and
// "/opt/app/" both give "/opt/app/Settings.ini".
TSettings::TSettings(const std::string& folder)
    : ini_(folder.empty() ? std::string(kSettingsFileName)
                          : (folder.back() == '/' ? folder : folder + "/") + kSettingsFileName) {}

TMainFormSettings TSettings::ReadMainForm() const {
    namespace K = MainFormKeys;
    TMainFormSettings s;
    auto loaded = ini_.Load();
    // A file that exists but cannot be read gives every default; a missing file gives an empty
    // text, which leads to the same result.
    if (!loaded) return s;
    const TIniText& ini = *loaded;
    s.Geometry = GeometryOf(ini, K::Section);
    // A text key replaces its default whenever the key exists, even when its value is empty.
    if (auto v = GetText(ini, K::Mark1)) s.mark1 = *v;
    if (auto v = GetText(ini, K::Mark2)) s.mark2 = *v;
    // Each numeric field passes its own default, so a bad stored value keeps it.
    s.MetkiChecked = GetBool(ini, K::Section, K::MetkiChecked, s.MetkiChecked);
    if (auto v = GetText(ini, K::ComPort)) s.ComPort = *v;
    if (auto v = GetText(ini, K::DelayOfFind)) s.delay_of_find = *v;
    if (auto v = GetText(ini, K::RangeOfFind)) s.range_of_find = *v;
    if (auto v = GetText(ini, K::IntervalOfRecord)) s.interval_of_record = *v;
    s.out_of_results = GetInt(ini, K::Section, K::OutOfResults, s.out_of_results);
    s.Protocol_obmena = GetInt(ini, K::Section, K::ProtocolObmena, s.Protocol_obmena);
    s.ExportPotoka = GetInt(ini, K::Section, K::ExportPotoka, s.ExportPotoka);
    s.CalcBaseSelect = GetInt(ini, K::Section, K::CalcBaseSelect, s.CalcBaseSelect);
    if (auto v = GetText(ini, K::TBase)) s.tBase = *v;
    return s;
}

TStoredGeometry TSettings::ReadGeometry(const std::string& section) const {
    auto loaded = ini_.Load();
    // An unreadable file gives a geometry with every key at kNoGeometry.
    return loaded ? GeometryOf(*loaded, section) : TStoredGeometry{};
}

bool TSettings::WriteGeometry(const std::string& section, const Tapp_size& kept, bool maximized) {
    namespace K = MainFormKeys;
    auto loaded = ini_.Load();
    // A file that exists but cannot be read is not overwritten: nothing is written and false is
    // returned.
    if (!loaded) return false;
    TIniText& ini = *loaded;
    // All five keys change in the one loaded text and the file is saved once, so either every key
    // is stored or the file stays as it was.
    ini.Set(section, K::Maximized, maximized ? "1" : "0");
    ini.Set(section, K::Width, std::to_string(kept.Width));
    ini.Set(section, K::Height, std::to_string(kept.Height));
    ini.Set(section, K::Top, std::to_string(kept.Top));
    ini.Set(section, K::Left, std::to_string(kept.Left));
    return ini_.Save(ini);
}
