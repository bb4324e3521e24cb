/*
 * Tests platform::SerialDevice against a PtyPair: each test opens the pair's path, configures the
 * line and then watches it from the far end through LineSpeed, LineSettings, Drain, Send and
 * CloseMaster. Open failures are checked through the code and text of SerialError, and the termios
 * mapping is checked on a bare termios block through FillTermios. Time limits are measured with
 * TickCountMs, and Read is polled because it returns at once with Data, Nothing or Lost.
 */
#include "platform/SerialDevice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/TickCount.h"
#include "tests/support/PtyPair.h"

using namespace platform;

namespace {

// Polls Read until at least want bytes have come or timeoutMs has passed, sleeping 1 ms after any
// status other than Data; a Lost line therefore just runs to the deadline, and the result may be
// short, or longer than want since each Read takes up to 256 bytes.
std::string ReadFor(SerialDevice& dev, size_t want, int timeoutMs) {
    std::string got;
    uint64_t end = TickCountMs() + static_cast<uint64_t>(timeoutMs);
    uint8_t buf[256];
    while (got.size() < want && TickCountMs() < end) {
        size_t n = 0;
        if (dev.Read(buf, sizeof buf, n) == ReadStatus::Data)
            got.append(reinterpret_cast<char*>(buf), n);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return got;
}

}  // namespace

// A held device is exclusive: the second Open fails with InUse and a text for the operator, and it
// succeeds only once the first holder closes.
TEST(SerialDevice, SecondOpenOfAHeldDeviceFailsAsInUse) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    SerialDevice first, second;
    SerialError err;
    ASSERT_TRUE(first.Open(pty.path, &err)) << err.text;

    EXPECT_FALSE(second.Open(pty.path, &err));
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(err.InUse());
    EXPECT_NE(err.text.find("in use by another program"), std::string::npos) << err.text;

    // Released on close: the next program gets it.
    first.Close();
    EXPECT_TRUE(second.Open(pty.path, &err)) << err.text;
}

TEST(SerialDevice, OpenFailuresTellTheOperatorWhatIsWrong) {
    SerialDevice dev;
    SerialError err;
    // A missing path gives ENOENT and is not reported as a permission problem.
    EXPECT_FALSE(dev.Open("/dev/quorvis-no-such-port", &err));
    EXPECT_EQ(err.code, ENOENT);
    EXPECT_FALSE(err.PermissionDenied());
    EXPECT_NE(err.text.find("does not exist"), std::string::npos);

    // A regular file is no serial device.
    EXPECT_FALSE(dev.Open("/proc/self/exe", &err));
    EXPECT_FALSE(dev.IsOpen());

    // Root opens anything, so the permission case is checked on its text.
    SerialError denied = OpenFailure(EACCES, "/dev/ttyUSB0");
    EXPECT_TRUE(denied.PermissionDenied());
    EXPECT_FALSE(denied.InUse());
    EXPECT_NE(denied.text.find("dialout"), std::string::npos);
    EXPECT_NE(denied.text.find("/dev/ttyUSB0"), std::string::npos);
}

TEST(SerialDevice, ConfigureProgramsRawLineAtEachProtocolRate) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    SerialDevice dev;
    ASSERT_TRUE(dev.Open(pty.path));
    // Each rate must map to its own speed constant, including 110 and 4800.
    const struct { int rate; speed_t constant; } cases[] = {
        {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
        {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
        {110, B110},       {4800, B4800},
    };
    for (const auto& c : cases) {
        SerialSettings s;
        s.baudRate = c.rate;
        SerialError err;
        ASSERT_TRUE(dev.Configure(s, &err)) << c.rate << ": " << err.text;
        EXPECT_EQ(pty.LineSpeed(), c.constant) << c.rate;
    }
    // The raw-line checks run on the last configuration, 4800 baud: 8 data bits, no parity, one
    // stop bit, no flow control, no canonical mode, echo or signals, no input translation and no
    // output processing.
    termios t = pty.LineSettings();
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
}

TEST(SerialDevice, FrameAndHandshakeSettingsMapOntoTermios) {
    // A pseudo-terminal forces 8 bits without parity, so the mapping is
    // checked on the block itself.
    const struct {
        int dataBits;
        SerialParity parity;
        SerialStopBits stop;
        tcflag_t size, parityBits;
        // OneAndHalf sets CSTOPB just as Two does; Mark is PARENB with PARODD and CMSPAR, while
        // Space is PARENB with CMSPAR alone.
        bool cstopb;
    } cases[] = {
        {8, SerialParity::None, SerialStopBits::One, CS8, 0, false},
        {7, SerialParity::Odd, SerialStopBits::Two, CS7, PARENB | PARODD, true},
        {6, SerialParity::Even, SerialStopBits::One, CS6, PARENB, false},
        {5, SerialParity::Mark, SerialStopBits::OneAndHalf, CS5, PARENB | PARODD | CMSPAR, true},
        {8, SerialParity::Space, SerialStopBits::One, CS8, PARENB | CMSPAR, false},
    };
    for (const auto& c : cases) {
        termios t{};
        t.c_cflag = CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS;  // stale bits get cleared
        SerialSettings s;
        s.dataBits = c.dataBits;
        s.parity = c.parity;
        s.stopBits = c.stop;
        ASSERT_TRUE(FillTermios(t, s));
        EXPECT_EQ(t.c_cflag & CSIZE, c.size) << c.dataBits;
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parityBits) << c.dataBits;
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.cstopb) << c.dataBits;
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        // CLOCAL and CREAD stay set in every case.
        EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    }
    // A default block with both handshakes switched on shows that RTS/CTS and XON/XOFF are set
    // independently.
    termios t{};
    SerialSettings s;
    s.rtsCts = true;
    s.xonXoff = true;
    ASSERT_TRUE(FillTermios(t, s));
    EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
    EXPECT_EQ(t.c_cc[VSTART], 0x11);
    EXPECT_EQ(t.c_cc[VSTOP], 0x13);
    // With VMIN and VTIME both 0, a read returns at once, even when no byte is waiting.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
}

