// The bus tests run on a private session bus (dbus-run-session) with a virtual X display:
// instances are told apart by their window ids, which the offscreen platform repeats across
// processes.
#include "app/shellhooks.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    installShellHooks();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
