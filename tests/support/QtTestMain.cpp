// GoogleTest main with a QCoreApplication on the main thread, for tests that
// need an event loop: drivers deliver to it, engines and timers run on it.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
