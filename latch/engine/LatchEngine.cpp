#include "latch/engine/LatchEngine.h"

#include <QDir>
#include <QLocale>
#include <QTime>

#include <algorithm>

#include <vector>

#include "latch/LatchWorkbook.h"
#include "operations/OperationEngine.h"
#include "protocol/DeviceRegistry.h"
#include "shell/IniFile.h"  // SaveFileAtomically

namespace {

// Time on the line of a frame of n bytes at a rate (10 bits a byte), rounded
// up, plus a millisecond: the port must not be retuned (which empties its
// queues) before the bytes are out.
int LineTimeMs(size_t bytes, int rate) {
    if (rate <= 0) return 1;
    return static_cast<int>((bytes * 10 * 1000 + static_cast<size_t>(rate) - 1) / static_cast<size_t>(rate)) + 1;
}

}  // namespace

QString LongTimeText(const QTime& time) {
    // The locale's long format names the time zone; the table shows the time alone.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    format = format.trimmed();
    if (format.isEmpty()) format = QStringLiteral("HH:mm:ss");
    return QLocale::system().toString(time, format);
}

TLatchEngine::TLatchEngine(TOperationEngine& engine, QObject* parent)
    : QObject(parent), engine_(engine), engineAlive_(&engine), clock_([] { return LongTimeText(QTime::currentTime()); }) {
    engine_.RegisterWorker(opLatchAll, [this](TWorker& w) { LatchAllWorker(w); });
    engine_.RegisterEndHandler(opLatchAll, [this](const TOperationSupervisor&) {
        // The wait of "Latch all" had a time-out of its own; the next
        // operation gets the one in force before.
        engine_.SetResponseTimeout(savedTimeoutMs_);
        if (TDevice* sel = engine_.SelectedDevice(); sel && engine_.PortSpeed() != sel->ComPortSpeed)
            engine_.SetPortSpeed(sel->ComPortSpeed);
    });
    // "Read all" ended by its time-out stops in the middle of the list, the
    // port at some other sensor's rate: back to the selected one, so the next
    // operation talks to it.
    engine_.RegisterEndHandler(opReadAllLatched, [this](const TOperationSupervisor& m) {
        if (!m.TimedOut.load()) return;
        if (TDevice* sel = engine_.SelectedDevice()) {
            if (engine_.PortSpeed() != sel->ComPortSpeed) engine_.SetPortSpeed(sel->ComPortSpeed);
            engine_.ModelSetup(sel->AddressByte());
        }
    });
    connect(&engine_, &TOperationEngine::resultsRow, this,
            [this](int kind, int address, quint16 count, double mm, double range) {
                TLatchEvent e;
                e.kind = static_cast<TResultsRowKind>(kind);
                e.address = address;
                e.count = count;
                e.mm = mm;
                e.range = range;
                Append(e);
            });
}

TLatchEngine::~TLatchEngine() {
    // The engine may outlive this object: its operations must not call back
    // here. (A destroyed engine has already joined its workers.)
    if (!engineAlive_) return;
    engine_.RegisterWorker(opLatchAll, {});
    engine_.RegisterEndHandler(opLatchAll, {});
    engine_.RegisterEndHandler(opReadAllLatched, {});
}

void TLatchEngine::Append(const TLatchEvent& event) {
    TLatchEvent e = event;
    e.timeText = clock_().toStdString();
    const int number = table_.Append(e, engine_.Context().DecimalSeparator.load());
    emit rowAppended(number);
}

bool TLatchEngine::LaunchForSelected(int code) {
    engine_.ClearReceiveBuffer();
    if (engine_.Registry().DeviceCount() == 0 || !engine_.SelectedDevice()) return false;
    return engine_.Launch(code);
}

bool TLatchEngine::LatchSelected() { return LaunchForSelected(opLatch); }
bool TLatchEngine::ReadLatchSelected() { return LaunchForSelected(opReadLatch); }
bool TLatchEngine::ReadLastSelected() { return LaunchForSelected(opReadLast); }
bool TLatchEngine::ReadAll() { return LaunchForSelected(opReadAllLatched); }

bool TLatchEngine::LatchAll() {
    engine_.ClearReceiveBuffer();
    TDeviceRegistry& reg = engine_.Registry();
    if (reg.DeviceCount() == 0 || !engine_.SelectedDevice() || engine_.IsOperationRunning()) return false;
    std::vector<int> rates;
    for (int k = 0; k < reg.DeviceCount(); ++k)
        if (const TDevice* d = reg.At(k)) rates.push_back(d->ComPortSpeed);
    const auto plan = LatchAllPlan(rates, engine_.PortSpeed());
    // Every wait of the plan, with room to spare: the supervisor must not
    // end the broadcasts as an unanswered request.
    const int wait = LatchAllWaitMs(engine_.Context().SearchDelay.load());
    const int budget = static_cast<int>(plan.size()) * (wait + 20) + TOperationEngine::kStandardResponseTimeoutMs;
    savedTimeoutMs_ = engine_.ResponseTimeoutMs();
    if (engine_.Launch(opLatchAll, budget)) return true;
    engine_.SetResponseTimeout(savedTimeoutMs_);
    return false;
}

void TLatchEngine::LatchAllWorker(TWorker& w) {
    TDeviceRegistry& reg = engine_.Registry();
    TDevice* any = reg.At(0);
    if (!any) return;
    std::vector<int> rates;
    for (int k = 0; k < reg.DeviceCount(); ++k)
        if (const TDevice* d = reg.At(k)) rates.push_back(d->ComPortSpeed);
    const int wait = LatchAllWaitMs(engine_.Context().SearchDelay.load());
    for (const TLatchBroadcast& b : LatchAllPlan(rates, engine_.PortSpeed())) {
        if (b.switchRate) engine_.SetPortSpeed(b.rate);
        // A broadcast the port did not take is not reported as sent (the
        // port's problem is shown by the link).
        if (!any->ReadAllSwitchResult()) return;
        const int onLine = LineTimeMs(any->DCommand.size(), engine_.PortSpeed());
        if (!w.Sleep(b.waitAfter ? std::max(wait, onLine) : onLine)) return;
    }
    w.RunOnMain([this] {
        TLatchEvent e;
        e.kind = TResultsRowKind::EverythingLatched;
        Append(e);
        engine_.ShowStatus(1, QString::fromLatin1(kResultsLatchedText));
        // Back at the selected sensor's rate (retuning empties the queues,
        // so only when it differs).
        if (TDevice* sel = engine_.SelectedDevice(); sel && engine_.PortSpeed() != sel->ComPortSpeed)
            engine_.SetPortSpeed(sel->ComPortSpeed);
    });
}

void TLatchEngine::ClearTable() {
    table_.Clear();
    emit tableCleared();
}

QString TLatchEngine::ReportPath() const { return QDir(engine_.DataFolder()).filePath(QStringLiteral("Report.txt")); }

QString TLatchEngine::WorkbookPath() const {
    return QDir(engine_.DataFolder()).filePath(QStringLiteral("Report.xlsx"));
}

bool TLatchEngine::ExportReport(const QString& path, QString* error) const {
    std::string why;
    if (SaveFileAtomically(path.toStdString(), LatchReportText(table_.ShownRows()), &why)) return true;
    if (error) *error = QString::fromStdString(why);
    return false;
}

bool TLatchEngine::ExportWorkbook(const QString& path, QString* error) const {
    std::string why;
    if (WriteLatchWorkbook(path.toStdString(), table_.ShownRows(), engine_.Context().DecimalSeparator.load(), &why))
        return true;
    if (error) *error = QString::fromStdString(why);
    return false;
}
