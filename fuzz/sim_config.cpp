// The simulator's configuration file (ParseSimConfig): any text is read or
// refused with a message, and a bus that was read, printed with
// FormatSimConfig (--print-config), reads back as the same bus.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "sim/SimBus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TSimBusConfig bus;
    std::string error;
    if (!ParseSimConfig(std::string(reinterpret_cast<const char*>(data), size), bus, error)) {
        FUZZ_CHECK(error.rfind("line ", 0) == 0);
        return 0;
    }
    const std::string printed = FormatSimConfig(bus);
    TSimBusConfig back;
    FUZZ_CHECK(ParseSimConfig(printed, back, error));
    FUZZ_CHECK(FormatSimConfig(back) == printed);
    FUZZ_CHECK(back.sensors.size() == bus.sensors.size());
    return 0;
}
