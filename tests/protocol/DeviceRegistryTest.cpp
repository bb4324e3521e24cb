// The registry of found sensors.

#include <thread>

#include "ProtocolDoubles.h"
#include "protocol/DeviceRegistry.h"

namespace {

class DeviceRegistryTest : public ProtocolTest {
protected:
    TDeviceRegistry registry{ctx};
};

TEST_F(DeviceRegistryTest, RegisterStoresInOrderWithTheSearchRate) {
    // Register returns the new device, which takes the search rate as its ComPortSpeed.
    TDevice* a = registry.Register("0A", 9600);
    TDevice* b = registry.Register("1F", 115200);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(registry.DeviceCount(), 2);
    EXPECT_EQ(registry.At(0), a);
    EXPECT_EQ(registry.At(1), b);
    // At gives null for any index outside 0 to DeviceCount - 1.
    EXPECT_EQ(registry.At(2), nullptr);
    EXPECT_EQ(registry.At(-1), nullptr);
    EXPECT_EQ(a->ComPortSpeed, 9600);
    EXPECT_EQ(b->AdressStr, "1F");
    EXPECT_FALSE(b->Emergency);
    EXPECT_FALSE(b->threadResultIsExec);
    EXPECT_EQ(events.created, 2);  // each creation resets the stream reference

    registry.Clear();
    EXPECT_EQ(registry.DeviceCount(), 0);
    EXPECT_EQ(registry.At(0), nullptr);
}

TEST_F(DeviceRegistryTest, ChangeDeviceTakesDecimalOrHexText) {
    TDevice* a = registry.Register("0A", 9600);
    registry.Register("FF", 9600);
    const std::pair<const char*, TDevice*> cases[] = {
        {"10", a}, {"$0A", a}, {"0x0a", a}, {" 10", a}, {"256", nullptr}, {"11", nullptr}, {"0", nullptr},
        {"-10", nullptr},
    };
    for (auto [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(registry.FindByAddressText(text), expected);
    }
    // Decimal 255 finds the sensor registered as "FF".
    EXPECT_EQ(registry.FindByAddressText("255"), registry.At(1));
    EXPECT_EQ(registry.FindByAddress(10), a);
    // 266 is 0x10A, and it is not cut down to its low byte, so it does not find 0x0A.
    EXPECT_EQ(registry.FindByAddress(266), nullptr);
}

TEST_F(DeviceRegistryTest, ChangeDeviceThrowsOnNonNumbers) {
    registry.Register("0A", 9600);
    // Empty text, letters, a trailing space, a letter O, a bare prefix, a non-hex digit and a
    // number past the integer range all throw.
    for (const char* text : {"", "abc", "10 ", "1O", "$", "0x", "$G1", "99999999999"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(registry.FindByAddressText(text), TConversionError);
    }
}

TEST_F(DeviceRegistryTest, DuplicateAddressesRegisterTwiceAndTheFirstIsFound) {
    TDevice* first = registry.Register("05", 9600);
    TDevice* second = registry.Register("05", 19200);
    EXPECT_NE(first, second);
    EXPECT_EQ(registry.DeviceCount(), 2);
    // Lookup returns the earlier of the two registrations of an address.
    EXPECT_EQ(registry.FindByAddressText("5"), first);
}

TEST_F(DeviceRegistryTest, HoldsAtMost255Sensors) {
    for (int i = 0; i < 255; ++i) ASSERT_NE(registry.Register("01", 9600), nullptr);
    EXPECT_EQ(registry.DeviceCount(), 255);
    // The 256th registration is refused with null and leaves the count at 255.
    EXPECT_EQ(registry.Register("02", 9600), nullptr);
    EXPECT_EQ(registry.DeviceCount(), 255);
}

TEST_F(DeviceRegistryTest, WorkersMayReadWhileTheReceivePathRegisters) {
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            const int n = registry.DeviceCount();
            if (n > 0) {
                // Once the count is read, the device at the last index must already be complete,
                // with its two-character address.
                TDevice* d = registry.At(n - 1);
                ASSERT_NE(d, nullptr);
                EXPECT_EQ(d->AdressStr.size(), 2u);
            }
            registry.FindByAddress(200);
        }
    });
    for (int i = 0; i < 255; ++i) registry.Register("01", 9600);
    done = true;
    reader.join();
    EXPECT_EQ(registry.DeviceCount(), 255);
}

}  // namespace
