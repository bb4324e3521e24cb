// Saving and loading a recording of 10 million readings, against a plain
// write and read of the same bytes. Both saves flush to the disk (the store's
// save does, so a failed save never destroys the previous file); both loads
// read a file that is in the page cache.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "recordings/RecordingStore.h"

namespace {

constexpr int kPoints = 10'000'000;

// Made once on first use: mkdtemp fills in the trailing X characters, and the process aborts if it
// cannot. The atexit handler removes the folder and every file saved in it.
const std::string& Folder() {
    static const std::string dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "benchkt7XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        std::atexit([] { std::filesystem::remove_all(Folder()); });
        return tmpl;
    }();
    return dir;
}

// Built once and never freed, so every benchmark shares the same 10 million points. Indices 7,
// 107, 207 and so on are missing readings in another colour; the rest rise by 0.001 per point.
TRecordingStore& FullStore() {
    static TRecordingStore* store = [] {
        auto* s = new TRecordingStore(true);
        s->SetCurrentTimes(44259.25, 44259.5);
        for (int i = 0; i < kPoints; ++i) {
            if (i % 100 == 7)
                s->AddPoint(0x0000FF, MissingReading());
            else
                s->AddPoint(0x00B0FB, 100.0 + 0.001 * i, 2.5, false, false, true);
        }
        return s;
    }();
    return *store;
}

// Saved once so both load benchmarks read the same file. A failed save aborts, because they would
// have nothing to read.
std::string SavedPath() {
    static const std::string path = [] {
        const TRecordingSaveResult r = FullStore().SaveToFile(Folder());
        if (!r.Ok) std::abort();
        return r.Path;
    }();
    return path;
}

// Every benchmark reports throughput against the same file size for kPoints, so the store and
// plain figures compare directly.
void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(RecordingFileSize(kPoints)));
}

// Each iteration writes the full store again; a failed save marks the benchmark with the store's
// error text.
void BM_StoreSave(benchmark::State& state) {
    TRecordingStore& store = FullStore();
    for (auto _ : state) {
        const TRecordingSaveResult r = store.SaveToFile(Folder());
        if (!r.Ok) state.SkipWithError(r.Error.c_str());
    }
    SetBytes(state);
}

// Writes exactly the recording file's size, looping because write may take fewer bytes than asked.
void BM_PlainWrite(benchmark::State& state) {
    const std::vector<char> bytes(RecordingFileSize(kPoints), 'x');
    const std::string path = Folder() + "/plain.bin";
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            // A failed or zero-byte write ends the loop instead of spinning.
            if (n <= 0) break;
            done += size_t(n);
        }
        ::fsync(fd);
        ::close(fd);
    }
    SetBytes(state);
}

void BM_StoreLoad(benchmark::State& state) {
    const std::string path = SavedPath();
    for (auto _ : state) {
        // A fresh store each iteration, so every load starts from empty.
        TRecordingStore store;
        if (store.ReadFromFileWithArray(path) != kReadComplete) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(store.CurrentSensor()->Points.data());
        const auto& points = store.CurrentSensor()->Points;
        // Counts the memory the loaded array reserves per reading, spare capacity included.
        state.counters["bytes_per_point"] = double(points.capacity() * sizeof(TRecordingPoint)) / double(points.size());
    }
    SetBytes(state);
}

void BM_PlainRead(benchmark::State& state) {
    const std::string path = SavedPath();
    for (auto _ : state) {
        // The buffer is allocated inside the loop, matching the store load, which also builds its
        // array on every read.
        std::vector<char> bytes(RecordingFileSize(kPoints));
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(bytes.data());
    }
    SetBytes(state);
}

}  // namespace

// Three iterations each, since a single iteration moves a file of 10 million points.
BENCHMARK(BM_StoreSave)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StoreLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
