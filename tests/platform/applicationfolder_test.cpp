/*
 * Checks how applicationFilePath turns a key into a path below the application folder, or into an
 * empty string when the key leads out of it. SetUp names a temporary folder in VORNV_APP_DIR and
 * puts env/main into it, and TearDown removes the variable again. Expected paths are built on the
 * folder's canonical path, so plain keys and keys through symbolic links are judged by the same
 * rule.
 */
#include "platform/applicationfolder.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using vornvtest::TempAppFolder;

class ApplicationFilePathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("VORNV_APP_DIR", QFile::encodeName(folder.path()));
        // The temporary path may itself run through a symbolic link, so the expected values start
        // from its canonical form.
        root = QFileInfo(folder.path()).canonicalFilePath();
        folder.writeFile(QStringLiteral("env/main"), "M30\n");
    }
    void TearDown() override { qunsetenv("VORNV_APP_DIR"); }

    TempAppFolder folder;
    QTemporaryDir outside;
    QString root;
};

TEST_F(ApplicationFilePathTest, KeysInsideResolveToCanonicalPaths)
{
    struct Row {
        const char *key;
        const char *expected;  // below the canonical root
    };
    // The fixture writes env/main alone, so "sub" is a name without a folder that the following
    // ".." cancels; the empty key gives the folder itself.
    const Row rows[] = {
        {"/env/main", "/env/main"},
        {"env/main", "/env/main"},
        {"/env/./sub/../main", "/env/main"},
        {"/env/notyet", "/env/notyet"},              // missing file: allowed
        {"/missing/folder/file.js", "/missing/folder/file.js"},
        {"", ""},
    };
    for (const Row &row : rows)
        EXPECT_EQ(applicationFilePath(QString::fromUtf8(row.key)), root + QString::fromUtf8(row.expected))
            << row.key;
}

TEST_F(ApplicationFilePathTest, KeysLeavingTheFolderAreRefused)
{
    // For a root of /tmp/abc the key below is ../abcx/file, which a bare prefix comparison of the
    // two paths would let through.
    const QString sibling = QFileInfo(root).fileName() + QStringLiteral("x/file");
    const char *const keys[] = {"/../outside", "../../etc/passwd", "/env/../../x", "/env/../.."};
    for (const char *key : keys)
        EXPECT_TRUE(applicationFilePath(QString::fromUtf8(key)).isEmpty()) << key;
    // A folder whose name only starts like the application folder's is outside too.
    EXPECT_TRUE(applicationFilePath(QStringLiteral("../") + sibling).isEmpty());
}

TEST_F(ApplicationFilePathTest, SymbolicLinksOutOfTheFolderAreRefused)
{
    QFile target(outside.filePath(QStringLiteral("secret.js")));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.close();
    ASSERT_TRUE(QFile::link(outside.path(), folder.filePath(QStringLiteral("extScripts"))));
    EXPECT_TRUE(applicationFilePath(QStringLiteral("extScripts/secret.js")).isEmpty());
    // The file does not exist, so the refusal has to come from resolving its parent, the link.
    EXPECT_TRUE(applicationFilePath(QStringLiteral("extScripts/notyet.js")).isEmpty());

    // A link that stays inside resolves to its target.
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("env")), folder.filePath(QStringLiteral("alias"))));
    EXPECT_EQ(applicationFilePath(QStringLiteral("alias/main")), root + QStringLiteral("/env/main"));
}

} // namespace
