/*
 * Keeps an INI file as a list of lines, each holding its raw text, its own line ending and whether
 * it is a section header or a key line, so edits replace or insert single lines and Format writes
 * the rest back unchanged. Section and key names match ASCII case-insensitively. A lookup takes
 * the first matching header and searches only up to the next header. TIniFile loads the whole file
 * on every call and saves by writing a temporary file and renaming it over the original. A missing
 * file reads as empty, while a file that exists but cannot be read makes reads return defaults and
 * writes fail.
 */
#include "shell/IniFile.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Strips only spaces and tabs; a CR left inside a line is kept.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// ASCII only: bytes outside A–Z, including UTF-8 bytes, compare exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool IsBlank(const std::string& s) { return Trim(s).empty(); }

}  // namespace

bool IniNamesEqual(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// The sign is taken by hand and from_chars parses the rest. Examples: " -12 " gives -12; "12abc"
// fails because ptr stops short of last; "--5" fails because "-5" parses to a negative magnitude;
// "3000000000" fits long long but exceeds int and fails; "-2147483648" is accepted.
std::optional<int> ParseIniInteger(const std::string& text) {
    std::string t = Trim(text);
    if (t.empty()) return std::nullopt;
    bool negative = false;
    size_t pos = 0;
    if (t[0] == '+' || t[0] == '-') {
        negative = t[0] == '-';
        pos = 1;
    }
    if (pos >= t.size()) return std::nullopt;
    long long magnitude = 0;
    const char* first = t.data() + pos;
    const char* last = t.data() + t.size();
    auto [ptr, ec] = std::from_chars(first, last, magnitude);
    if (ec != std::errc() || ptr != last || magnitude < 0) return std::nullopt;
    long long v = negative ? -magnitude : magnitude;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(v);
}

// ---------------------------------------------------------------- TIniText

TIniText::Line TIniText::Classify(const std::string& raw) {
    // Blank, ';' and '#' lines get neither flag. A '[' without ']' falls through to the key test,
    // so "[abc=1" is a key named "[abc". Text after the first ']' is ignored, and "=x" has an
    // empty name and is no key.
    Line l;
    l.raw = raw;
    std::string t = Trim(raw);
    if (t.empty() || t[0] == ';' || t[0] == '#') return l;
    if (t[0] == '[') {
        size_t close = t.find(']');
        if (close != std::string::npos) {
            l.isSection = true;
            l.name = Trim(t.substr(1, close - 1));
            return l;
        }
    }
    size_t eq = t.find('=');
    if (eq != std::string::npos) {
        std::string key = Trim(t.substr(0, eq));
        if (!key.empty()) {
            l.isKey = true;
            l.name = key;
        }
    }
    return l;
}

// eol_ is taken from the first line ending and defaults to "\n". Example: "a\r\nb" gives "a" with
// "\r\n" and "b" with "". A trailing LF adds no empty line, because the loop ends when start
// reaches the size.
void TIniText::Parse(const std::string& text) {
    lines_.clear();
    eol_ = "\n";
    size_t firstLf = text.find('\n');
    if (firstLf != std::string::npos && firstLf > 0 && text[firstLf - 1] == '\r') eol_ = "\r\n";
    // Every line keeps its own end, so that a file with mixed line ends is
    // written back byte for byte.
    size_t start = 0;
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        size_t end = lf == std::string::npos ? text.size() : lf;
        std::string eol = lf == std::string::npos ? "" : "\n";
        if (end > start && text[end - 1] == '\r') {
            --end;
            eol.insert(0, 1, '\r');
        }
        Line l = Classify(text.substr(start, end - start));
        l.eol = std::move(eol);
        lines_.push_back(std::move(l));
        start = lf == std::string::npos ? text.size() : lf + 1;
    }
}

std::string TIniText::Format() const {
    std::string out;
    for (const Line& l : lines_) out += l.raw + l.eol;
    return out;
}

// New lines get the ending of the file's first line.
TIniText::Line TIniText::NewLine(const std::string& raw) const {
    Line l = Classify(raw);
    l.eol = eol_;
    return l;
}