TEST(SerialDevice, UnsupportedRateIsRefusedAndLeavesTheLineAsItWas) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    SerialDevice dev;
    ASSERT_TRUE(dev.Open(pty.path));
    // Default settings leave the line at 9600, the speed checked after the refused rate.
    ASSERT_TRUE(dev.Configure(SerialSettings{}));
    SerialSettings s;
    s.baudRate = 14400;
    SerialError err;
    // A refused rate gives EINVAL and does not touch the line.
    EXPECT_FALSE(dev.Configure(s, &err));
    EXPECT_EQ(err.code, EINVAL);
    EXPECT_EQ(pty.LineSpeed(), static_cast<speed_t>(B9600));
    EXPECT_FALSE(BaudRateSupported(56000));
    EXPECT_TRUE(BaudRateSupported(921600));
}

TEST(SerialDevice, BytesTravelBothWaysAndReadNeverWaits) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    SerialDevice dev;
    ASSERT_TRUE(dev.Open(pty.path));
    ASSERT_TRUE(dev.Configure(SerialSettings{}));

    uint8_t buf[64];
    // n starts at 99 to show that a Read with nothing waiting resets it to 0.
    size_t n = 99;
    EXPECT_EQ(dev.Read(buf, sizeof buf, n), ReadStatus::Nothing);
    EXPECT_EQ(n, 0u);

    const std::string frame = "#01ON\r";
    ASSERT_TRUE(dev.WriteAll(reinterpret_cast<const uint8_t*>(frame.data()), frame.size()));
    std::string far;
    // Gives the far end up to about 200 ms, 1 ms per try, to see the whole frame.
    for (int i = 0; i < 200 && far.size() < frame.size(); ++i) {
        far += pty.Drain();
        if (far.size() < frame.size()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(far, frame);

    // Bytes with every value pass untouched (raw line).
    std::string answer("\x01\x06\x00\xBC\r\n\x11\x13\xFF", 9);
    ASSERT_TRUE(pty.Send(answer));
    EXPECT_EQ(ReadFor(dev, answer.size(), 2000), answer);
    // OutputQueued is 0 or more on an open device and -1 on a closed one.
    EXPECT_GE(dev.OutputQueued(), 0);
    EXPECT_TRUE(dev.Flush(true, true));
}

TEST(SerialDevice, VanishedFarEndReadsAsLost) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    SerialDevice dev;
    ASSERT_TRUE(dev.Open(pty.path));
    ASSERT_TRUE(dev.Configure(SerialSettings{}));
    // With the far end closed, Read reports Lost with a non-zero code, and WriteAll fails within
    // its 100 ms stall limit.
    pty.CloseMaster();

    uint8_t buf[16];
    size_t n = 0;
    SerialError err;
    EXPECT_EQ(dev.Read(buf, sizeof buf, n, &err), ReadStatus::Lost);
    EXPECT_NE(err.code, 0);
    EXPECT_FALSE(dev.WriteAll(buf, 1, 100, &err));
}

TEST(SerialDevice, WriteToAStuckLineGivesUpAfterTheStallTime) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    SerialDevice dev;
    ASSERT_TRUE(dev.Open(pty.path));
    ASSERT_TRUE(dev.Configure(SerialSettings{}));
    // The far end reads nothing, so the queue fills up.
    std::string big(1 << 20, 'x');
    SerialError err;
    uint64_t t0 = TickCountMs();
    EXPECT_FALSE(dev.WriteAll(reinterpret_cast<const uint8_t*>(big.data()), big.size(), 50, &err));
    EXPECT_EQ(err.code, ETIMEDOUT);
    EXPECT_LT(TickCountMs() - t0, 2000u);
}

// A device that was never opened fails every call, and Read reports Lost rather than Nothing.
TEST(SerialDevice, ClosedDeviceRefusesEverything) {
    SerialDevice dev;
    uint8_t b = 0;
    size_t n = 0;
    EXPECT_FALSE(dev.IsOpen());
    EXPECT_FALSE(dev.Configure(SerialSettings{}));
    EXPECT_FALSE(dev.WriteAll(&b, 1));
    EXPECT_EQ(dev.Read(&b, 1, n), ReadStatus::Lost);
    EXPECT_EQ(dev.OutputQueued(), -1);
    EXPECT_FALSE(dev.SetDtr(true));
    EXPECT_FALSE(dev.Flush(true, true));
}
