#pragma once
// INI text: "[Section]" lines open sections, "key=value" lines set keys.
// Sections and keys match without regard to (ASCII) case. Every line that is
// not touched by a change is kept byte for byte, including comments, blank
// lines, unknown sections and lines of other formats.
//
// TIniText works on text in memory; TIniFile opens, reads, changes and saves
// the file for each access (nothing is cached), and saves atomically so that
// a failed write never destroys the file that was there.

#include <optional>
#include <string>
#include <vector>

class TIniText {
public:
    TIniText() = default;
    explicit TIniText(const std::string& text) { Parse(text); }

    void Parse(const std::string& text);
    // The whole text, untouched lines as they were read.
    std::string Format() const;

    // Value of the first matching key in the first matching section, trimmed
    // of blanks and tabs; nullopt when the section or key is missing.
    std::optional<std::string> Get(const std::string& section, const std::string& key) const;
    // Replaces the key's line, adds the key at the end of the section, or
    // appends the section when it is missing. Line breaks in the value become
    // blanks. False (nothing changed) for a section or key the file could not
    // read back as written: empty, holding "[", "]", "=" or a line break, or
    // starting with "#" or ";" (a comment).
    bool Set(const std::string& section, const std::string& key, const std::string& value);
    // Removes the first matching key of the section; false when it is absent.
    bool Remove(const std::string& section, const std::string& key);

    bool HasSection(const std::string& section) const;
    // Section names in file order (as written in the file, each once).
    std::vector<std::string> SectionNames() const;
    // Keys of the first matching section in file order.
    std::vector<std::string> SectionKeys(const std::string& section) const;

private:
    struct Line {
        std::string raw;      // the line without its end-of-line characters
        std::string eol;      // its own end: "\n", "\r\n", "\r", or "" for a last line without one
        bool isSection = false;
        std::string name;     // section name, or key of a key line
        bool isKey = false;
    };
    static Line Classify(const std::string& raw);
    // A new line, ended like the file's first line.
    Line NewLine(const std::string& raw) const;
    // Inserts a new line; a last line without an end gains one first.
    void InsertLine(size_t at, const std::string& raw);
    // Index of the first header line of the section, or -1.
    int FindSection(const std::string& section) const;
    // One past the last line that belongs to the section starting at header.
    size_t SectionEnd(size_t header) const;

    std::vector<Line> lines_;
    std::string eol_ = "\n";   // for new lines
};

// Case-insensitive comparison of two ASCII texts.
bool IniNamesEqual(const std::string& a, const std::string& b);

// Writes the bytes to a temporary file in the folder of path, flushes and
// syncs it, and renames it over path. On any failure the temporary file is
// removed, the file at path is left as it was, and false is returned.
bool SaveFileAtomically(const std::string& path, const std::string& bytes,
                        std::string* error = nullptr);

// Reads the whole file. nullopt when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::string& path);

class TIniFile {
public:
    explicit TIniFile(std::string path) : path_(std::move(path)) {}
    const std::string& Path() const { return path_; }

    // Reads give the default when the file, the section or the key is missing,
    // or when the file cannot be read.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def) const;
    // Decimal integer with an optional sign; anything else gives the default.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    // True for any non-zero integer; a value that is not an integer gives the default.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;

    // Writes are skipped, returning false, when the file exists but cannot be
    // read or the new file cannot be saved.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteInteger(const std::string& section, const std::string& key, int value);
    bool WriteBool(const std::string& section, const std::string& key, bool value);

    // The whole file as INI text; nullopt when it exists but cannot be read.
    // A missing file gives an empty text.
    std::optional<TIniText> Load() const;
    bool Save(const TIniText& text) const;

private:
    std::string path_;
};

// Parses a whole decimal integer ("-12", "+7", " 40 "); nullopt otherwise or
// when it does not fit an int.
std::optional<int> ParseIniInteger(const std::string& text);