// at may be anything up to size(); only an append alters the previous line's ending.
void TIniText::InsertLine(size_t at, const std::string& raw) {
    if (at == lines_.size() && !lines_.empty()) {
        // The last line has to end before another follows: no end gains the
        // file's, a lone CR becomes CR LF.
        std::string& eol = lines_.back().eol;
        if (eol.empty())
            eol = eol_;
        else if (eol.back() != '\n')
            eol += '\n';
    }
    lines_.insert(lines_.begin() + long(at), NewLine(raw));
}

// Later headers with the same name are never found, so Get, Set and Remove act only on the first
// section.
int TIniText::FindSection(const std::string& section) const {
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].isSection && IniNamesEqual(lines_[i].name, section)) return int(i);
    return -1;
}

// Returns the index of the next header, or size() when the section runs to the end.
size_t TIniText::SectionEnd(size_t header) const {
    size_t i = header + 1;
    while (i < lines_.size() && !lines_[i].isSection) ++i;
    return i;
}

bool TIniText::HasSection(const std::string& section) const { return FindSection(section) >= 0; }

// isKey guarantees a '='. The value is everything after the first '=', trimmed: "a = b=c" gives
// "b=c". With duplicate keys the first one wins.
std::optional<std::string> TIniText::Get(const std::string& section, const std::string& key) const {
    int h = FindSection(section);
    if (h < 0) return std::nullopt;
    size_t end = SectionEnd(size_t(h));
    for (size_t i = size_t(h) + 1; i < end; ++i) {
        const Line& l = lines_[i];
        if (l.isKey && IniNamesEqual(l.name, key)) {
            size_t eq = l.raw.find('=');
            return Trim(l.raw.substr(eq + 1));
        }
    }
    return std::nullopt;
}

// Names are trimmed before use. A replaced key line is rewritten as "key=value" with no spacing,
// keeping only its line ending.
bool TIniText::Set(const std::string& section, const std::string& key, const std::string& value) {
    // A line break in any part would split the entry and inject lines of its
    // own; brackets, "=" or a leading comment mark would make the line read
    // back as another section, another key or a comment.
    std::string sec = Trim(section), k = Trim(key), v = value;
    for (char& c : v)
        if (c == '\r' || c == '\n') c = ' ';
    auto changesStructure = [](const std::string& name) {
        return name.empty() || name[0] == '#' || name[0] == ';' ||
               name.find_first_of("[]=\r\n") != std::string::npos;
    };
    if (changesStructure(sec) || changesStructure(k)) return false;

    const std::string entry = k + "=" + v;
    int h = FindSection(sec);
    if (h < 0) {
        // Example: Set("Port","Speed","9600") on a file lacking [Port] appends a blank separator
        // line (unless the last line is already blank), then "[Port]" and "Speed=9600".
        if (!lines_.empty() && !IsBlank(lines_.back().raw)) InsertLine(lines_.size(), "");
        InsertLine(lines_.size(), "[" + sec + "]");
        InsertLine(lines_.size(), entry);
        return true;
    }
    size_t end = SectionEnd(size_t(h));
    for (size_t i = size_t(h) + 1; i < end; ++i) {
        if (lines_[i].isKey && IniNamesEqual(lines_[i].name, k)) {
            std::string eol = lines_[i].eol;
            lines_[i] = Classify(entry);
            lines_[i].eol = std::move(eol);
            return true;
        }
    }
    // After the last non-blank line of the section, so that the blank lines
    // separating it from the next section stay where they are.
    size_t at = end;
    while (at > size_t(h) + 1 && IsBlank(lines_[at - 1].raw)) --at;
    InsertLine(at, entry);
    return true;
}

// Removes only the first matching key line; any duplicate stays.
bool TIniText::Remove(const std::string& section, const std::string& key) {
    int h = FindSection(section);
    if (h < 0) return false;
    size_t end = SectionEnd(size_t(h));
    for (size_t i = size_t(h) + 1; i < end; ++i) {
        if (lines_[i].isKey && IniNamesEqual(lines_[i].name, key)) {
            lines_.erase(lines_.begin() + long(i));
            return true;
        }
    }
    return false;
}

// The first spelling seen is kept; later headers differing only in case are skipped.
std::vector<std::string> TIniText::SectionNames() const {
    std::vector<std::string> names;
    for (const Line& l : lines_) {
        if (!l.isSection) continue;
        bool seen = false;
        for (const std::string& n : names) seen = seen || IniNamesEqual(n, l.name);
        if (!seen) names.push_back(l.name);
    }
    return names;
}

