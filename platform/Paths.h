#pragma once
// Where the program lives on disk.

#include <string>

namespace platform {

// Folder of the running executable (from /proc/self/exe), without a trailing
// slash; empty when it cannot be determined.
std::string ExecutableDir();

// Joins a folder and a file name with one slash between them.
std::string JoinPath(const std::string& dir, const std::string& name);

}  // namespace platform
