#pragma once
// The program's settings file "Settings.ini": the keys of section "MainForm"
// with their defaults, and the window geometry every resizable window keeps
// (restore at creation, tracking while running, writing at close).
// Pure C++: the windows pass in the screen size and their own state.

#include <optional>
#include <string>

#include "shell/IniFile.h"

inline constexpr const char* kSettingsFileName = "Settings.ini";
// Stored in a geometry key when nothing is known.
inline constexpr int kNoGeometry = -10;

namespace MainFormKeys {
inline constexpr const char* Section = "MainForm";
inline constexpr const char* Width = "Width";
inline constexpr const char* Height = "Height";
inline constexpr const char* Top = "Top";
inline constexpr const char* Left = "Left";
inline constexpr const char* Maximized = "Maximized";
inline constexpr const char* Mark1 = "mark1";
inline constexpr const char* Mark2 = "mark2";
inline constexpr const char* MetkiChecked = "MetkiChecked";
inline constexpr const char* ComPort = "COM-port";
inline constexpr const char* DelayOfFind = "delay_of_find";
inline constexpr const char* RangeOfFind = "range_of_find";
inline constexpr const char* IntervalOfRecord = "interval_of_record";
inline constexpr const char* OutOfResults = "out_of_results";
inline constexpr const char* ProtocolObmena = "Protocol_obmena";
inline constexpr const char* ExportPotoka = "ExportPotoka";
inline constexpr const char* CalcBaseSelect = "CalcBaseSelect";
inline constexpr const char* TBase = "tBase";
}  // namespace MainFormKeys

enum class TWindowState { wsNormal, wsMaximized };

// A window's kept normal-state geometry.
struct Tapp_size {
    int Top = kNoGeometry;
    int Left = kNoGeometry;
    int Height = kNoGeometry;
    int Width = kNoGeometry;
    TWindowState WS = TWindowState::wsNormal;
    bool operator==(const Tapp_size&) const = default;
};

// The geometry keys as read from the file.
struct TStoredGeometry {
    int Width = kNoGeometry;
    int Height = kNoGeometry;
    int Top = kNoGeometry;
    int Left = kNoGeometry;
    bool Maximized = false;
};

// Where a window opens, from the stored keys and the screen size:
// nothing stored -> default size centred; otherwise the size is cut to the
// screen, a Top/Left below -3 becomes centred (-10) or 0 (other values), a
// Top/Left past the screen less 300 pixels is pulled back so the window ends
// at the screen's edge. WS is maximized when "Maximized" was stored.
Tapp_size RestoreGeometry(const TStoredGeometry& stored, int screenWidth, int screenHeight,
                          int defaultWidth, int defaultHeight);

// Follows a window's moves and resizes and keeps its normal-state geometry.
// Inactive until Start() (the window starts tracking shortly after creation).
class TGeometryTracker {
public:
    explicit TGeometryTracker(const Tapp_size& initial = {}) : size_(initial) {}
    void Start() { active_ = true; }
    bool Active() const { return active_; }

    // The window moved; kept only while the window and WS are both normal.
    void OnMove(TWindowState current, int top, int left, int height, int width);
    // The window was resized. Returns the geometry the window has to be put
    // back to when it comes back from maximized to normal; otherwise nothing.
    std::optional<Tapp_size> OnResize(TWindowState current, int top, int left, int height,
                                      int width);

    const Tapp_size& FormSize() const { return size_; }

private:
    Tapp_size size_;
    bool active_ = false;
};

// The values of section "MainForm", each with its default.
struct TMainFormSettings {
    TStoredGeometry Geometry;
    std::string mark1;
    std::string mark2;
    bool MetkiChecked = false;
    std::string ComPort;
    std::string delay_of_find = "40";
    std::string range_of_find = "3";
    std::string interval_of_record = "100";
    int out_of_results = kNoGeometry;
    int Protocol_obmena = 0;
    int ExportPotoka = 0;
    int CalcBaseSelect = 0;
    std::string tBase = "z";
};

// The settings file in the given folder (the program's folder, or a test's).
class TSettings {
public:
    explicit TSettings(const std::string& folder);
    const std::string& Path() const { return ini_.Path(); }
    TIniFile& Ini() { return ini_; }
    const TIniFile& Ini() const { return ini_; }

    // Every key of "MainForm"; defaults for what is missing or unreadable.
    TMainFormSettings ReadMainForm() const;
    TStoredGeometry ReadGeometry(const std::string& section) const;
    // "Maximized" and the kept normal-state geometry, in one rewrite of the file.
    bool WriteGeometry(const std::string& section, const Tapp_size& kept, bool maximized);

private:
    TIniFile ini_;
};