// Lists the keys of the first section with that name, duplicates included, in file order.
std::vector<std::string> TIniText::SectionKeys(const std::string& section) const {
    std::vector<std::string> keys;
    int h = FindSection(section);
    if (h < 0) return keys;
    size_t end = SectionEnd(size_t(h));
    for (size_t i = size_t(h) + 1; i < end; ++i)
        if (lines_[i].isKey) keys.push_back(lines_[i].name);
    return keys;
}

// ------------------------------------------------------------- file access

std::optional<std::string> ReadWholeFile(const std::string& path) {
    // On failure errno is left set for the caller; Load tells a missing file apart by ENOENT.
    // Reads interrupted by a signal are retried.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, size_t(n));
    }
    ::close(fd);
    return out;
}

bool SaveFileAtomically(const std::string& path, const std::string& bytes, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + std::strerror(errno);
        return false;
    };
    // The temporary file sits beside the target so that the rename stays within one file system
    // and swaps the file in one step; mkstemp replaces the XXXXXX.
    std::string tmpl = path + ".tmpXXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return fail("cannot create a temporary file beside " + path);
    std::string tmp(name.data());
    // errno is saved around close and unlink, which could change it before fail formats the
    // message.
    auto abandon = [&](const std::string& what) {
        int saved = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        errno = saved;
        return fail(what);
    };

    // The new file keeps the permissions of the one it replaces.
    struct stat st {};
    // A new file gets 0644. Otherwise the permission bits, including set-id and sticky bits, are
    // copied from the file being replaced.
    mode_t mode = (::stat(path.c_str(), &st) == 0) ? (st.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0) return abandon("cannot set permissions of " + tmp);

    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon("cannot write " + tmp);
        }
        done += size_t(n);
    }
    // The data is flushed before the rename, so the name never points at an incomplete file.
    if (::fsync(fd) != 0) return abandon("cannot flush " + tmp);
    if (::close(fd) != 0) {
        int saved = errno;
        ::unlink(tmp.c_str());
        errno = saved;
        return fail("cannot close " + tmp);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int saved = errno;
        ::unlink(tmp.c_str());
        errno = saved;
        return fail("cannot replace " + path);
    }
    // Make the rename itself durable; a failure here leaves a complete file.
    std::string dir = ".";
    size_t slash = path.rfind('/');
    // "a.ini" gives ".", "/a.ini" gives "/", and "cfg/a.ini" gives "cfg".
    if (slash != std::string::npos) dir = slash == 0 ? "/" : path.substr(0, slash);
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// ---------------------------------------------------------------- TIniFile

std::optional<TIniText> TIniFile::Load() const {
    auto bytes = ReadWholeFile(path_);
    if (bytes) return TIniText(*bytes);
    // Relies on errno from ReadWholeFile. A missing file yields empty text, so a write then
    // creates the file.
    if (errno == ENOENT) return TIniText();
    return std::nullopt;
}

// No error text is requested; the caller sees only false.
bool TIniFile::Save(const TIniText& text) const { return SaveFileAtomically(path_, text.Format()); }

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
    auto ini = Load();
    if (!ini) return def;
    auto v = ini->Get(section, key);
    return v ? *v : def;
}

// A present but unparsable value, such as "abc", gives def.
int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
    auto ini = Load();
    if (!ini) return def;
    auto v = ini->Get(section, key);
    if (!v) return def;
    auto n = ParseIniInteger(*v);
    return n ? *n : def;
}

// "0" reads as false and any other integer as true. Text like "true" is not an integer and gives
// def.
bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    auto ini = Load();
    if (!ini) return def;
    auto v = ini->Get(section, key);
    if (!v) return def;
    auto n = ParseIniInteger(*v);
    return n ? *n != 0 : def;
}

bool TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    // A file that exists but cannot be read is left alone: rewriting it from
    // nothing would lose every other setting in it.
    auto ini = Load();
    // A rejected name returns false before any save, so the file stays untouched.
    if (!ini || !ini->Set(section, key, value)) return false;
    return Save(*ini);
}

bool TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    return WriteString(section, key, std::to_string(value));
}

bool TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    // Writes "1" or "0", which ReadBool parses back.
    return WriteString(section, key, value ? "1" : "0");
}
