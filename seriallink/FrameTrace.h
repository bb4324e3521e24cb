#pragma once
#include "seriallink/PrivateToEngine.h"
// The frame trace: while it is on, every block of bytes the driver writes to
// the serial port and every block it delivers from the port becomes one line
// for a sink (stderr for --trace): milliseconds since the trace was switched
// on, direction, baud rate and the bytes - as text with control bytes
// escaped for the ASCII protocol, as hexadecimal pairs for Modbus RTU.
// Off by default; while off, each block costs one relaxed atomic load.
// Pure C++: no Qt.

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

enum class TFrameDirection { Sent, Received };
enum class TFrameNotation { Text, Hex };

// Receives one finished trace line, without a line end.
using TFrameTraceSink = std::function<void(const std::string& line)>;

// Printable bytes as they are, a backslash doubled, CR, LF and TAB as \r, \n
// and \t, every other byte as \xNN: "#01R01\r" reads `#01R01\r`.
std::string EscapedFrameText(std::string_view bytes);
// Upper-case hexadecimal pairs separated by blanks: "01 03 00 10 00 01 85 CF".
std::string HexFrameText(std::string_view bytes);
// "    152 ms -> 9600 #01R01\r": time, "->" sent or "<-" received, baud
// rate, bytes in the given notation.
std::string FrameTraceLine(long long ms, TFrameDirection direction, int baudRate,
                           std::string_view bytes, TFrameNotation notation);

namespace frametrace {

extern std::atomic<bool> gOn;

// Process-wide. A sink switches the trace on and starts its clock; an
// empty sink switches it off. The sink is called under a lock, one line at a
// time, from whichever thread wrote or delivered the bytes.
void SetSink(TFrameTraceSink sink);
inline bool On() { return gOn.load(std::memory_order_relaxed); }
// Formats and hands one block to the sink (nothing when off).
void Record(TFrameDirection direction, int baudRate, std::string_view bytes,
            TFrameNotation notation);

}  // namespace frametrace
