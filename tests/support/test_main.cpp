// Every test program runs with a QApplication on the offscreen platform, so widget tests need
// no display.
#include "app/shellhooks.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The program's hooks from the lower levels to the shell, as main() installs them.
    installShellHooks();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
