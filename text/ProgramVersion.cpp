/*
 * Packs the four compiled-in version numbers into two 32-bit words, major and patch in the high
 * halves, and prints such a pair as four dotted numbers. GetFileVersion is the two steps in
 * sequence.
 */
#include "text/ProgramVersion.h"

#include <cstdio>

#include "QuorvisVersion.h"

std::string LongVersionToString(uint32_t ms, uint32_t ls) {
    char buf[64];
    // Each half is at most 0xFFFF, so the casts to int stay non-negative: 0xFFFF0000 prints as
    // "65535.0".
    std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", static_cast<int>(ms >> 16), static_cast<int>(ms & 0xFFFF),
                  static_cast<int>(ls >> 16), static_cast<int>(ls & 0xFFFF));
    return buf;
}

void GetFileLongVersion(uint32_t& ms, uint32_t& ls) {
    ms = (static_cast<uint32_t>(QUORVIS_VERSION_MAJOR) << 16) | static_cast<uint32_t>(QUORVIS_VERSION_MINOR);
    ls = (static_cast<uint32_t>(QUORVIS_VERSION_PATCH) << 16) | static_cast<uint32_t>(QUORVIS_VERSION_BUILD);
}

std::string GetFileVersion() {
    uint32_t ms = 0, ls = 0;
    GetFileLongVersion(ms, ls);
    return LongVersionToString(ms, ls);
}
