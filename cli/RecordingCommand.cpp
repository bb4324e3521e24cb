/*
 * Implements the "recording" command with four actions. ParseOptions turns the words into a
 * TRecordingOptions, checking which options each action accepts and how they combine.
 * RunRecordingCommand then dispatches to RunInfo, RunPoints, RunCut or RunList. "info" reads only
 * the header and sensor block. "points" and "cut" read the whole file, including its point array,
 * through a TRecordingStore. "list" collects the rows of ScanRecordingFolder instead. Argument
 * problems are thrown as TCliUsageError, including a point index outside the recording found after
 * reading. They surface through RunReportingUsageErrors, while read failures go through
 * Unreadable.
 */
#include "cli/RecordingCommand.h"

#include <QFileInfo>
#include <QTextStream>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "cli/CliOptions.h"
#include "cli/ExitStatus.h"
#include "cli/JsonWriter.h"
#include "platform/Paths.h"
#include "recordings/RecordingStore.h"
#include "recordings/RecordingTexts.h"
#include "recordings/RecordingTime.h"
#include "recordings/engine/RecordingFolderWalk.h"

namespace {

// Holds the parsed command line. An unset from or to means the option was not given. An empty
// dataDir or dir means the default folder is used.
struct TRecordingOptions {
    QString action;
    QString file;
    bool json = false;
    bool csv = false;
    std::optional<long long> from;
    std::optional<long long> to;
    QString dataDir;
    QString dir;
};

// The text is trimmed before conversion, so " 12 " gives 12. Text that is not a number, or a
// negative value such as "-1", raises a usage error naming the option.
long long ParseIndexOption(const QString& option, const QString& text) {
    bool ok = false;
    const long long value = text.trimmed().toLongLong(&ok);
    if (!ok || value < 0)
        throw TCliUsageError(option + QLatin1String(" must be a point index (0 or more), not '") + text +
                             QLatin1Char('\''));
    return value;
}

QString ExistingFolder(const QString& option, const QString& folder) {
    if (!QFileInfo(folder).isDir())
        throw TCliUsageError(QLatin1String("the folder '") + folder + QLatin1String("' given to ") + option +
                             QLatin1String(" does not exist"));
    return folder;
}

// The action must be the first word. Every action except "list" must then have FILE as the next
// word, and a word starting with "--" in that place counts as a missing FILE. Each option is
// accepted only for the actions that use it. For example, --csv given to "cut" reaches the return
// false.
TRecordingOptions ParseOptions(const QStringList& words) {
    TRecordingOptions o;
    if (words.isEmpty()) throw TCliUsageError("recording: an action is needed (info, points, cut, list)");
    o.action = words.front();
    static const QStringList actions = {"info", "points", "cut", "list"};
    if (!actions.contains(o.action)) throw TCliUsageError("recording: unknown action '" + o.action + "'");
    const QString command = "recording " + o.action;
    QStringList rest = words.mid(1);
    if (o.action != "list") {
        if (rest.isEmpty() || rest.front().startsWith(QLatin1String("--")))
            throw TCliUsageError(command + ": the recording FILE is needed");
        o.file = rest.takeFirst();
    }
    const TCliArgs args(command, rest);
    args.Scan([&](const QString& option, const TCliArgs::TTakeValue& value) {
        if (option == "--json") {
            o.json = true;
        } else if (option == "--csv" && o.action == "points") {
            o.csv = true;
        } else if (option == "--from" && (o.action == "points" || o.action == "cut")) {
            o.from = ParseIndexOption(option, value());
        } else if (option == "--to" && (o.action == "points" || o.action == "cut")) {
            o.to = ParseIndexOption(option, value());
        } else if (option == "--data-dir" && o.action == "cut") {
            o.dataDir = value();
            if (o.dataDir.isEmpty()) throw TCliUsageError("--data-dir needs a folder");
        } else if (option == "--dir" && o.action == "list") {
            o.dir = ExistingFolder(option, value());
        } else {
            return false;
        }
        return true;
    });
    // These cross-checks run after every option has been seen, so the order of options on the
    // command line does not matter.
    if (o.csv && o.json) throw TCliUsageError(command + ": give --csv or --json, not both");
    if (o.action == "cut" && (!o.from || !o.to)) throw TCliUsageError(command + ": --from and --to are needed");
    if (o.from && o.to && *o.from > *o.to)
        throw TCliUsageError(command + QStringLiteral(": --from %1 is after --to %2").arg(*o.from).arg(*o.to));
    return o;
}

// The shortest text that reads back as the same number; "NaN" for a missing reading.
std::string NumberText(double value) {
    // NaN marks a missing reading and is written as the literal "NaN". For any other value,
    // to_chars without a format gives the shortest round-trip form, so 0.1 prints as "0.1".
    if (std::isnan(value)) return "NaN";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

QString Number(double value) { return QString::fromStdString(NumberText(value)); }

// A stored time as local ISO-8601 text, 2021-03-04T09:05:07.000; empty when no date.
QString IsoTime(double days) {
    // When DecodeRecordingTime yields no date, empty text is returned. Callers turn that into null
    // in JSON or "(no date)" in text.
    const auto t = DecodeRecordingTime(days);
    if (!t) return {};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t->Year, t->Month, t->Day, t->Hour,
                  t->Minute, t->Second, t->Millisecond);
    return QString::fromLatin1(buf);
}

QString ResultLine(int result) {
    return QStringLiteral("%1 (%2)").arg(result).arg(QString::fromStdString(ReadResultText(result)));
}

// "quorvis-cli: recording FILE: reader result 1: the file is too short ..." and exit status 6.
int Unreadable(QTextStream& err, const QString& file, int result) {
    err << "quorvis-cli: recording " << file << ": reader result " << result << ": "
        << QString::fromStdString(ReadResultText(result)) << "\n";
    return kCliExitRecording;
}

// The members of one recording's info object (without the braces).
void InfoMembers(TJsonWriter& w, int result, const TRecording& record, const TSensorRecording* sensor) {
    const TRecordingHeader& head = record.Head;
    w.Key("result").Int(result);
    w.Key("fileVersion").BeginArray();
    for (int32_t v : head.FileVersion) w.Int(v);
    w.EndArray();
    w.Key("timeBegin").StringOrNull(IsoTime(head.TimeBegin));
    w.Key("timeEnd").StringOrNull(IsoTime(head.TimeEnd));
    w.Key("timeBeginDays").Double(head.TimeBegin);
    w.Key("timeEndDays").Double(head.TimeEnd);
    w.Key("info").String(QString::fromUtf8(InfoText(head)));
    w.Key("nSensors").Int(head.NSensors);
    w.Key("headNote").Int(head.HeadNote);
    if (sensor) {
        w.Key("serial").Int(sensor->SN);
        w.Key("lowerBoundary").Double(sensor->NearBorder);
        w.Key("range").Double(sensor->Diap);
        w.Key("points").Int(sensor->NPoints);
        w.Key("editMark").Int(sensor->FileEditMark);
    } else {
        for (const char* key : {"serial", "lowerBoundary", "range", "points", "editMark"}) w.Key(key).Null();
    }
    w.Key("totalTime").StringOrNull(QString::fromStdString(RecordingTotalTime(head.TimeBegin, head.TimeEnd)));
}

void PrintInfoText(QTextStream& out, const QString& file, int result, const TRecording& record,
                   const TSensorRecording* sensor) {
    const TRecordingHeader& head = record.Head;
    // Each time is shown twice: as ISO text, or "(no date)" when it cannot be decoded, and as the
    // raw day count it was decoded from.
    const auto time = [](double days) {
        const QString iso = IsoTime(days);
        return (iso.isEmpty() ? QStringLiteral("(no date)") : iso) + QStringLiteral(" (") + Number(days) +
               QStringLiteral(" days)");
    };
    const auto none = QStringLiteral("(no sensor block)");
    out << "File:            " << file << "\n"
        << "Reader result:   " << ResultLine(result) << "\n"
        << "File version:    " << head.FileVersion[0] << "." << head.FileVersion[1] << "." << head.FileVersion[2]
        << "." << head.FileVersion[3] << "\n"
        << "Begin:           " << time(head.TimeBegin) << "\n"
        << "End:             " << time(head.TimeEnd) << "\n"
        << "Total time:      " << QString::fromStdString(RecordingTotalTime(head.TimeBegin, head.TimeEnd)) << "\n"
        << "Comment:         " << QString::fromUtf8(InfoText(head)) << "\n"
        << "Sensor slots:    " << head.NSensors << "\n"
        << "Header note:     " << head.HeadNote << "\n"
        << "Serial number:   " << (sensor ? QString::number(sensor->SN) : none) << "\n"
        << "Lower boundary:  " << (sensor ? Number(sensor->NearBorder) + " mm" : none) << "\n"
        << "Range:           " << (sensor ? Number(sensor->Diap) + " mm" : none) << "\n"
        << "Points:          " << (sensor ? QString::number(sensor->NPoints) : none) << "\n"
        << "Edit mark:       " << (sensor ? QString::number(sensor->FileEditMark) : none) << "\n";
}

int RunInfo(const TRecordingOptions& o, QTextStream& out, QTextStream& err) {
    TRecordingStore store;
    // Only the header and sensor block are read here, not the point array. The store may still
    // hold a record when the read did not complete.
    const int result = store.ReadFromFileWithoutArray(o.file.toStdString());
    // Whatever was read is printed even when the result is not kReadComplete. The status then
    // comes from Unreadable, so a partial read yields both output and an error line with exit
    // status 6.
    if (const TRecording* record = store.CurrentRecord()) {
        const TSensorRecording* sensor = store.CurrentSensor();
        if (o.json) {
            TJsonWriter w;
            w.BeginObject();
            InfoMembers(w, result, *record, sensor);
            w.EndObject();
            out << w.Text() << "\n";
        } else {
            PrintInfoText(out, o.file, result, *record, sensor);
        }
    }
    return result == kReadComplete ? int(kCliExitOk) : Unreadable(err, o.file, result);
}

// Reads the whole recording; the exit status when it cannot be used.
std::optional<int> ReadWhole(TRecordingStore& store, const QString& file, QTextStream& err) {
    // The return value is inverted on purpose: nullopt means the read completed and the caller
    // should continue. A value is the exit status that the caller returns at once.
    const int result = store.ReadFromFileWithArray(file.toStdString());
    if (result != kReadComplete) return Unreadable(err, file, result);
    return std::nullopt;
}

// Throws a usage error unless last is a point of a recording of count points
// (the first index was checked against last with the options).
void RequirePoint(const QString& command, long long last, size_t count) {
    // A recording with no points rejects any index. Otherwise the last index must be below count:
    // with 100 points, 100 is refused with "points 0 to 99".
    if (count == 0) throw TCliUsageError(command + QLatin1String(": the recording holds no points"));
    if (size_t(last) >= count)
        throw TCliUsageError(command + QStringLiteral(": point %1 is outside the recording (points 0 to %2)")
                                           .arg(last)
                                           .arg(qulonglong(count - 1)));
}

int RunPoints(const TRecordingOptions& o, QTextStream& out, QTextStream& err) {
    TRecordingStore store;
    if (const auto status = ReadWhole(store, o.file, err)) return *status;
    const std::vector<TRecordingPoint>& points = store.CurrentSensor()->Points;
    size_t first = 0;
    // The range is half-open, first..last, and covers all points unless --from or --to narrows it.
    size_t last = points.size();  // one past
    if (o.from || o.to) {
        const long long from = o.from.value_or(0);
        // A missing --to defaults to the last index, and a missing --from defaults to 0. With 10
        // points and only --from 12, to becomes 9, and the check below rejects it. That case
        // cannot be caught in ParseOptions, because the point count is not known until the file is
        // read.
        const long long to = o.to.value_or(points.empty() ? 0 : (long long)points.size() - 1);
        if (from > to)
            throw TCliUsageError(
                QStringLiteral("recording points: --from %1 is after the last point %2").arg(from).arg(to));
        // Checking only the upper end is enough, because 0 ≤ from ≤ to is already established at
        // this point.
        RequirePoint("recording points", to, points.size());
        first = size_t(from);
        last = size_t(to) + 1;
    }
    if (o.json) {
        out << "{\"points\": [";
        for (size_t i = first; i < last; ++i) {
            const TRecordingPoint& p = points[i];
            // Each point gets its own writer, and the array wrapper and commas are written by
            // hand. This keeps each writer to one small object.
            TJsonWriter w;
            w.BeginObject();
            w.Key("index").Int((long long)i);
            w.Key("value").Double(p.Value);  // null for a missing reading
            w.Key("base").Double(p.Base);
            w.Key("color").Int(p.Color);
            w.Key("flags").Int(p.Flags);
            w.EndObject();
            if (i != first) out << ", ";
            out << w.Text();
        }
        out << "]}\n";
        return kCliExitOk;
    }
    out << "index,value,base,color,flags\n";
    std::string chunk;
    for (size_t i = first; i < last; ++i) {
        const TRecordingPoint& p = points[i];
        char color[16];
        // The colour is printed as eight uppercase hexadecimal digits of its 32-bit pattern.
        std::snprintf(color, sizeof color, "0x%08X", unsigned(uint32_t(p.Color)));
        chunk += std::to_string(i) + ',' + NumberText(p.Value) + ',' + NumberText(p.Base) + ',' + color + ',' +
                 std::to_string(p.Flags) + '\n';
        // The CSV is built in a byte buffer that is flushed to the stream whenever it grows past
        // 64 KiB. This bounds memory for long recordings while avoiding one stream write per
        // point. The final write below sends the remainder.
        if (chunk.size() > (1u << 16)) {
            out << QString::fromLatin1(chunk.data(), qsizetype(chunk.size()));
            chunk.clear();
        }
    }
    out << QString::fromLatin1(chunk.data(), qsizetype(chunk.size()));
    return kCliExitOk;
}

int RunCut(const TRecordingOptions& o, const QString& programFolder, QTextStream& out, QTextStream& err) {
    TRecordingStore store;
    if (const auto status = ReadWhole(store, o.file, err)) return *status;
    // Only --to needs checking against the read recording, because ParseOptions already required
    // both bounds and from ≤ to.
    RequirePoint("recording cut", *o.to, store.PointCount());
    store.ApplyCutting(size_t(*o.from), size_t(*o.to));
    const std::string dataDir =
        o.dataDir.isEmpty() ? platform::DataFolder(programFolder.toStdString()) : o.dataDir.toStdString();
    const TRecordingSaveResult saved = store.SaveToFile(dataDir);
    if (!saved.Ok) {
        err << "quorvis-cli: recording cut: ";
        // A failure to create the folder reports the system error text for ErrorNumber. Any other
        // save failure reports the store's own error text. Both cases exit with kCliExitFailure.
        if (saved.FolderFailed)  // the window's text for this is a message box's, not a line
            err << "cannot make the folder " << QString::fromStdString(dataDir) << ": "
                << QString::fromLocal8Bit(std::strerror(saved.ErrorNumber));
        else
            err << "not saved: " << QString::fromStdString(saved.Error);
        err << "\n";
        return kCliExitFailure;
    }
    const QString path = QString::fromStdString(saved.Path);
    if (o.json) {
        TJsonWriter w;
        w.BeginObject()
            .Key("path").String(path)
            .Key("points").Int((long long)store.PointCount())
            .Key("removed").Int(*o.to - *o.from + 1)
            .EndObject();
        out << w.Text() << "\n";
    } else {
        out << path << "\n";
    }
    return kCliExitOk;
}

int RunList(const TRecordingOptions& o, const QString& programFolder, QTextStream& out) {
    const QString folder = o.dir.isEmpty() ? programFolder : o.dir;
    std::vector<TRecordingScanRow> rows;
    TRecordingScanCallbacks callbacks;
    // The scan reports rows through a callback, and they are collected first so that either output
    // format can be written afterwards.
    callbacks.Row = [&rows](TRecordingScanRow row) { rows.push_back(std::move(row)); };
    ScanRecordingFolder(folder.toStdString(), TRecordingTableSeparators{}, callbacks);
    if (o.json) {
        TJsonWriter w;
        w.BeginArray();
        for (const TRecordingScanRow& row : rows) {
            // A negative SensorIndex means the file has no sensor block, so the sensor fields
            // become null.
            const TSensorRecording* sensor =
                row.SensorIndex >= 0 ? &row.Record.Sensors[size_t(row.SensorIndex)] : nullptr;
            w.BeginObject();
            InfoMembers(w, row.Result, row.Record, sensor);
            w.Key("path").String(QString::fromStdString(row.Path));
            w.EndObject();
        }
        w.EndArray();
        out << w.Text() << "\n";
        return kCliExitOk;
    }
    // The table's columns, one row per file, cells separated by tabs.
    QStringList titles;
    for (const std::string& t : RecordingColumnTitles()) titles << QString::fromStdString(t);
    out << titles.join('\t') << "\n";
    for (const TRecordingScanRow& row : rows) {
        QStringList cells;
        for (const std::string& c : row.Cells) cells << QString::fromUtf8(c);
        out << cells.join('\t') << "\n";
    }
    return kCliExitOk;
}

}  // namespace

