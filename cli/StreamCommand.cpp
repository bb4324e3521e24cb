/*
 * Runs the "stream" command for one sensor over the ASCII protocol. A session opens and identifies
 * the sensor, and reads its result type when the firmware level is above 2. A TStreamSession then
 * delivers each reading to a sink that prints it or keeps it for JSON. A reading count, a time
 * limit, a signal or a silent start asks for a stop, and the command waits until the stream
 * reports stopped or the engine has repeated the stop too often. Afterwards it may save a
 * recording, then prints a closing status with received and missing counts and turns the outcome
 * into an exit status.
 */
#include "cli/StreamCommand.h"

#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <charconv>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/CliSession.h"
#include "cli/ExitStatus.h"
#include "cli/JsonWriter.h"
#include "operations/OperationEngine.h"
#include "parameters/engine/ParameterEngine.h"
#include "platform/Paths.h"
#include "protocol/Device.h"
#include "stream/engine/StreamSession.h"
#include "text/NumberText.h"

namespace {

// After parsing, exactly one of count and seconds is set; the other stays 0, and Stream tests each
// with > 0.
struct TStreamOptions : TSensorOptions {
    long long count = 0;   // --count
    double seconds = 0;    // --seconds
    TReferenceChoice reference = TReferenceChoice::LowerBoundary;
    double referenceMm = 0;
    bool invert = false;
    bool saveKt7 = false;
    QString dataDir;
    bool exportFile = false;
    QString interval = QStringLiteral("100");
    bool csv = false;
    bool summary = false;
};

// Options that take a value check it as they are read and throw TCliUsageError on the first bad
// one. The rules that span several options run after the scan, so their order on the command line
// does not matter.
TStreamOptions ParseStreamOptions(const TCliArgs& args) {
    TStreamOptions o;
    bool hasCount = false, hasSeconds = false;
    args.Scan([&](const QString& option, const TCliArgs::TTakeValue& value) {
        if (option == "--count") {
            bool ok = false;
            o.count = value().toLongLong(&ok);
            if (!ok || o.count <= 0) throw TCliUsageError("--count needs a whole number of readings above 0");
            hasCount = true;
        } else if (option == "--seconds") {
            bool ok = false;
            o.seconds = value().toDouble(&ok);
            // !(seconds > 0) also rejects NaN, which a plain seconds <= 0 would let through. The
            // 1e6 cap keeps seconds * 1000 at or below 1e9, inside the int given to the timer.
            if (!ok || !(o.seconds > 0) || o.seconds > 1e6)
                throw TCliUsageError("--seconds needs a number of seconds above 0");
            hasSeconds = true;
        } else if (option == "--reference") {
            const QString v = value();
            if (v == "lower") {
                o.reference = TReferenceChoice::LowerBoundary;
            } else if (v == "sensor") {
                o.reference = TReferenceChoice::FromSensor;
            } else {
                bool ok = false;
                // The number is read with '.' as the decimal separator whatever the locale, so
                // "12.5" gives a reference of 12.5 mm.
                o.referenceMm = static_cast<double>(Str2Float(v.toStdString(), ok, '.'));
                if (!ok) throw TCliUsageError("--reference needs lower, sensor or a value in mm, not '" + v + "'");
                o.reference = TReferenceChoice::Arbitrary;
            }
        } else if (option == "--invert") {
            o.invert = true;
        } else if (option == "--save-kt7") {
            o.saveKt7 = true;
        } else if (option == "--data-dir") {
            o.dataDir = value();
        } else if (option == "--export") {
            o.exportFile = true;
        } else if (option == "--interval") {
            o.interval = value();
            // The interval is checked with the same test used when the export starts; any '\r' in
            // the message becomes a blank, so the error fits on one line.
            const TExportIntervalCheck c = CheckExportInterval(o.interval.toStdString());
            if (c != TExportIntervalCheck::Ok)
                throw TCliUsageError(QString::fromLatin1(c == TExportIntervalCheck::Missing
                                                             ? kExportNoIntervalAtStart
                                                             : kExportWrongIntervalAtStart)
                                         .replace('\r', ' '));
        } else if (option == "--csv") {
            o.csv = true;
        } else if (option == "--summary") {
            o.summary = true;
        } else {
            return TakeSensorOption(option, value, o);
        }
        return true;
    });
    // Any protocol other than 0 is refused before the sensor options are checked.
    if (o.protocol != 0) throw TCliUsageError(QString::fromLatin1(kModbusRefusedText));
    RequireSensor(args, o);
    // hasCount == hasSeconds holds both when neither and when both were given, so exactly one must
    // be present.
    if (hasCount == hasSeconds) throw TCliUsageError("stream: give either --count N or --seconds S");
    if (o.csv && o.json) throw TCliUsageError("stream: --csv and --json exclude each other");
    return o;
}

// A value in mm with "." and the shortest text that reads back the same.
QString ValueText(double v) {
    // to_chars without a format gives the shortest text that reads back the same: 0.1 prints as
    // "0.1". 64 bytes are more than any double needs.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
}

// Ctrl+C and SIGTERM become a readable byte, so the event loop can stop the
// sensor's stream before the program ends.
int gSignalPipe[2] = {-1, -1};

// Runs in signal context, so it only writes one byte. The pipe is non-blocking, so a full pipe
// makes the write fail instead of blocking the handler, and the result is ignored.
void OnSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &c, 1);
}

