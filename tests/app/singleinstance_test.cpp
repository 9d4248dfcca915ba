/*
 * Tests the single-instance guard across real processes, with a shared memory segment marking a
 * running instance. The test program starts itself again with a filter that picks one helper test,
 * and hands over the segment key in an environment variable. Without that variable the helpers
 * skip themselves, so an ordinary run passes over them.
 */
#include "app/singleinstance.h"
#include "platform/messagebox.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSharedMemory>
#include <csignal>
#include <gtest/gtest.h>

namespace {

constexpr int kSegmentBytes = 4000;
const char kHelperKeyVariable[] = "VORNV_SINGLE_INSTANCE_KEY";

// Runs one helper test of this program in a child process with the segment key set.
void startHelper(QProcess &helper, const char *helperTest, const QString &key)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kHelperKeyVariable), key);
    helper.setProcessEnvironment(environment);
    // Returns without waiting for the child; each caller waits for the exit or output it needs.
    helper.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=SingleInstanceHelper.") + QLatin1String(helperTest)});
}

// Helper: an instance that holds the segment until it is killed.
TEST(SingleInstanceHelper, HoldSegment)
{
    const QString key = qEnvironmentVariable(kHelperKeyVariable);
    if (key.isEmpty())
        GTEST_SKIP() << "helper of the single-instance tests";
    QSharedMemory segment(key);
    ASSERT_TRUE(segment.create(kSegmentBytes));
    std::printf("holding\n");
    // Output to a pipe is buffered, and this process never exits by itself, so without the flush
    // the parent would not see the word.
    std::fflush(stdout);
    for (;;)
        ::pause();
}

// Helper: a second start; its exit code and message are what the user would get.
TEST(SingleInstanceHelper, SecondStart)
{
    const QString key = qEnvironmentVariable(kHelperKeyVariable);
    if (key.isEmpty())
        GTEST_SKIP() << "helper of the single-instance tests";
    setMessageBoxResponder([](MessageBoxKind, const QString &title, const QString &text) {
        std::fprintf(stderr, "box [%s] %s\n", qPrintable(title), qPrintable(text));
        return QMessageBox::Ok;
    });
    // _exit skips gtest's own result, so the exit code is the guard's answer alone: 0 for
    // admitted, 1 for refused.
    std::fflush(stderr);
    ::_exit(guardSingleInstance(key) ? 0 : 1);
}

TEST(SingleInstance, NoSegmentMeansNoOtherInstance)
{
    EXPECT_FALSE(otherInstanceRunning(vornvtest::uniqueShareMemKey()));
}

TEST(SingleInstance, SecondInstanceIsRefusedWithExitCodeOne)
{
    const QString key = vornvtest::uniqueShareMemKey();
    QSharedMemory running(key);
    // This process plays the first instance; the segment must stay attached until the child has
    // finished.
    ASSERT_TRUE(running.create(kSegmentBytes));

    QProcess second;
    startHelper(second, "SecondStart", key);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    const QString errors = QString::fromUtf8(second.readAllStandardError());
    EXPECT_TRUE(errors.contains(QStringLiteral("box [错误] 应用程序已运行."))) << qPrintable(errors);
}

TEST(SingleInstance, StartAfterKilledInstanceSucceeds)
{
    const QString key = vornvtest::uniqueShareMemKey();
    QProcess holder;
    startHelper(holder, "HoldSegment", key);
    // The child prints only after creating the segment, so the check below cannot run too early.
    ASSERT_TRUE(vornvtest::waitFor([&] { return holder.readAllStandardOutput().contains("holding"); },
                                   std::chrono::seconds(30)));
    EXPECT_TRUE(otherInstanceRunning(key));

    // A killed process runs no destructors, so the segment is not released by the holder's own
    // code.
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(30000));
    EXPECT_FALSE(otherInstanceRunning(key));

    // The stale segment is gone: a new instance creates its own.
    QSharedMemory next(key);
    // create() fails if a segment with this key still exists.
    EXPECT_TRUE(next.create(kSegmentBytes)) << qPrintable(next.errorString());
}

} // namespace