QString RecordingUsage() {
    return QStringLiteral(
        "Usage: quorvis-cli recording ACTION ...\n"
        "\n"
        "  recording info   FILE [--json]\n"
        "      the reader's result and every field of the header and sensor block; the times as local\n"
        "      ISO-8601 text and as the stored day count\n"
        "  recording points FILE [--csv | --json] [--from I] [--to J]\n"
        "      the points I..J (default all): CSV \"index,value,base,color,flags\" (a missing reading\n"
        "      is NaN, the colour 0x00BBGGRR), or {\"points\": [{\"index\", \"value\", \"base\", \"color\",\n"
        "      \"flags\"}, ...]} with null for a missing reading\n"
        "  recording cut    FILE --from M1 --to M2 [--data-dir DIR] [--json]\n"
        "      removes the points M1..M2 and saves the recording as \"Save changes\" does: named after\n"
        "      its own times, into DIR (default \"Data\" in the program's folder); prints the path written\n"
        "  recording list   [--dir FOLDER] [--json]\n"
        "      the recordings in FOLDER (default the program's folder) and its subfolders, one level\n"
        "      deep, hidden ones skipped: the saved-readings table, columns separated by tabs, or an\n"
        "      array of info objects with \"path\"\n"
        "\n"
        "Exit status: 0 done, 1 the cut recording could not be saved, 2 bad arguments (a point outside\n"
        "the recording, --from after --to), 6 the file cannot be read as a recording.\n");
}

int RunRecordingCommand(const QStringList& words, const QString& programFolder, QTextStream& out,
                        QTextStream& err) {
    return RunReportingUsageErrors(err, [&] {
        const TRecordingOptions o = ParseOptions(words);
        if (o.action == "info") return RunInfo(o, out, err);
        if (o.action == "points") return RunPoints(o, out, err);
        if (o.action == "cut") return RunCut(o, programFolder, out, err);
        // "list" is the only action left here, because ParseOptions throws for any action outside
        // the four it knows.
        return RunList(o, programFolder, out);
    });
}
