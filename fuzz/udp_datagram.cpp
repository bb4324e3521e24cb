// Any bytes of any length as a received datagram.
//
// Only 512-byte datagrams are taken. A taken datagram always gives 168
// readings, each either a gap (NaN) or a finite value within the range's
// reach, and the recording grows by at most 168 points. The checksum verdict
// depends on bytes 0..509 and 511 only.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "ethernet/EthernetDatagram.h"
#include "ethernet/EthernetExport.h"
#include "ethernet/EthernetReception.h"
#include "recordings/RecordingStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!IsResultDatagramSize(size)) return 0;
    std::vector<uint8_t> d(data, data + size);
    const bool ok = DatagramChecksumOk(d.data());
    d[510] ^= 0x5A;
    FUZZ_CHECK(DatagramChecksumOk(d.data()) == ok);

    for (int choice = 0; choice < 3; ++choice) {
        TRecordingStore store;
        TEthernetReception reception(store);
        reception.Begin(choice, choice == kReferenceArbitrary ? std::optional<double>(1.5) : std::nullopt);
        reception.SetInverted(choice == 1);
        int n = 0;
        const TEthernetDatagram g = DecodeDatagram(d.data());
        const double reach = double(g.Range) * 4 + double(g.LowerBoundary) + 2;  // counts reach 65533
        const TEthernetDatagramResult r = reception.Process(d.data(), [&](const TEthernetValue& v) {
            FUZZ_CHECK(v.Index == uint64_t(n));
            FUZZ_CHECK(v.Valid == !std::isnan(v.Value));
            if (v.Valid) FUZZ_CHECK(std::fabs(v.Value) <= reach);
            EthernetExportNumber(v.Value, g.Range, ',');
            ++n;
        });
        FUZZ_CHECK(n == kReadingsPerDatagram);
        FUZZ_CHECK(store.PointCount() <= size_t(kReadingsPerDatagram));
        LastReadingText(r.Last, g.Range, '.');
        // A second datagram: the boundary is known now.
        const TEthernetDatagramResult again = reception.Process(d.data());
        FUZZ_CHECK(!again.LowerBoundaryChanged);
        FUZZ_CHECK(store.PointCount() <= size_t(2 * kReadingsPerDatagram));
    }
    return 0;
}
