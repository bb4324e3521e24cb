/*
 * Turns the shown rows of the results table into an .xlsx file through libxlsxwriter, and reads
 * time-of-day cell texts as fractions of a day. WriteLatchWorkbook reserves a temporary name
 * beside the target with mkstemp and has FillSheet write every cell into a workbook at that name.
 * It then closes the workbook, flushes the file to disk and renames it over the target. Each
 * failure on the way unlinks the temporary file and reports through Fail. FillSheet takes row 0 as
 * titles and converts each data cell by its column, keeping each column's longest shown text for
 * its width.
 */
#include "latch/LatchWorkbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text/NumberText.h"

namespace {

// Strips spaces only, not tabs; an empty or all-blank view gives an empty view, e.g. "  14:03 "
// gives "14:03".
std::string_view Trimmed(std::string_view s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos) return {};
    const size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// Digits at s[i..]; false when there are none or more than two.
bool TakeNumber(std::string_view s, size_t& i, int& value) {
    size_t start = i;
    value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 2) value = value * 10 + (s[i++] - '0');
    // At most two digits are read, and a third digit right after them fails the call, so "123" is
    // rejected instead of splitting into 12 and 3; i stays past the digits read.
    return i > start && !(i < s.size() && s[i] >= '0' && s[i] <= '9');
}

// The text of a number cell as it shows, for the column width.
size_t ShownLength(double value) {
    char buf[64];
    // "%.10g" keeps up to ten significant digits, e.g. 1234.5 gives "1234.5", length 6, which is
    // the width the cell needs.
    return static_cast<size_t>(std::snprintf(buf, sizeof buf, "%.10g", value));
}

// Writes the cells; the workbook is still to be closed.
void FillSheet(lxw_workbook* book, const std::vector<TLatchCells>& rows, char sep) {
    // A null name gives the sheet the library's default name.
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* title = workbook_add_format(book);
    format_set_bold(title);
    format_set_italic(title);
    lxw_format* time = workbook_add_format(book);
    format_set_num_format(time, kWorkbookTimeFormat);

    // Each column starts at zero and grows to its longest shown text.
    std::array<size_t, kLatchColumnCount> widths{};
    auto fit = [&](int col, size_t length) {
        widths[static_cast<size_t>(col)] = std::max(widths[static_cast<size_t>(col)], length);
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        const lxw_row_t row = static_cast<lxw_row_t>(r);
        const TLatchCells& cells = rows[r];
        // The title row keeps its leading blanks and sets the first widths.
        if (r == 0) {
            for (int c = 0; c < kLatchColumnCount; ++c) {
                worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c), cells[static_cast<size_t>(c)].c_str(),
                                       title);
                fit(c, cells[static_cast<size_t>(c)].size());
            }
            continue;
        }
        for (int c = 0; c < 2; ++c) {
            int value = 0;
            // A number or address cell that does not convert is written as 0.
            if (!TryStrToInt(cells[static_cast<size_t>(c)], value)) value = 0;
            worksheet_write_number(sheet, row, static_cast<lxw_col_t>(c), value, nullptr);
            fit(c, ShownLength(value));
        }
        double day = 0;
        // A time that does not parse is written as 0, which shows as midnight; the column width is
        // fixed at the eight characters of a time.
        if (!ParseTimeOfDay(std::string(Trimmed(cells[2])), day)) day = 0;
        worksheet_write_number(sheet, row, 2, day, time);
        fit(2, std::strlen("00.00.00"));
        // An empty column D cell writes nothing and adds no width.
        if (!cells[3].empty()) worksheet_write_string(sheet, row, 3, cells[3].c_str(), nullptr);
        fit(3, cells[3].size());
        for (int c = 4; c < 6; ++c) {
            const std::string& text = cells[static_cast<size_t>(c)];
            bool ok = false;
            // The separator is the one the cells were made with; texts such as "Out of range" fail
            // to convert and go in as text.
            const double value = static_cast<double>(Str2Float(text, ok, sep));
            if (ok) {
                worksheet_write_number(sheet, row, static_cast<lxw_col_t>(c), value, nullptr);
                fit(c, ShownLength(value));
            } else if (!text.empty()) {
                worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c), text.c_str(), nullptr);
                fit(c, text.size());
            }
        }
    }
    // Two characters of room over the longest text, e.g. a title of 15 characters gives a width of
    // 17.
    for (int c = 0; c < kLatchColumnCount; ++c)
        worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                             static_cast<double>(widths[static_cast<size_t>(c)]) + 2, nullptr);
}

