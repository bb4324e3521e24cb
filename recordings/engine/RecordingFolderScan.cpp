#include "recordings/engine/RecordingFolderScan.h"

#include <QMetaObject>

#include <utility>

TRecordingFolderScan::TRecordingFolderScan(QObject* parent) : QObject(parent) {
    qRegisterMetaType<TRecordingScanRow>();
}

TRecordingFolderScan::~TRecordingFolderScan() { Stop(); }

template <typename F>
void TRecordingFolderScan::Deliver(uint64_t generation, F fn) {
    // The posted call checks the generation where it runs: Stop() changes it
    // on this same thread, so a call queued before Stop() finds it stale.
    QMetaObject::invokeMethod(
        this,
        [this, generation, fn = std::move(fn)]() mutable {
            if (generation_.load() == generation) fn();
        },
        Qt::QueuedConnection);
}

void TRecordingFolderScan::Start(const QString& folder, const TRecordingTableSeparators& separators) {
    Stop();
    const uint64_t generation = generation_.load() + 1;
    generation_.store(generation);
    running_ = true;
    threadEnded_.store(false);
    thread_ = std::jthread([this, generation, folder = folder.toStdString(), separators](std::stop_token stop) {
        TRecordingScanCallbacks callbacks;
        callbacks.StopRequested = [&stop] { return stop.stop_requested(); };
        callbacks.Progress = [this, generation](int percent) {
            Deliver(generation, [this, percent] { emit progressChanged(percent); });
        };
        callbacks.Row = [this, generation](TRecordingScanRow row) {
            Deliver(generation, [this, row = std::move(row)] { emit rowFound(row); });
        };
        ScanRecordingFolder(folder, separators, callbacks);
        if (!stop.stop_requested())
            Deliver(generation, [this] {
                running_ = false;
                emit finished();
            });
        threadEnded_.store(true);
    });
}

void TRecordingFolderScan::Stop() {
    generation_.fetch_add(1);
    running_ = false;
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}
