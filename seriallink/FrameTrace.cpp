/*
 * Turns a block of bytes into one trace line, and keeps the process-wide sink, its start time and
 * the on flag. SetSink and Record share gLock, so a sink is never replaced while it is running,
 * and times count from the latest SetSink. Callers test On() before Record, and Record checks the
 * sink again under the lock.
 */
#include "seriallink/FrameTrace.h"

#include <chrono>
#include <cstdio>
#include <mutex>

namespace {

std::mutex gLock;  // the sink and its start time
TFrameTraceSink gSink;
std::chrono::steady_clock::time_point gStart;

}  // namespace

std::string EscapedFrameText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 8);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        switch (b) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default:
            // DEL (0x7F) and every byte from 0x80 up take the \xNN form.
            if (b >= 0x20 && b < 0x7F) {
                out += ch;
            } else {
                char hex[8];
                // "\xFF" plus its terminator needs five bytes, within hex[8].
                std::snprintf(hex, sizeof hex, "\\x%02X", b);
                out += hex;
            }
        }
    }
    return out;
}

std::string HexFrameText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(ch));
        // The blank goes before each pair but the first, so no trailing blank appears.
        if (!out.empty()) out += ' ';
        out += hex;
    }
    return out;
}

std::string FrameTraceLine(long long ms, TFrameDirection direction, int baudRate,
                           std::string_view bytes, TFrameNotation notation) {
    char head[64];
    // %7lld right-aligns the time, so 152 becomes "    152".
    std::snprintf(head, sizeof head, "%7lld ms %s %d ", ms,
                  direction == TFrameDirection::Sent ? "->" : "<-", baudRate);
    return head + (notation == TFrameNotation::Hex ? HexFrameText(bytes) : EscapedFrameText(bytes));
}

namespace frametrace {

std::atomic<bool> gOn{false};

void SetSink(TFrameTraceSink sink) {
    std::lock_guard<std::mutex> g(gLock);
    gSink = std::move(sink);
    gStart = std::chrono::steady_clock::now();
    // Relaxed ordering suffices because Record relies on the lock, not on this flag.
    gOn.store(static_cast<bool>(gSink), std::memory_order_relaxed);
}

void Record(TFrameDirection direction, int baudRate, std::string_view bytes,
            TFrameNotation notation) {
    std::lock_guard<std::mutex> g(gLock);
    // The sink may have been cleared between a caller's On() and this lock.
    if (!gSink) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - gStart)
                        .count();
    // The sink runs while gLock is held, so a sink that calls SetSink or Record would block on the
    // non-recursive mutex.
    gSink(FrameTraceLine(static_cast<long long>(ms), direction, baudRate, bytes, notation));
}

}  // namespace frametrace
