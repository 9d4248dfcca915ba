/*
 * Checks the file, path, folder-listing and shell built-ins against real files below the fixture's
 * working folder. Tests prepare files with writeBytes() or parameters in systemParam, run a
 * built-in through call(), and compare its answer with the bytes on disk or the record it filled.
 * Direct access to systemParam is made under paramMutex, and no test holds that lock across a
 * call().
 */
#include "builtinsfixture.h"

#include "param/paramgroups.h"
#include "script/constants.h"

#include <QFileInfo>

namespace {

using builtinstest::BuiltinsTest;

// The marker keeps a file that cannot be opened apart from an empty one, which gives an empty
// array.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Creates the parent folders as well. A failed ASSERT leaves this helper alone; the calling test
// goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

TEST_F(BuiltinsTest, TacReversesWholeLines)
{
    // 3001 bytes with its newline, to show that a long line is moved in one piece and not split.
    const QByteArray longLine = QByteArray(3000, 'x') + '\n';
    writeBytes(workFile(QStringLiteral("in.nc")), "first\n" + longLine + "third\n");
    EXPECT_EQ(call(QStringLiteral("tac"), workFile(QStringLiteral("in.nc")), workFile(QStringLiteral("out.nc"))),
              QVariant(0));
    EXPECT_EQ(readAll(workFile(QStringLiteral("out.nc"))), "third\n" + longLine + "first\n");
    EXPECT_EQ(readAll(workFile(QStringLiteral("in.nc"))), "first\n" + longLine + "third\n");
}

TEST_F(BuiltinsTest, TacWithoutSourceAnswersOneAndKeepsTheTarget)
{
    // The old content shows that a missing source is noticed before the target is emptied.
    writeBytes(workFile(QStringLiteral("out.nc")), "kept\n");
    EXPECT_EQ(call(QStringLiteral("tac"), workFile(QStringLiteral("none.nc")), workFile(QStringLiteral("out.nc"))),
              QVariant(1));
    EXPECT_EQ(readAll(workFile(QStringLiteral("out.nc"))), QByteArray("kept\n"));
    // Here the source exists and the target's folder does not, which gives the same answer 1.
    EXPECT_EQ(call(QStringLiteral("tac"), workFile(QStringLiteral("out.nc")), workFile(QStringLiteral("no/dir/x"))),
              QVariant(1));
}

TEST_F(BuiltinsTest, ReadSaveAppendAndTestFiles)
{
    // appendfile and filexist take expression lists: a path with "/" is quoted text.
    const QString path = workFile(QStringLiteral("notes.txt"));
    const QString quoted = QLatin1Char('"') + path + QLatin1Char('"');
    // savefile and readfile get the bare path, the other two the quoted one. Writing answers 1 for
    // success and 0 for failure, the reverse of tac.
    EXPECT_EQ(call(QStringLiteral("savefile"), path, QString(), QStringLiteral("行1\n")), QVariant(1));
    EXPECT_EQ(call(QStringLiteral("appendfile"), quoted, QString(), QStringLiteral("line2\n")), QVariant(1));
    EXPECT_EQ(call(QStringLiteral("readfile"), path), QVariant(QStringLiteral("行1\nline2\n")));
    EXPECT_EQ(call(QStringLiteral("filexist"), quoted), QVariant(true));
    EXPECT_EQ(call(QStringLiteral("filexist"), QLatin1Char('"') + workingFolder.path() + QLatin1Char('"')),
              QVariant(false));  // a folder

    // The explicit length 7 keeps the zero byte and "def" in the file; readfile is expected to end
    // its text at that zero byte.
    writeBytes(path, QByteArray("abc\0def", 7));
    EXPECT_EQ(call(QStringLiteral("readfile"), path), QVariant(QStringLiteral("abc")));

    const QString missing = workFile(QStringLiteral("no/such/file"));
    const QString quotedMissing = QLatin1Char('"') + missing + QLatin1Char('"');
    // A file that cannot be read gives an empty string, so a script cannot tell it from an empty
    // file by this result.
    EXPECT_EQ(call(QStringLiteral("readfile"), missing), QVariant(QString()));
    EXPECT_EQ(call(QStringLiteral("savefile"), missing, QString(), QStringLiteral("x")), QVariant(0));
    EXPECT_EQ(call(QStringLiteral("appendfile"), quotedMissing, QString(), QStringLiteral("x")), QVariant(0));
    EXPECT_EQ(call(QStringLiteral("filexist"), quotedMissing), QVariant(false));
}

TEST_F(BuiltinsTest, AppendAndExistTakeExpressionLists)
{
    ParamHandle(500).store(workingFolder.path());
    // With #500 holding the working folder, << joins the two parts into the path
    // <folder>/made.txt.
    EXPECT_EQ(call(QStringLiteral("appendfile"), QStringLiteral("#500<<\"/made.txt\""), QString(), QStringLiteral("x")),
              QVariant(1));
    EXPECT_EQ(call(QStringLiteral("filexist"), QStringLiteral("#500<<\"/made.txt\"")), QVariant(true));
}

TEST_F(BuiltinsTest, PathPartsAndUrls)
{
    // getFileName and getFilePath take the path as third argument, getFileUrl as first. The folder
    // comes back without a trailing slash.
    EXPECT_EQ(call(QStringLiteral("getFileName"), QString(), QString(), QStringLiteral("/a/b/c.nc")),
              QVariant(QStringLiteral("c.nc")));
    EXPECT_EQ(call(QStringLiteral("getFilePath"), QString(), QString(), QStringLiteral("/a/b/c.nc")),
              QVariant(QStringLiteral("/a/b")));
    EXPECT_EQ(call(QStringLiteral("getFileUrl"), QStringLiteral("file:///home/x/a.nc")),
              QVariant(QStringLiteral("/home/x/a.nc")));
    EXPECT_EQ(call(QStringLiteral("getFileUrl"), QString()), QVariant(QString()));
}

TEST_F(BuiltinsTest, LineCountStopsAtTheSizeLimit)
{
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        // The group has to be long enough before its limit item is written by index.
        resizeParamGroup(::kDisplaySettingsParam, 7);
        systemParam[::kDisplaySettingsParam].item[::kFileSizeLimitItem] = 1;  // 1000 bytes
    }
    const QString below = workFile(QStringLiteral("below.nc"));
    // 498 + 1 + 499 + 1 = 999 bytes, one below the limit, with two newlines and so two lines.
    writeBytes(below, QByteArray(498, 'a') + '\n' + QByteArray(499, 'b') + '\n');  // 999 bytes
    EXPECT_EQ(call(QStringLiteral("getFileLineNum"), QString(), QString(), below), QVariant(2));
    const QString atLimit = workFile(QStringLiteral("limit.nc"));
    // 999 + 1 = 1000 bytes: reaching the limit is already too large. The answer -1 is the same as
    // for the missing file below.
    writeBytes(atLimit, QByteArray(999, 'a') + '\n');
    EXPECT_EQ(call(QStringLiteral("getFileLineNum"), QString(), QString(), atLimit), QVariant(-1));
    EXPECT_EQ(call(QStringLiteral("getFileLineNum"), QString(), QString(), workFile(QStringLiteral("none"))),
              QVariant(-1));
}

