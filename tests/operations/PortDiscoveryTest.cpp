// Port names, the baud-rate table and the permission text.

#include <gtest/gtest.h>

#include <cerrno>

#include "operations/PortDiscovery.h"
#include "protocol/Device.h"
#include "operations/DriverTuning.h"

TEST(ChoiceCOM, NumberOfTheName) {
    const std::pair<const char*, int> cases[] = {
        {"COM1", 0}, {"COM2", 1}, {"COM3", 2}, {"COM256", 255}, {"COM300", 0},
        {"COM0", 0}, {"/dev/ttyUSB0", 0}, {"com3", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ChoiceCOM(c.first), c.second) << c.first;
    EXPECT_THROW(ChoiceCOM("COMx"), TConversionError);
    EXPECT_THROW(ChoiceCOM("COM"), TConversionError);
}

TEST(SelectPort, PathsAndComNames) {
    TSerialPortDriver drv;
    drv.SetPortNameFunction([](int n) { return "/dev/ttyS" + std::to_string(n); });
    EXPECT_TRUE(SelectPort(drv, "/dev/pts/7"));
    EXPECT_EQ(drv.DevicePath(), "/dev/pts/7");
    EXPECT_TRUE(SelectPort(drv, "COM3"));
    EXPECT_EQ(drv.ComPort(), pnCOM3);
    EXPECT_EQ(drv.DevicePath(), "/dev/ttyS2");
    EXPECT_FALSE(SelectPort(drv, ""));
    EXPECT_THROW(SelectPort(drv, "COMx"), TConversionError);
    // ChoiceCOM would make these COM1: refused instead, the port stays.
    for (const char* name : {"COM0", "COM257", "COM999", "COM-1"}) {
        EXPECT_THROW(SelectPort(drv, name), TConversionError) << name;
        EXPECT_EQ(drv.ComPort(), pnCOM3) << name;
    }
}

TEST(IsComNameInRange, ComOneTo256Only) {
    for (const char* good : {"COM1", "COM2", "COM256"}) EXPECT_TRUE(IsComNameInRange(good)) << good;
    for (const char* bad : {"COM0", "COM257", "COM999", "COM-1", "COMx", "COM", "com3", "/dev/ttyS0"})
        EXPECT_FALSE(IsComNameInRange(bad)) << bad;
}

TEST(SetComPortSpeed, RateTable) {
    struct Case {
        int bits;
        TComPortBaudRate speed;
        uint16_t delay;
    };
    const Case cases[] = {
        {9600, br9600, 50},       {19200, br19200, 30},   {57600, br57600, 30},
        {115200, br115200, 30},   {230400, br230400, 30}, {921600, br921600, 30},
    };
    for (const Case& c : cases) {
        TSerialPortDriver drv;
        drv.SetComPortPollingDelay(7);
        EXPECT_TRUE(SetComPortSpeed(drv, c.bits)) << c.bits;
        EXPECT_EQ(drv.ComPortSpeed(), c.speed) << c.bits;
        EXPECT_EQ(drv.ComPortPollingDelay(), c.delay) << c.bits;
    }
    // A rate outside the table changes nothing and reports success.
    TSerialPortDriver drv;
    drv.SetComPortSpeed(br38400);
    drv.SetComPortPollingDelay(7);
    EXPECT_TRUE(SetComPortSpeed(drv, 14400));
    EXPECT_EQ(drv.ComPortSpeed(), br38400);
    EXPECT_EQ(drv.ComPortPollingDelay(), 7);
    SetBR115200(drv);
    EXPECT_EQ(drv.ComPortSpeed(), br115200);
}

TEST(PortOpenProblemText, NamesTheDialoutGroupForMissingPermission) {
    const QString denied = PortOpenProblemText("/dev/ttyUSB0", EACCES, "Permission denied");
    EXPECT_TRUE(denied.contains("/dev/ttyUSB0"));
    EXPECT_TRUE(denied.contains("\"dialout\""));
    const QString missing = PortOpenProblemText("/dev/ttyUSB9", ENOENT, "No such file");
    EXPECT_FALSE(missing.contains("dialout"));
    EXPECT_TRUE(missing.contains("No such file"));
}
