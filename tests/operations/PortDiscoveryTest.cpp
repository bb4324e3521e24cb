// Port names, the baud-rate table and the permission text.

#include <gtest/gtest.h>

#include <cerrno>

#include "operations/PortDiscovery.h"
#include "protocol/Device.h"
#include "operations/DriverTuning.h"
#include "platform/SerialDevice.h"
#include "tests/support/PtyPair.h"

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

// An adapter whose UART stops at 115200 bit/s: the speed check reports the
// rates it does not take, and the driver stays at the rate the line runs at.
TEST(SetComPortSpeed, FailsWhenTheLineDoesNotTakeTheRate) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    TSerialPortDriver drv;
    drv.SetLineProgrammer([](platform::SerialDevice& device, const platform::SerialSettings& s) {
        return s.baudRate <= 115200 && device.Configure(s);
    });
    ASSERT_TRUE(SelectPort(drv, QString::fromStdString(pty.path)));
    ASSERT_TRUE(drv.Connect());
    ASSERT_TRUE(SetComPortSpeed(drv, 9600));
    for (int rate : {230400, 460800, 921600}) {
        EXPECT_FALSE(SetComPortSpeed(drv, rate)) << rate;
        EXPECT_EQ(drv.ComPortSpeed(), br9600) << rate;
        EXPECT_EQ(drv.ComPortPollingDelay(), 50) << rate;
    }
    EXPECT_TRUE(SetComPortSpeed(drv, 115200));
    EXPECT_EQ(drv.ComPortSpeed(), br115200);
    // The defaults' switch keeps the driver honest too.
    EXPECT_TRUE(SetComPortSpeed(drv, 57600));
    drv.SetLineProgrammer([](platform::SerialDevice&, const platform::SerialSettings&) { return false; });
    EXPECT_FALSE(drv.ComPortSpeedSimply(br115200));
    EXPECT_EQ(drv.ComPortSpeed(), br57600);
    drv.Disconnect();
}

// The port list and the port box try a port with an exclusive open: a port
// another program holds, or one that is not there, is named as such.
TEST(PortAccessProblem, FreeHeldAndMissingPorts) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    const QString path = QString::fromStdString(pty.path);
    EXPECT_EQ(PortAccessProblem(path), QString());
    {
        platform::SerialDevice other;
        ASSERT_TRUE(other.Open(pty.path));
        const QString held = PortAccessProblem(path);
        EXPECT_TRUE(held.contains(path)) << held.toStdString();
        EXPECT_TRUE(held.contains("in use")) << held.toStdString();
    }
    // The probe closed the port again: it can be taken right after.
    platform::SerialDevice mine;
    EXPECT_TRUE(mine.Open(pty.path));
    mine.Close();
    const QString missing = PortAccessProblem("/dev/ttyQuorvisMissing7");
    EXPECT_TRUE(missing.contains("does not exist")) << missing.toStdString();
    EXPECT_TRUE(PortAccessProblem("COM999").contains("COM1 to COM256"));
}

TEST(PortOpenProblemText, NamesTheDialoutGroupForMissingPermission) {
    const QString denied = PortOpenProblemText("/dev/ttyUSB0", EACCES, "Permission denied");
    EXPECT_TRUE(denied.contains("/dev/ttyUSB0"));
    EXPECT_TRUE(denied.contains("\"dialout\""));
    const QString missing = PortOpenProblemText("/dev/ttyUSB9", ENOENT, "No such file");
    EXPECT_FALSE(missing.contains("dialout"));
    EXPECT_TRUE(missing.contains("No such file"));
}
