// GoogleTest main with a Qt event loop on the main thread: the driver
// delivers to it and the dispatcher's timers run on it.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
