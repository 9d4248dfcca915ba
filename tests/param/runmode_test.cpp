/*
 * Checks how the command line selects the run mode, and which widget classes have touch translated
 * for them. A table feeds argument lists straight to the parser. Options that Qt itself takes need
 * a real process, so one test starts this same program again, with a filter and an environment
 * variable that make the helper test print what it parsed.
 */
#include "app/globalapplication.h"
#include "param/runmode.h"

#include <QCoreApplication>
#include <QProcess>
#include <QPushButton>
#include <QTouchEvent>
#include <gtest/gtest.h>

namespace {

struct RunModeRow {
    const char *name;
    QStringList arguments;
    int mode;
    QString address;
    int port;
    QString mainScript;
    bool singleInstance;
};

TEST(RunMode, CommandLineTable)
{
    // The number of arguments decides first: two or more give child mode, even after the word
    // service. A single argument gives container mode only if it is exactly service in lower case.
    // The port is -1 when absent and 0 when it is not a number.
    const RunModeRow rows[] = {
        {"none", {}, kStandaloneMode, QString(), -1, QString(), true},
        {"service", {"service"}, kContainerMode, "service", -1, QString(), true},
        {"service in capitals", {"SERVICE"}, kStandaloneMode, "SERVICE", -1, QString(), true},
        {"address only", {"192.168.1.20"}, kStandaloneMode, "192.168.1.20", -1, QString(), true},
        {"address and port", {"192.168.1.20", "5000"}, kChildMode, "192.168.1.20", 5000, QString(), false},
        {"with main script", {"10.0.0.2", "6000", "/env/other"}, kChildMode, "10.0.0.2", 6000, "/env/other", false},
        {"fourth ignored", {"a", "7", "/s", "extra", "more"}, kChildMode, "a", 7, "/s", false},
        {"port not a number", {"a", "port"}, kChildMode, "a", 0, QString(), false},
        {"service with port", {"service", "1"}, kChildMode, "service", 1, QString(), false},
    };
    for (const RunModeRow &row : rows) {
        SCOPED_TRACE(row.name);
        const StartupArguments parsed = parseStartupArguments(row.arguments);
        EXPECT_EQ(parsed.runMode, row.mode);
        EXPECT_EQ(parsed.controllerAddress, row.address);
        EXPECT_EQ(parsed.controllerPort, row.port);
        EXPECT_EQ(parsed.mainScript, row.mainScript);
        EXPECT_EQ(parsed.singleInstance(), row.singleInstance);
    }
}

// Run in a child test process: prints the run mode of its own command line, without the
// options that Qt and the test framework take.
TEST(RunModeHelper, ReportOwnCommandLine)
{
    // An ordinary run of all tests does not set the variable and skips this test.
    if (qEnvironmentVariableIsEmpty("VORNV_RUNMODE_HELPER"))
        GTEST_SKIP() << "helper of QtOptionsAreNotArguments";
    QStringList arguments = QCoreApplication::arguments().mid(1);
    arguments.erase(std::remove_if(arguments.begin(), arguments.end(),
                                   [](const QString &a) { return a.startsWith(QLatin1String("--gtest")); }),
                    arguments.end());
    const StartupArguments parsed = parseStartupArguments(arguments);
    std::printf("mode=%d address=%s\n", parsed.runMode, qPrintable(parsed.controllerAddress));
}

TEST(RunMode, QtOptionsAreNotArguments)
{
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VORNV_RUNMODE_HELPER"), QStringLiteral("1"));
    helper.setProcessEnvironment(environment);
    // The filter keeps the child from running this test again and starting further processes. If
    // -platform and offscreen stayed in the list, the parser would see three arguments and give
    // child mode with address -platform.
    helper.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=RunModeHelper.ReportOwnCommandLine"), QStringLiteral("-platform"),
                  QStringLiteral("offscreen"), QStringLiteral("service")});
    ASSERT_TRUE(helper.waitForFinished(30000));
    const QString output = QString::fromLocal8Bit(helper.readAllStandardOutput());
    // The test framework prints to the same output, so the line is searched for within it.
    EXPECT_TRUE(output.contains(QLatin1String("mode=1 address=service"))) << qPrintable(output);
}

TEST(GlobalApplication, TouchOnExactButtonClassesOnly)
{
    // Names are matched whole and with case, so a subclass under its own name does not count.
    EXPECT_TRUE(isTouchTranslatedClass("QPushButton"));
    EXPECT_TRUE(isTouchTranslatedClass("QToolButton"));
    EXPECT_TRUE(isTouchTranslatedClass("QCommandLinkButton"));
    EXPECT_TRUE(isTouchTranslatedClass("QRadioButton"));
    EXPECT_FALSE(isTouchTranslatedClass("QCheckBox"));
    EXPECT_FALSE(isTouchTranslatedClass("qpushbutton"));
    EXPECT_FALSE(isTouchTranslatedClass("MyPushButton"));
}

} // namespace
