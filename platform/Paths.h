#pragma once
// Where the program lives on disk.

#include <string>

namespace platform {

// Folder of the running executable (from /proc/self/exe), without a trailing
// slash; empty when it cannot be determined.
std::string ExecutableDir();

// The folder recordings are saved in and listed from: "Data" in the program
// folder, the folder that also holds "Settings.ini" (the executable's folder
// unless a front end was pointed at another one, as with --settings-dir).
std::string DataFolder(const std::string& programFolder);

// Joins a folder and a file name with one slash between them.
std::string JoinPath(const std::string& dir, const std::string& name);

}  // namespace platform