// Routes SIGINT and SIGTERM into the event loop for as long as it lives: the constructor installs
// the handlers, and the destructor restores the previous ones and closes the pipe. If pipe2 fails,
// no handler is installed and the destructor does nothing, so the signals keep their earlier
// behaviour.
class TSignalStop {
public:
    explicit TSignalStop(const std::function<void()>& onSignal) {
        if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
        // The notifier fires when the read end holds data. The handler drains every pending byte
        // before calling onSignal, so a burst of signals leads to one call per wake-up.
        notifier_ = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [onSignal] {
            char buf[16];
            while (::read(gSignalPipe[0], buf, sizeof buf) > 0) {
            }
            onSignal();
        });
        struct sigaction sa {};
        // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
        // EINTR.
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &sa, &oldInt_);
        ::sigaction(SIGTERM, &sa, &oldTerm_);
    }
    // The old handlers come back before the notifier and the pipe go away, so a signal after this
    // point no longer reaches OnSignal.
    ~TSignalStop() {
        if (!notifier_) return;
        ::sigaction(SIGINT, &oldInt_, nullptr);
        ::sigaction(SIGTERM, &oldTerm_, nullptr);
        notifier_.reset();
        ::close(gSignalPipe[0]);
        ::close(gSignalPipe[1]);
        // -1 marks the pipe as closed for a later TSignalStop.
        gSignalPipe[0] = gSignalPipe[1] = -1;
    }

private:
    std::unique_ptr<QSocketNotifier> notifier_;
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

// Stops asked again at most this often before the stop counts as not confirmed.
constexpr int kMaxStopAttempts = 20;

