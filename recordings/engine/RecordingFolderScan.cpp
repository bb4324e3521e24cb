/*
 * Runs ScanRecordingFolder on a std::jthread and relays its progress, rows and end to this
 * object's thread through a TThreadHandover, which calls TakePosted there with the posted items in
 * order. Each item carries the generation its scan was started with. Start and Stop both advance
 * generation_, so TakePosted drops whatever an older scan left queued. Start calls Stop first,
 * which joins the old thread, so at most one scan thread runs.
 */
#include "recordings/engine/RecordingFolderScan.h"

#include <utility>

TRecordingFolderScan::TRecordingFolderScan(QObject* parent)
    : QObject(parent),
      handover_(new TThreadHandover<TPosted>([this](std::deque<TPosted>& items) { TakePosted(items); }, this)) {
    // Registered so a row can travel through queued signal connections.
    qRegisterMetaType<TRecordingScanRow>();
}

void TRecordingFolderScan::TakePosted(std::deque<TPosted>& items) {
    // The check runs here: Stop() changes the generation on this same
    // thread, so what a stopped or replaced scan sent is dropped.
    for (TPosted& item : items) {
        if (generation_.load() != item.generation) continue;
        switch (item.kind) {
        case TPosted::Kind::Progress: emit progressChanged(item.percent); break;
        case TPosted::Kind::Row: emit rowFound(item.row); break;
        case TPosted::Kind::Done:
            // Cleared before finished() is emitted, so IsRunning is already false in its
            // receivers.
            running_ = false;
            emit finished();
            break;
        }
    }
}

TRecordingFolderScan::~TRecordingFolderScan() { Stop(); }

void TRecordingFolderScan::Start(const QString& folder, const TRecordingTableSeparators& separators) {
    Stop();
    // Stop has just advanced the counter. If Stop made it 3, this scan posts under 4, and anything
    // still queued under 2 or 3 fails the check in TakePosted.
    const uint64_t generation = generation_.load() + 1;
    generation_.store(generation);
    running_ = true;
    threadEnded_.store(false);
    // The folder is converted and the separators copied on this thread, so the scan thread shares
    // neither with the caller.
    thread_ = std::jthread([this, generation, folder = folder.toStdString(), separators](std::stop_token stop) {
        TRecordingScanCallbacks callbacks;
        callbacks.StopRequested = [&stop] { return stop.stop_requested(); };
        callbacks.Progress = [this, generation](int percent) {
            handover_->Post({TPosted::Kind::Progress, generation, percent, {}});
        };
        callbacks.Row = [this, generation](TRecordingScanRow row) {
            handover_->Post({TPosted::Kind::Row, generation, 0, std::move(row)});
        };
        ScanRecordingFolder(folder, separators, callbacks);
        // A stopped scan posts no Done, so it never reaches finished().
        if (!stop.stop_requested()) handover_->Post({TPosted::Kind::Done, generation, 0, {}});
        // Set after the last post, so once this reads true every item is already in the handover
        // queue.
        threadEnded_.store(true);
    });
}

void TRecordingFolderScan::Stop() {
    // Advanced before the join, so items posted while the thread winds down are also dropped.
    generation_.fetch_add(1);
    running_ = false;
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}
