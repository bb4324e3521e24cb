// A .kt7 recording file of arbitrary bytes.
//
// The reader gives one of its results and never allocates more than the
// file's size: a complete read holds exactly the announced points, which the
// file must have had room for. Encoded again, a completely read file comes out
// as its first 324 + 21 * NPoints bytes, except the edit mark, which a read
// resets. The table texts and chart colours take whatever was read.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "recordings/RecordingStore.h"
#include "recordings/RecordingTexts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int withPoints = 0; withPoints < 2; ++withPoints) {
        TRecordingStore store;
        const int result = store.ReadFromBytes(data, size, "input.kt7", withPoints != 0, false);
        FUZZ_CHECK(result == kReadComplete || result == kReadTooShort || result == kReadDamaged ||
                   result == kReadNoSensors);
        FUZZ_CHECK((store.RecordCount() == 0) == (size < kRecordingHeaderSize));
        if (store.RecordCount() == 0) continue;
        const TRecording& record = *store.CurrentRecord();
        const TSensorRecording* sensor = store.CurrentSensor();
        FUZZ_CHECK(record.Sensors.size() <= size_t(kMaxSensorSlots));
        // The texts and colours the windows show never fail on what was read.
        RecordingTableRow(record, sensor, '.', ':', ',');
        RecordingFileName(record.Head.TimeBegin, record.Head.TimeEnd, false);
        if (!sensor) continue;
        FUZZ_CHECK(sensor->Points.size() * kPointRecordSize <= size);
        FUZZ_CHECK(ChartPoints(sensor->Points).size() == sensor->Points.size());
        if (!withPoints || result != kReadComplete) continue;
        FUZZ_CHECK(sensor->Points.size() == size_t(sensor->NPoints));

        // Written again, the recording is the bytes that were read.
        const size_t length = size_t(RecordingFileSize(sensor->NPoints));
        FUZZ_CHECK(length <= size);
        std::vector<uint8_t> out(length);
        const auto head = EncodeRecordingHead(record.Head, *sensor, sensor->NPoints);
        std::copy(head.begin(), head.end(), out.begin());
        for (size_t i = 0; i < sensor->Points.size(); ++i)
            EncodePoint(sensor->Points[i], out.data() + kPointsOffset + i * kPointRecordSize);
        std::vector<uint8_t> expected(data, data + length);
        for (size_t i = 320; i < 324; ++i) expected[i] = 0;  // a read does not keep the edit mark
        FUZZ_CHECK(out == expected);
    }
    return 0;
}