int Stream(const TStreamOptions& o, const QString& settingsFolder, QTextStream& out, QTextStream& err) {
    TCliSession session(settingsFolder, 0, err);
    TOperationEngine& engine = session.Engine();
    engine.SetEndPauseMs(0);
    TParameterEngine params(engine);  // the model set-up: firmware level and result encoding
    if (const int r = session.OpenSensor(o); r != kCliExitOk) return r;
    // A non-OK status from opening the sensor or from the identification is returned unchanged.
    if (const int r = session.RunOperation(opIdentify, [&] { return engine.Launch(opIdentify); }); r != kCliExitOk)
        return r;
    // A successful operation status is not enough: the selected device must exist and be marked
    // identified.
    if (const TDevice* d = engine.SelectedDevice(); !d || !d->Identified.load()) {
        session.Error(QStringLiteral("the sensor at address %1 did not identify itself; nothing was done").arg(o.address));
        return kCliExitFailure;
    }
    if (engine.Context().FirmwareLevel.load() > 2) {
        // Its result type decides the zero of the codes, as on entering the stream tab.
        engine.ClearReceiveBuffer();
        const int r = session.RunOperation(opReadResultType, [&] { return engine.Launch(opReadResultType); });
        if (r != kCliExitOk) return r;
    }

    TStreamSession stream(engine);
    stream.SetDisplayPeriodMs(0);
    stream.SetExportFolder(settingsFolder);
    stream.SetReferenceChoice(o.reference, o.referenceMm);
    stream.SetInverted(o.invert);
    stream.SetExportIntervalText(o.interval);
    stream.SetExportEnabled(o.exportFile);
    // With --count the session gets the limit too, besides the sink below asking for the stop once
    // n reaches it.
    if (o.count > 0) stream.SetReadingLimit(o.count);
    QObject::connect(&stream, &TStreamSession::message, [&](const QString& text) { session.Error(text); });

    const bool perReading = !o.summary;
    const bool json = o.json;
    // Kept until the end, because the JSON document is written only after the received and missing
    // counts are known.
    std::vector<std::pair<uint16_t, double>> kept;  // for --json
    int64_t n = 0;
    bool stopAsked = false;
    bool finished = false;
    bool confirmed = false;
    bool gaveUp = false;
    // The count, the time limit, a signal and the silence timer all lead here. The flags make only
    // the first call send Stop, and no call does so once the stream has finished.
    auto askStop = [&] {
        if (stopAsked || finished) return;
        stopAsked = true;
        stream.Stop();
    };
    if (perReading && o.csv) out << "n,code,value\n";
    // Called once per reading code. An invalid step is kept as NaN, which prints "NaN" in CSV and
    // becomes null in JSON. n counts every reading, also with --summary, so the count limit works
    // there as well.
    stream.SetReadingSink([&](uint16_t code, const TStreamStep& step) {
        const double v = step.Valid ? step.Value : std::nan("");
        if (perReading) {
            if (json) {
                kept.emplace_back(code, v);
            } else {
                out << n << ',' << code << ',' << (step.Valid ? ValueText(v) : QStringLiteral("NaN")) << '\n';
            }
        }
        ++n;
        // The stop is deferred to the event loop with a zero-delay timer instead of being called
        // inside the sink. Readings that arrive before the stop takes effect queue further calls,
        // which askStop's flag turns into no-ops.
        if (o.count > 0 && n >= o.count) QTimer::singleShot(0, [&] { askStop(); });
    });
    // stopped carries whether the stop was confirmed; Recheck lets WaitUntil see that finished is
    // now set.
    QObject::connect(&stream, &TStreamSession::stopped, [&](bool ok) {
        finished = true;
        confirmed = ok;
        session.Recheck();
    });
    // A sensor that keeps streaming after every stop is given up on.
    QObject::connect(&engine, &TOperationEngine::operationFinished, [&](int code, bool) {
        // Checked after each finished stop operation. For example, once the 20th stop has ended
        // with no stopped signal yet, the wait ends with gaveUp set.
        if (code == opStopStream && stream.StopAttempts() >= kMaxStopAttempts && !finished) {
            gaveUp = true;
            finished = true;
            session.Recheck();
        }
    });

    TSignalStop signalStop([&] { askStop(); });
    // Started only with --seconds; 2.5 s becomes a 2500 ms single shot.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&] { askStop(); });
    // Nothing at all within the response time-out: the sensor does not stream.
    QTimer silence;
    silence.setSingleShot(true);
    bool silent = false;
    QObject::connect(&silence, &QTimer::timeout, [&] {
        // Fires once after the response time-out; any reading received by then makes it do
        // nothing.
        if (stream.ReceivedCount() > 0) return;
        silent = true;
        askStop();
    });

    const TStreamStart started = stream.Start();
    // On a failed start a lost port gives the port status. An ExportRefused start gets no extra
    // message here, and every other failure gives status 1.
    if (started != TStreamStart::Started) {
        if (engine.PortLost()) return kCliExitPort;
        if (started != TStreamStart::ExportRefused) session.Error(QStringLiteral("the stream could not be started"));
        return kCliExitFailure;
    }
    if (o.seconds > 0) limit.start(static_cast<int>(std::lround(o.seconds * 1000)));
    silence.start(engine.ResponseTimeoutMs());
    // Only finished ends the wait; it is set by the stopped signal or by giving up on the stop.
    session.WaitUntil([&] { return finished; });
    out.flush();
    if (engine.PortLost()) return kCliExitPort;
    // With no reading at all, a silent start or an unconfirmed stop counts as a time-out. For
    // example, with --seconds 0.1 and a longer response time-out, a confirmed stop before any
    // reading still goes on to the normal status with received 0.
    if (stream.ReceivedCount() == 0 && (silent || !confirmed)) {
        // The start went out but nothing came back.
        session.Error(QStringLiteral("the sensor sent no readings"));
        return kCliExitTimeout;
    }

    QString status;
    // gaveUp is tested first, so its text wins over the plain unconfirmed one.
    if (gaveUp) status = QStringLiteral("The stop was not confirmed: the sensor keeps streaming");
    else if (!confirmed) status = QStringLiteral("The stop was not confirmed");
    else status = QString::fromLatin1(kStreamStoppedText);

    if (o.saveKt7) {
        // Without --data-dir the data folder is derived from the settings folder.
        const QString dir =
            o.dataDir.isEmpty() ? QString::fromStdString(platform::DataFolder(settingsFolder.toStdString())) : o.dataDir;
        const TRecordingSaveResult saved = stream.SaveRecording(dir.toStdString());
        if (saved.Ok) {
            // The saved path goes to stderr, so stdout keeps only readings or the JSON document. A
            // failed save is reported but does not change the exit status.
            err << QString::fromStdString(saved.Path) << "\n";
        } else {
            session.Error(QString::fromStdString(saved.Error));
        }
    }
    const int64_t received = stream.ReceivedCount();
    const int64_t missing = stream.GapCount();
    if (json) {
        TJsonWriter w;
        w.BeginObject().Key("status").String(status);
        w.Key("received").Int(received).Key("missing").Int(missing);
        // With --summary the readings array is left out; kept is empty then anyway, because the
        // sink fills it only per reading.
        if (perReading) {
            w.Key("readings").BeginArray();
            int64_t i = 0;
            for (const auto& [code, v] : kept) {
                // n is renumbered from 0 in kept order, which matches the sink's n, since every
                // reading is kept while perReading holds.
                w.BeginObject().Key("n").Int(i++).Key("code").Int(code).Key("value");
                if (std::isnan(v)) w.Null();
                else w.Double(v);
                w.EndObject();
            }
            w.EndArray();
        }
        w.EndObject();
        out << w.Text() << "\n";
    } else if (o.summary) {
        out << status << ": received " << received << ", missing " << missing << "\n";
    } else {
        // In per-reading CSV mode the closing line goes to stderr, so stdout holds only
        // n,code,value lines.
        err << status << ": received " << received << ", missing " << missing << "\n";
    }
    out.flush();
    err.flush();
    session.ClosePort();
    // Success needs a confirmed stop with no give-up; a failed save alone does not change this.
    return confirmed && !gaveUp ? kCliExitOk : kCliExitFailure;
}

}  // namespace