// Sets the reason only when the caller asked for one, and returns false so callers can write
// return Fail(...).
bool Fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return false;
}

}  // namespace

bool ParseTimeOfDay(const std::string& text, double& dayFraction) {
    const std::string_view s = Trimmed(text);
    size_t i = 0;
    int part[3] = {0, 0, 0};
    int parts = 0;
    while (parts < 3) {
        if (!TakeNumber(s, i, part[parts])) return false;
        ++parts;
        // A separator is taken only before a third part, so a trailing ":" after the seconds stays
        // in rest and fails as not AM or PM.
        if (i < s.size() && (s[i] == ':' || s[i] == '.') && parts < 3) {
            ++i;
            continue;
        }
        break;
    }
    // A lone number is not a time; "14:03" passes with seconds 0.
    if (parts < 2) return false;
    std::string_view rest = Trimmed(s.substr(i));
    int hour = part[0];
    if (!rest.empty()) {
        const bool am = rest == "AM" || rest == "am", pm = rest == "PM" || rest == "pm";
        if ((!am && !pm) || hour < 1 || hour > 12) return false;
        // 12 AM becomes hour 0 and 12 PM stays 12; "2:03:07 PM" gives 14, then (50400 + 180 + 7) /
        // 86400 ≈ 0.5855.
        hour = hour % 12 + (pm ? 12 : 0);
    }
    if (hour > 23 || part[1] > 59 || part[2] > 59) return false;
    dayFraction = (hour * 3600 + part[1] * 60 + part[2]) / 86400.0;
    return true;
}

bool WriteLatchWorkbook(const std::string& path, const std::vector<TLatchCells>& rows, char sep,
                        std::string* error) {
    // The library writes to a name; the temporary file reserves one beside path.
    std::string tmpl = path + ".tmpXXXXXX";
    // mkstemp needs a writable, NUL-terminated buffer and replaces the XXXXXX in it.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return Fail(error, "cannot create a temporary file beside " + path + ": " + std::strerror(errno));
    ::close(fd);
    const std::string tmp(name.data());

    // The file itself is written when the workbook is closed.
    lxw_workbook* book = workbook_new(tmp.c_str());
    if (!book) {
        ::unlink(tmp.c_str());
        return Fail(error, "cannot start the workbook " + tmp);
    }
    FillSheet(book, rows, sep);
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR) {
        ::unlink(tmp.c_str());
        return Fail(error, std::string("cannot write the workbook: ") + lxw_strerror(closed));
    }
    // Flushed to the disk before it replaces the old file.
    const int sync = ::open(tmp.c_str(), O_RDONLY);
    // A failed open and a failed fsync both give up, closing the descriptor only when it was
    // opened.
    if (sync < 0 || ::fsync(sync) != 0) {
        if (sync >= 0) ::close(sync);
        ::unlink(tmp.c_str());
        return Fail(error, "cannot flush " + tmp);
    }
    ::close(sync);
    ::chmod(tmp.c_str(), 0644);
    // The temporary file lies in the same folder so that the rename replaces path in one step.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        // errno is read before unlink can change it.
        const std::string why = std::strerror(errno);
        ::unlink(tmp.c_str());
        return Fail(error, "cannot replace " + path + ": " + why);
    }
    return true;
}
