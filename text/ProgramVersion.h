#pragma once
// The program's version as compiled in, and its "a.b.c.d" text.

#include <cstdint>
#include <string>

// "%d.%d.%d.%d" of the two 32-bit halves (high and low 16 bits each).
std::string LongVersionToString(uint32_t ms, uint32_t ls);
void GetFileLongVersion(uint32_t& ms, uint32_t& ls);
std::string GetFileVersion();
