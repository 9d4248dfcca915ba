// The program cache of the machining file: records at each thousand lines, the record a start
// at a line takes, the restart after the program changed, and the line-count file.
#include "interp/language/programcache.h"

#include "interp/language/support/programrunfixture.h"
#include "param/parselist.h"
#include "support/paramtable.h"
#include "support/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace programcache;
using namespace programrun;

namespace {

// The rows fit line / 1000 + 1, held to one less than the records present: 3500 gives 4, 9000
// gives 10 but is cut to 5, and a single record gives 0.
TEST(ProgramCacheRecords, StartLineChoosesTheRecordCount)
{
    const struct {
        int line, count, records;
    } rows[] = {{3500, 6, 4}, {9000, 6, 5}, {1999, 6, 2}, {6000, 6, 5}, {2500, 1, 0}};
    for (const auto &row : rows)
        EXPECT_EQ(recordsToRead(row.line, row.count), row.records) << row.line << " " << row.count;
    // Only the file name is kept, and the path is relative to the current folder, which is why the
    // fixture changes that folder.
    EXPECT_EQ(cachePath(QStringLiteral("/a/b/part.nc")), QStringLiteral("cache/.part.nc.env"));
}

class ProgramCache : public ::testing::Test {
protected:
    // The parameter table is reset before it is configured, and the current folder is switched
    // before "cache" is created, so the cache ends up in the temporary folder.
    void SetUp() override
    {
        vornvtest::resetParamTable();
        configureParameters();
        previous = QDir::currentPath();
        QDir::setCurrent(folder.path());
        QDir().mkpath(QStringLiteral("cache"));
        program = folder.writeFile(QStringLiteral("prog/part.nc"), "G1 X1\n");
        run.machiningFileRecord.store(program);
        vornvtest::setItem(kCurrentSegmentParam, 0, QVariant::fromValue(PARSELIST()));
    }
    void TearDown() override
    {
        // Leaves the temporary folder before the folder member is destroyed.
        QDir::setCurrent(previous);
        vornvtest::resetParamTable();
    }
    // The status refresh appends the block it shows when its line's thousand equals the count.
    void show(int line)
    {
        PARSELIST segment;
        segment.block.line = line;
        segment.block.wordsBefore[WordX] = QVariant(double(line));
        ParamHandle(kCurrentSegmentParam, 0).store(QVariant::fromValue(segment));
        if (run.cacheRecordCount == line / kLinesPerRecord)
            run.writeEnvCache();
    }
    void runThrough(int lines)
    {
        // Comes first, as at the start of a run, so the records belong to the present state of the
        // program.
        run.checkProgramCache();
        for (int line = 1; line <= lines; line += 7)
            show(line);
    }
    int restoredLine() const { return ParamHandle(kCurrentSegmentParam, 0).value().value<PARSELIST>().block.line; }
    bool flag(int item) const { return ParamHandle(kRunFlagsParam, item).toBool(); }

    vornvtest::TempAppFolder folder;
    QString previous;
    QString program;
    RunInterpreter run;
};

TEST_F(ProgramCache, StartAtLineReadsTheRecordAtOrBeforeIt)
{
    runThrough(5500);
    // One record for each thousand from 0 to 5.
    EXPECT_EQ(run.cacheRecordCount.load(), 6);
    const struct {
        int line;
        bool resumed;
        int fromThousand;  // record k holds the first line shown from 1000 k on
    } rows[] = {{3500, true, 3}, {9000, true, 4}, {900, false, -1}, {1000, false, -1}, {1001, true, 1}};
    // 9000 lies beyond the records, and the last of the six is not used, so record 4 answers. A
    // start at 1000 still replays from the beginning.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.line);
        // Clears the segment, so a restored line can only come from this read.
        ParamHandle(kCurrentSegmentParam, 0).store(QVariant::fromValue(PARSELIST()));
        run.readEnvCache(row.line);
        EXPECT_EQ(flag(kResumeItem), row.resumed);
        // Exactly one of the two flags is set: resume from a record, or replay up to the line. The
        // run is requested either way.
        EXPECT_EQ(flag(kStartAtLineItem), !row.resumed);
        EXPECT_TRUE(flag(kRunRequestItem));
        if (row.resumed) {
            EXPECT_GE(restoredLine(), row.fromThousand * 1000);
            EXPECT_LT(restoredLine(), row.fromThousand * 1000 + 7 + 1);
        }
        ParamHandle(kRunFlagsParam, kStartAtLineItem).store(false);
    }
    // Macro parse and path smoothing never use the cache.
    ParamHandle(kRunFlagsParam, kMacroParseItem).store(true);
    run.readEnvCache(3500);
    EXPECT_FALSE(flag(kResumeItem));
}

TEST_F(ProgramCache, ChangedProgramRestartsTheCache)
{
    runThrough(2500);
    ASSERT_EQ(run.cacheRecordCount.load(), 3);
    // A new run of the same program keeps the records.
    run.checkProgramCache();
    EXPECT_EQ(run.cacheRecordCount.load(), 3);

    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Only the modification time moves, by 60 seconds; the text is the same, yet the program
    // counts as changed.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    run.readEnvCache(2500);
    EXPECT_FALSE(flag(kResumeItem)) << "a stale cache is never read";
    // Reading merely refuses the stale records; this call is what drops them.
    run.checkProgramCache();
    EXPECT_EQ(run.cacheRecordCount.load(), 0);
    EXPECT_LT(QFile(cachePath(program)).size(), 100) << "only the header is left";
}

TEST_F(ProgramCache, TruncatedCacheFallsBackToTheFullReplay)
{
    runThrough(4500);
    QFile cache(cachePath(program));
    ASSERT_TRUE(cache.open(QIODevice::ReadWrite));
    // Cuts the file in the middle while cacheRecordCount still says that all the records are
    // there.
    ASSERT_TRUE(cache.resize(cache.size() / 2));
    cache.close();
    ParamHandle(kCurrentSegmentParam, 0).store(QVariant::fromValue(PARSELIST()));
    run.readEnvCache(4200);
    EXPECT_FALSE(flag(kResumeItem));
    EXPECT_TRUE(flag(kStartAtLineItem));
    // The segment is still the empty one stored above, so nothing from the damaged file was taken
    // over.
    EXPECT_EQ(restoredLine(), 0);
}

TEST_F(ProgramCache, NoCacheFolderDisablesTheCache)
{
    QDir(QStringLiteral("cache")).removeRecursively();
    runThrough(1500);
    // While the count is 0, show() tries a write at every line below 1000, and each must fail
    // without raising it.
    EXPECT_EQ(run.cacheRecordCount.load(), 0);
    run.readEnvCache(1200);
    EXPECT_FALSE(flag(kResumeItem));
}

TEST_F(ProgramCache, LineCountIsKeptBesideTheProgram)
{
    QByteArray text = "G1 X1\nG1 X2\n";
    text += QByteArray(200, 'a') + "\n";  // counts once per 159-character piece
    folder.writeFile(QStringLiteral("prog/part.nc"), text);
    // The long line has 200 characters, 159 and a rest, and so counts as 2; with the two short
    // lines that makes 4.
    EXPECT_EQ(run.countProgramLines(), 4);
    EXPECT_EQ(QFile(lineCountPath(program)).size(), 16);
    // The second count runs with the line-count file in place and must agree with the first.
    EXPECT_EQ(run.countProgramLines(), 4);
    run.machiningFileRecord.store(folder.filePath(QStringLiteral("missing.nc")));
    // A program that does not exist gives -1, distinct from a count of 0.
    EXPECT_EQ(run.countProgramLines(), -1);
}

} // namespace
