/*
 * Checks where a crash dump is put and that a real segmentation fault produces one. The crash runs
 * in a death-test child, while the parent reads the dump afterwards, so both must work out the
 * same program path; an environment variable carries the folder from one to the other.
 */
#include "platform/crashhandler.h"
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

TEST(CrashHandler, DumpPathCutsOnlyTheFileExtension)
{
    // The last dot of /opt/app.d/vornv belongs to a folder name, so nothing is cut there, while
    // vornv.exe loses its ".exe".
    const struct {
        const char *program;
        const char *dump;
    } rows[] = {
        {"/opt/vornv/vornv-check", "/opt/vornv/vornv-check_crash.dmp"},
        {"/opt/vornv/vornv.exe", "/opt/vornv/vornv_crash.dmp"},
        {"/opt/app.d/vornv", "/opt/app.d/vornv_crash.dmp"},
        {"vornv", "vornv_crash.dmp"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(crashDumpPath(QString::fromLatin1(row.program)), QString::fromLatin1(row.dump)) << row.program;
}

TEST(CrashHandler, SegmentationFaultWritesDumpAndReports)
{
    // The death-test child runs this body again from the start: it takes the parent's folder
    // from the environment instead of making its own.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    const char folderVariable[] = "VORNV_CRASH_TEST_FOLDER";
    QTemporaryDir folder;
    if (qEnvironmentVariableIsEmpty(folderVariable))
        qputenv(folderVariable, QFile::encodeName(folder.path()));
    const QString program = qEnvironmentVariable(folderVariable) + QStringLiteral("/vornv-check");
    // The child has to leave with exit status 128 + 11 = 139; ExitedWithCode does not match a
    // process that the signal itself killed.
    EXPECT_EXIT(
        {
            installCrashHandler(program, {"Application Error", "head", "\n\nA crash dump has been saved to:\n", "\n"});
            std::raise(SIGSEGV);
        },
        testing::ExitedWithCode(128 + SIGSEGV), "Application Error: .*A crash dump has been saved to:");
    // Cleared in the parent so that a repeated run in this process makes a new folder instead of
    // taking the path of a deleted one.
    qunsetenv(folderVariable);
    QFile dump(crashDumpPath(program));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly)) << qPrintable(dump.fileName());
    const QByteArray content = dump.readAll();
    EXPECT_TRUE(content.contains("signal: 11\n")) << content.constData();
    EXPECT_TRUE(content.contains(QFile::encodeName(program))) << content.constData();
}

} // namespace
