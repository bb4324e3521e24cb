#include "platform/Paths.h"
#include "platform/TickCount.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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
