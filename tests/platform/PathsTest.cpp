#include "platform/Paths.h"
#include "platform/TickCount.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

TEST(Paths, ExecutableDirIsTheFolderHoldingThisTest) {
    std::string dir = ExecutableDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/');
    EXPECT_NE(dir.back(), '/');
    struct stat st {};
    EXPECT_EQ(::stat(JoinPath(dir, "platform_tests").c_str(), &st), 0);
}

TEST(Paths, JoinPathPutsOneSlashBetween) {
    EXPECT_EQ(JoinPath("/a", "b.ini"), "/a/b.ini");
    EXPECT_EQ(JoinPath("/a/", "b.ini"), "/a/b.ini");
    EXPECT_EQ(JoinPath("", "b.ini"), "b.ini");
}

TEST(TickCount, IsMonotonicMilliseconds) {
    uint64_t a = TickCountMs();
    struct timespec ts {0, 20 * 1000 * 1000};
    nanosleep(&ts, nullptr);
    uint64_t b = TickCountMs();
    EXPECT_GE(b - a, 20u);
    EXPECT_LT(b - a, 2000u);
}

namespace {

// A fresh folder under /tmp, removed with everything in it at the end.
struct TTempFolder {
    std::string path;
    TTempFolder() {
        char tmpl[] = "/tmp/quorvis-paths-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TTempFolder() { std::filesystem::remove_all(path); }
};

TProgramFolderInputs Inputs(const std::string& exe, bool writable,
                            std::map<std::string, std::string> env) {
    TProgramFolderInputs in;
    in.executableDir = exe;
    in.isWritable = [writable](const std::string&) { return writable; };
    in.environment = [env](const char* name) {
        auto it = env.find(name);
        return it == env.end() ? std::string() : it->second;
    };
    return in;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TEST(ProgramFolder, ChoosesTheExecutableFolderOnlyWhenTheUserMayWriteThere) {
    struct Case {
        const char* exe;
        bool writable;
        std::map<std::string, std::string> env;
        const char* expected;
    };
    const Case cases[] = {
        // A build or copied folder the user owns: everything stays beside the executable.
        {"/home/op/quorvis/build/bin", true, {{"HOME", "/home/op"}}, "/home/op/quorvis/build/bin"},
        // Installed, not writable: the per-user folder.
        {"/home/op/ro", false, {{"HOME", "/home/op"}}, "/home/op/.local/share/quorvis"},
        {"/home/op/ro", false, {{"HOME", "/home/op"}, {"XDG_DATA_HOME", "/data/op"}}, "/data/op/quorvis"},
        // A relative XDG_DATA_HOME is not to be used.
        {"/home/op/ro", false, {{"HOME", "/home/op"}, {"XDG_DATA_HOME", "rel"}}, "/home/op/.local/share/quorvis"},
        // Root may write into /usr/bin, yet settings never go there.
        {"/usr/bin", true, {{"HOME", "/root"}}, "/root/.local/share/quorvis"},
        {"/usr/local/bin", true, {{"HOME", "/root"}}, "/root/.local/share/quorvis"},
        // The executable's folder unknown.
        {"", true, {{"HOME", "/home/op"}}, "/home/op/.local/share/quorvis"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseProgramFolder(Inputs(c.exe, c.writable, c.env)), c.expected) << c.exe << " " << c.writable;
}

TEST(ProgramFolder, AWritableExecutableFolderIsUsedAsItIs) {
    TTempFolder exe, data;
    const std::string folder = ProgramFolder(Inputs(exe.path, true, {{"XDG_DATA_HOME", data.path}}));
    EXPECT_EQ(folder, exe.path);
    EXPECT_FALSE(IsFolder(DataFolder(folder)));  // made when a recording is saved, as before
    EXPECT_FALSE(IsFolder(JoinPath(data.path, "quorvis")));
}

TEST(ProgramFolder, AReadOnlyExecutableFolderSendsEverythingToTheMadePerUserFolder) {
    TTempFolder exe, data;
    const std::string home = JoinPath(data.path, "xdg/share");  // missing folders above are made too
    const std::string folder = ProgramFolder(Inputs(exe.path, false, {{"XDG_DATA_HOME", home}}));
    ASSERT_EQ(folder, JoinPath(home, "quorvis"));
    ASSERT_TRUE(IsFolder(DataFolder(folder)));
    // Settings, recordings and exports are files under the chosen folder; they can be written.
    for (const std::string& file : {JoinPath(folder, "Settings.ini"), JoinPath(DataFolder(folder), "a.kt7"),
                                    JoinPath(folder, "Thread.txt"), JoinPath(folder, "ThreadEthernet.txt"),
                                    JoinPath(DataFolder(folder), "Report.txt")}) {
        FILE* f = std::fopen(file.c_str(), "w");
        EXPECT_NE(f, nullptr) << file;
        if (f) std::fclose(f);
    }
    // Nothing was written beside the executable.
    EXPECT_TRUE(std::filesystem::is_empty(exe.path));
    // A second start finds the folder as it is.
    EXPECT_EQ(ProgramFolder(Inputs(exe.path, false, {{"XDG_DATA_HOME", home}})), folder);
}

TEST(ProgramFolder, WritabilityIsTheEffectiveUsersAccess) {
    TTempFolder dir;
    EXPECT_TRUE(IsWritableFolder(dir.path));
    EXPECT_FALSE(IsWritableFolder(JoinPath(dir.path, "missing")));
    EXPECT_FALSE(IsWritableFolder(""));
    if (::geteuid() != 0) {  // root may write whatever the mode bits say
        ::chmod(dir.path.c_str(), 0555);
        EXPECT_FALSE(IsWritableFolder(dir.path));
        ::chmod(dir.path.c_str(), 0700);
    }
}