// Adds a folder with two subfolders, whose names differ in case, and three files with different
// suffixes, so that order and filter both show in a listing.
class DirListingTest : public BuiltinsTest {
protected:
    void SetUp() override
    {
        BuiltinsTest::SetUp();
        folder = workFile(QStringLiteral("list"));
        QDir().mkpath(folder + QStringLiteral("/Sub2"));
        QDir().mkpath(folder + QStringLiteral("/sub1"));
        writeBytes(folder + QStringLiteral("/b.nc"), "12345");
        writeBytes(folder + QStringLiteral("/a.txt"), "1");
        writeBytes(folder + QStringLiteral("/c.dxf"), "1");
    }
    // Takes paramMutex itself. The mutex is not recursive, so a caller must not hold it already.
    static QStringList names(int number)
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        QStringList list;
        for (const QVariant &item : systemParam[number].item)
            list << item.toString();
        return list;
    }
    QString folder;
};

TEST_F(DirListingTest, FoldersThenMatchingFiles)
{
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        // The record's unit holds the name filters, separated by spaces. c.dxf matches neither,
        // which leaves "..", two folders and two files: 5 entries.
        systemParam[500].unit = QStringLiteral("*.nc *.txt");
    }
    EXPECT_EQ(call(QStringLiteral("dir"), folder, QString(), 500), QVariant(5));
    // Folders sort without regard to case: by character code "Sub2" would come before "sub1". The
    // files follow in name order.
    EXPECT_EQ(names(500), (QStringList{"..", "sub1", "Sub2", "a.txt", "b.nc"}));
    std::lock_guard<std::mutex> lock(paramMutex);
    const SystemParamStruct &record = systemParam[500];
    EXPECT_EQ(record.value, QVariant(folder));
    // The item lists run in parallel by index. Entry 4 is b.nc with its full path, suffix and size
    // of 5 bytes; entry 1 is the folder sub1, marked by version 1 and size 0.
    EXPECT_EQ(record.itemtitle[4], folder + QStringLiteral("/b.nc"));
    EXPECT_EQ(record.itemunit[4], QStringLiteral("nc"));
    EXPECT_EQ(record.itemmax[4], 5.0);
    EXPECT_EQ(record.itemversion[4], 0);
    EXPECT_EQ(record.itemversion[1], 1);
    EXPECT_EQ(record.itemmax[1], 0.0);
    EXPECT_EQ(record.itemtype[1], 1);
    EXPECT_FALSE(record.itemdesc[1].isEmpty());
}

