#pragma once
// The folder scan of the saved-readings window: finds the recordings beside
// the program on a thread of its own and hands the window its progress and
// one table row per file, in the order the files are read. Signals arrive on
// the thread this object lives in (queued), so the receiver may touch its
// widgets directly.

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <thread>

#include "recordings/engine/RecordingFolderWalk.h"
#include "threading/ThreadHandover.h"

class TRecordingFolderScan : public QObject {
    Q_OBJECT
public:
    explicit TRecordingFolderScan(QObject* parent = nullptr);
    ~TRecordingFolderScan() override;  // stops a running scan

    // Starts a scan of folder (see RecordingFolderWalk.h for what it
    // searches); a scan still running is stopped first.
    void Start(const QString& folder, const TRecordingTableSeparators& separators = {});
    // Ends the scan: returns once its thread has ended, after at most the
    // file being read. Nothing of that scan is delivered afterwards, not
    // even what it sent before and the receiver has not had yet.
    void Stop();
    // True from Start until finished() is delivered or Stop is called.
    bool IsRunning() const { return running_; }
    // True once the scan thread has read every file or stopped; what it sent
    // may still be waiting in this thread's queue. False before Start.
    bool ThreadEnded() const { return threadEnded_.load(); }

signals:
    // 0 first, then (i + 1) * 100 / n as file i of n is read.
    void progressChanged(int percent);
    // One recording, in the order found. A file that cannot be opened or is
    // shorter than a header gives no row.
    void rowFound(const TRecordingScanRow& row);
    // Every file has been read (not sent after Stop).
    void finished();

private:
    // What the scan thread hands to this object's thread, in order, tagged
    // with its scan.
    struct TPosted {
        enum class Kind { Progress, Row, Done } kind;
        uint64_t generation = 0;
        int percent = 0;
        TRecordingScanRow row;
    };
    void TakePosted(std::deque<TPosted>& items);
    TThreadHandover<TPosted>* handover_;

    std::jthread thread_;
    // Counts scans; a delivery made for an older one is dropped. Written on
    // this object's thread, read by the scan thread when it posts.
    std::atomic<uint64_t> generation_{0};
    bool running_ = false;
    std::atomic<bool> threadEnded_{false};
};

Q_DECLARE_METATYPE(TRecordingScanRow)
