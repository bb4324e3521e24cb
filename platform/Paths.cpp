#include "platform/Paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Folders a package installs programs into. Even root, who may write there,
// keeps its settings out of them.
bool IsSystemFolder(const std::string& dir) {
    if (dir == "/usr" || dir == "/bin" || dir == "/sbin") return true;
    return dir.compare(0, 5, "/usr/") == 0;
}

std::string HomeFolder(const TProgramFolderInputs& in) {
    std::string home = in.environment ? in.environment("HOME") : std::string();
    if (!home.empty()) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

// Creates dir and every missing folder above it; true when it exists afterwards.
bool MakeFolders(const std::string& dir) {
    if (dir.empty()) return false;
    for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string ExecutableDir() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string path(buf, static_cast<size_t>(n));
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string ChooseProgramFolder(const TProgramFolderInputs& in) {
    const std::string& exe = in.executableDir;
    if (!exe.empty() && !IsSystemFolder(exe) && in.isWritable && in.isWritable(exe)) return exe;
    // Only an absolute $XDG_DATA_HOME counts; a relative one is ignored.
    std::string dataHome = in.environment ? in.environment("XDG_DATA_HOME") : std::string();
    if (dataHome.empty() || dataHome.front() != '/') dataHome = JoinPath(HomeFolder(in), ".local/share");
    return JoinPath(dataHome, "quorvis");
}

std::string ProgramFolder(const TProgramFolderInputs& in) {
    const std::string folder = ChooseProgramFolder(in);
    // The per-user folder is made on first use; the executable's folder is
    // left as it is. A folder that cannot be made shows up as an error where
    // a file is written.
    if (folder != in.executableDir) MakeFolders(DataFolder(folder));
    return folder;
}

bool IsWritableFolder(const std::string& dir) {
    // AT_EACCESS: the effective user's rights, as when a file is opened.
    return !dir.empty() && ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::string ProgramFolder() {
    TProgramFolderInputs in;
    in.executableDir = ExecutableDir();
    in.isWritable = IsWritableFolder;
    in.environment = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::string(v) : std::string();
    };
    return ProgramFolder(in);
}

std::string DataFolder(const std::string& programFolder) { return JoinPath(programFolder, "Data"); }

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

}  // namespace platform