QString StreamUsage() {
    return QStringLiteral(
        "Usage: quorvis-cli stream --port PATH --address N --baud B (--count N | --seconds S)\n"
        "                          [--reference lower|sensor|MM] [--invert] [--save-kt7] [--data-dir DIR]\n"
        "                          [--export] [--interval N] [--csv | --json] [--summary]\n"
        "\n"
        "Identifies the sensor, reads its result type where its firmware has one, starts its\n"
        "results stream and prints every reading it sends, in order, as n,code,value (n counts\n"
        "from 0, value in mm after reference and inversion with \".\", NaN for \"no data\" or \"out\n"
        "of range\"). After N readings, S seconds, or Ctrl+C / SIGTERM it stops the stream and\n"
        "waits until the line is quiet (the stop is sent again while readings still arrive).\n"
        "\n"
        "  --count N         stop after N readings (later ones are not printed, stored or exported)\n"
        "  --seconds S       stop after S seconds\n"
        "  --reference R     lower (default): from the lower boundary; sensor: from the sensor;\n"
        "                    MM: this value in mm is subtracted\n"
        "  --invert          readings with the opposite sign\n"
        "  --save-kt7        save the recording as \"Save as *.kt7\" does; its path goes to stderr\n"
        "  --data-dir DIR    where --save-kt7 saves (default: the folder \"Data\" in the settings folder)\n"
        "  --export          write \"Thread.txt\" in the settings folder, every N-th reading\n"
        "  --interval N      that N (default 100)\n"
        "  --csv             a header line n,code,value first\n"
        "  --json            one document: {\"status\": ..., \"received\": N, \"missing\": K,\n"
        "                    \"readings\": [{\"n\": 0, \"code\": 1000, \"value\": 1.0}, ...]} (null for a gap)\n"
        "  --summary         no reading lines, only the closing status and the counts\n"
        "\n"
        "\"missing\" counts the readings that were \"no data\" or \"out of range\". Without --summary\n"
        "the closing line goes to stderr.\n"
        "\n"
        "Exit status: 0 stopped and confirmed, 1 the stop was not confirmed (or no identification),\n"
        "2 bad arguments (the stream runs only over the ASCII protocol), 3 the sensor sent nothing\n"
        "within the response time-out, 4 the port cannot be opened or stopped working.\n");
}

int RunStreamCommand(const QStringList& words, const QString& settingsFolder, QTextStream& out, QTextStream& err) {
    const TCliArgs args(QStringLiteral("stream"), words);
    if (args.HelpWanted()) {
        out << StreamUsage();
        return kCliExitOk;
    }
    return RunReportingUsageErrors(err, [&] { return Stream(ParseStreamOptions(args), settingsFolder, out, err); });
}
