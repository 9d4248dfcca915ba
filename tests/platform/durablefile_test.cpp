/*
 * Checks that writeFileDurably replaces a file completely or leaves the old one as it was. The
 * tests write in a temporary folder, provoke failures through folder permissions, a file-size
 * limit and a missing folder, and then look at content, permission bits and error text. Some of
 * them change state of the whole process, namely the umask, a resource limit and a signal handler,
 * and put it back before they judge the result.
 */
#include "platform/durablefile.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString &path)
{
    // A file that cannot be opened reads as empty, so a comparison with "old" or "new" also fails
    // when the file is gone.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(DurableFile, ReplacesContentAndLeavesNoTemporary)
{
    vornvtest::TempAppFolder folder;
    // The old text is longer than the new one, so a write over it without truncation would show as
    // a leftover tail.
    const QString path = folder.writeFile("setting-env", "old content that is longer");
    ASSERT_TRUE(platform::writeFileDurably(path, "new"));
    EXPECT_EQ(readAll(path), QByteArray("new"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"setting-env"});
}

mode_t permissionBits(const QString &path)
{
    struct stat info {};
    // The mask keeps the set-id and sticky bits besides the nine access bits; the failure value -1
    // lies outside it and equals no expected mode.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
}

// The temporary file is made 0600; the replacement must not pass that on.
TEST(DurableFile, ReplacementKeepsThePermissionBits)
{
    for (const mode_t mode : {mode_t(0644), mode_t(0640), mode_t(0600), mode_t(0664)}) {
        vornvtest::TempAppFolder folder;
        const QString path = folder.writeFile("setting-env", "old");
        // The mode is set explicitly because the one a new file gets depends on the umask of the
        // test run.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        ASSERT_TRUE(platform::writeFileDurably(path, "new"));
        EXPECT_EQ(permissionBits(path), mode) << std::oct << mode;
        EXPECT_EQ(readAll(path), QByteArray("new"));
    }
}

TEST(DurableFile, NewFileGetsTheUmaskDefault)
{
    for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(077), mode_t(002)}) {
        vornvtest::TempAppFolder folder;
        const QString path = folder.filePath("setting-env");
        // The umask belongs to the whole process, so it is restored right after the write, before
        // an ASSERT can leave the test.
        const mode_t previous = ::umask(mask);
        const bool written = platform::writeFileDurably(path, "new");
        ::umask(previous);
        ASSERT_TRUE(written);
        // A mask of 027, for example, gives 0666 & ~027 = 0640.
        EXPECT_EQ(permissionBits(path), mode_t(0666 & ~mask)) << std::oct << mask;
    }
}

TEST(DurableFile, FailureInReadOnlyFolderKeepsOldFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    vornvtest::TempAppFolder folder;
    // The folder is made read-only, not the file: creating or renaming an entry needs write
    // permission on the folder. It returns to 0755 afterwards, as its content could not be removed
    // otherwise.
    const QString path = folder.writeFile("ro/setting-env", "old");
    ::chmod(QFile::encodeName(folder.filePath("ro")).constData(), 0555);
    QString error;
    EXPECT_FALSE(platform::writeFileDurably(path, "new", &error));
    EXPECT_FALSE(error.isEmpty());
    ::chmod(QFile::encodeName(folder.filePath("ro")).constData(), 0755);
    EXPECT_EQ(readAll(path), QByteArray("old"));
}

// A file-size limit makes the write fail part way, as a full disk does, even for root.
TEST(DurableFile, WriteCutShortKeepsOldFile)
{
    vornvtest::TempAppFolder folder;
    const QString path = folder.writeFile("setting-motion", "old");
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the write that crosses the limit
    // return an error.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Just the soft limit is lowered. The hard limit stays, so a process without privileges can
    // raise the soft one again.
    rlimit small = previous;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    // 100000 bytes cannot fit under the limit of 4096. The limit holds for every file this process
    // writes, so the checks wait until it is lifted.
    const bool written = platform::writeFileDurably(path, QByteArray(100000, 'x'), &error);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(path), QByteArray("old"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"setting-motion"});
}

TEST(DurableFile, MissingFolderReportsFailure)
{
    vornvtest::TempAppFolder folder;
    QString error;
    EXPECT_FALSE(platform::writeFileDurably(folder.filePath("no/such/file"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
