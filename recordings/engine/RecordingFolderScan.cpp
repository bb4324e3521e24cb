#include "recordings/engine/RecordingFolderScan.h"

#include <utility>

TRecordingFolderScan::TRecordingFolderScan(QObject* parent) : QObject(parent) {
    qRegisterMetaType<TRecordingScanRow>();
    // The check runs where the call arrives: Stop() changes the generation
    // on this same thread, so a call queued before Stop() finds it stale.
    connect(this, &TRecordingFolderScan::scanProgress, this,
            [this](quint64 generation, int percent) {
                if (Current(generation)) emit progressChanged(percent);
            }, Qt::QueuedConnection);
    connect(this, &TRecordingFolderScan::scanRow, this,
            [this](quint64 generation, const TRecordingScanRow& row) {
                if (Current(generation)) emit rowFound(row);
            }, Qt::QueuedConnection);
    connect(this, &TRecordingFolderScan::scanDone, this,
            [this](quint64 generation) {
                if (!Current(generation)) return;
                running_ = false;
                emit finished();
            }, Qt::QueuedConnection);
}

TRecordingFolderScan::~TRecordingFolderScan() { Stop(); }

void TRecordingFolderScan::Start(const QString& folder, const TRecordingTableSeparators& separators) {
    Stop();
    const uint64_t generation = generation_.load() + 1;
    generation_.store(generation);
    running_ = true;
    threadEnded_.store(false);
    thread_ = std::jthread([this, generation, folder = folder.toStdString(), separators](std::stop_token stop) {
        TRecordingScanCallbacks callbacks;
        callbacks.StopRequested = [&stop] { return stop.stop_requested(); };
        callbacks.Progress = [this, generation](int percent) { emit scanProgress(generation, percent); };
        callbacks.Row = [this, generation](TRecordingScanRow row) { emit scanRow(generation, row); };
        ScanRecordingFolder(folder, separators, callbacks);
        if (!stop.stop_requested()) emit scanDone(generation);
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
