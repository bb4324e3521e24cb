#pragma once
// The latch operations on the operation engine and the results table they
// fill: latch, read the latch, read the last result of the selected sensor
// (operations 9, 10, 11), read the latch of every found sensor (operation
// 14), and "Latch all": one broadcast latch per baud rate of the found
// sensors, run as an engine operation of its own so the window keeps
// working while it waits between the rates. Every answer the decoders turn
// into a row lands in the table with the local time; the front ends show
// the table and export it. QtCore only.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>

#include "latch/LatchTable.h"

#include "operations/OperationEngine.h"

// The operation code of "Latch all" (outside the codes of the sensor
// operations the engine registers itself).
inline constexpr int opLatchAll = 20;

// A time of day in the system's long time format, without a time zone.
QString LongTimeText(const class QTime& time);

class TLatchEngine : public QObject {
    Q_OBJECT
public:
    // Registers "Latch all" with the engine and follows its results rows.
    explicit TLatchEngine(TOperationEngine& engine, QObject* parent = nullptr);
    ~TLatchEngine() override;

    // The buttons of the tab. Each empties the receive buffer and, when a
    // sensor is registered and the address box names one of them, starts
    // its operation; false when nothing was started.
    bool LatchSelected();        // "Latch the result" (9)
    bool ReadLatchSelected();    // "Read from latch" (10)
    bool ReadLastSelected();     // "Read the last result" (11)
    bool ReadAll();              // "Read all" (14)
    bool LatchAll();             // "Latch all"
    // "Clear table": the next row is number 1 again.
    void ClearTable();

    const TLatchTable& Table() const { return table_; }

    // "Report.txt" and "Report.xlsx" in the data folder.
    QString ReportPath() const;
    QString WorkbookPath() const;
    // Writes the shown table to path (atomically). False, with the reason in
    // *error, when it could not be written.
    bool ExportReport(const QString& path, QString* error = nullptr) const;
    bool ExportWorkbook(const QString& path, QString* error = nullptr) const;

    // The clock of the time column; tests fix it.
    void SetClock(std::function<QString()> clock) { clock_ = std::move(clock); }

signals:
    // A row was appended: its number (1 = first data row) and its cells.
    void rowAppended(int rowNumber);
    // The table holds the title row and one empty row again.
    void tableCleared();

private:
    bool LaunchForSelected(int code);
    void Append(const TLatchEvent& event);
    // The worker of "Latch all".
    void LatchAllWorker(class TWorker& w);

    TOperationEngine& engine_;
    QPointer<TOperationEngine> engineAlive_;
    TLatchTable table_;
    std::function<QString()> clock_;
    int savedTimeoutMs_ = 0;
};