TEST_F(DirListingTest, TitleHoldingTheFolderStopsDotDot)
{
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        // A title equal to the listed folder makes it the top, so ".." is left out. The filter
        // matches no file, yet folders are still listed because it does not apply to them.
        systemParam[500].title = folder;
        systemParam[500].unit = QStringLiteral("*.none");
    }
    EXPECT_EQ(call(QStringLiteral("dir"), folder, QString(), 500), QVariant(2));
    EXPECT_EQ(names(500), (QStringList{"sub1", "Sub2"}));
}

// The last call counts 6 because no filter is set: "..", two folders and all three files.
TEST_F(DirListingTest, MissingFolderLeavesTheParameter)
{
    ParamHandle(500).store(QStringLiteral("before"));
    EXPECT_EQ(call(QStringLiteral("dir"), folder + QStringLiteral("/none"), QString(), 500), QVariant(-1));
    EXPECT_EQ(ParamHandle(500).value(), QVariant(QStringLiteral("before")));
    // A listing outside the table still counts.
    EXPECT_EQ(call(QStringLiteral("dir"), folder, QString(), 10000), QVariant(6));
}

TEST_F(BuiltinsTest, DiskListsTheRoot)
{
    EXPECT_EQ(call(QStringLiteral("disk"), QString(), QString(), 500), QVariant(0));
    std::lock_guard<std::mutex> lock(paramMutex);
    // ASSERT stops the test before entry 0 is read if the sizes differ.
    ASSERT_EQ(systemParam[500].itemtitle.size(), QDir::drives().size());
    EXPECT_EQ(systemParam[500].itemtitle[0], QStringLiteral("/"));
}

// Text from the parameter table reaches the shell as one quoted word.
TEST_F(BuiltinsTest, SystemQuotesParameterText)
{
    // The quote in the value would end a single-quoted word and let touch run as its own command.
    // Escaped properly, the whole text is just an argument of echo.
    ParamHandle(500).store(QStringLiteral("x'; touch pwned; '"));
    EXPECT_EQ(call(QStringLiteral("system"), QString(), QString(), QStringLiteral("\"echo \"<<#500<<\" >/dev/null\"")),
              QVariant(0));
    EXPECT_FALSE(QFileInfo::exists(workFile(QStringLiteral("pwned"))));

    // Unquoted, the space would make touch create two files. Finding the file in the working
    // folder also shows that relative names land there, which the check for "pwned" relies on.
    ParamHandle(501).store(QStringLiteral("名 称.txt"));
    EXPECT_EQ(call(QStringLiteral("system"), QString(), QString(), QStringLiteral("\"touch \"<<#501")), QVariant(0));
    EXPECT_TRUE(QFileInfo::exists(workFile(QStringLiteral("名 称.txt"))));

    // Fixes only that a failing command gives something other than 0, not which number.
    EXPECT_NE(call(QStringLiteral("system"), QString(), QString(), QStringLiteral("\"exit 3\"")), QVariant(0));
}

} // namespace
