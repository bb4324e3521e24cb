#pragma once
// Where the program lives on disk.

#include <functional>
#include <string>

namespace platform {

// Folder of the running executable (from /proc/self/exe), without a trailing
// slash; empty when it cannot be determined.
std::string ExecutableDir();

// What the choice of the program folder looks at, so that tests can give
// any executable folder, writability and environment.
struct TProgramFolderInputs {
    std::string executableDir;                                  // empty: unknown
    std::function<bool(const std::string&)> isWritable;         // may the user write in this folder?
    std::function<std::string(const char*)> environment;        // getenv, "" when unset
};

// The program folder: the folder of "Settings.ini", of the "Data" folder of
// recordings and of the exports ("Thread.txt", "ThreadEthernet.txt").
// The executable's folder when the user may write in it and it is not a
// system folder (a build folder, a copied folder); otherwise, as for an
// installed program, the per-user folder $XDG_DATA_HOME/quorvis (by default
// ~/.local/share/quorvis). Only decides; creates nothing.
std::string ChooseProgramFolder(const TProgramFolderInputs& in);

// ChooseProgramFolder; the per-user folder and its "Data" folder are
// created when missing. The front ends use this unless told another folder.
std::string ProgramFolder(const TProgramFolderInputs& in);

// True when the effective user may create files in dir (faccessat with
// AT_EACCESS; root passes even on a folder without write bits).
bool IsWritableFolder(const std::string& dir);

// The same for this process: its executable folder, the effective user's
// write access, the real environment.
std::string ProgramFolder();

// The folder recordings are saved in and listed from: "Data" in the program
// folder, the folder that also holds "Settings.ini" (ProgramFolder() unless a
// front end was pointed at another one, as with --settings-dir).
std::string DataFolder(const std::string& programFolder);

// Joins a folder and a file name with one slash between them.
std::string JoinPath(const std::string& dir, const std::string& name);

}  // namespace platform
