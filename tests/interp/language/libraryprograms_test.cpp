// The subprogram library: which files of the folder are indexed, and in which order.
#include "interp/language/gexecute.h"
#include "interp/language/programindex.h"
#include "support/indexrundriver.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh interpreter, binds its parameter records and only then loads a folder.
class LibraryPrograms : public ::testing::Test, public langtest::IndexRunFixture {
protected:
    GExecute interpreter;

    QVector<int> indexedPrograms() const
    {
        QVector<int> numbers;
        // The list is linked through next; stopping at 100 entries makes the test fail, not hang,
        // should the links ever form a ring.
        for (const ProgramBlockStruct *b = interpreter.programIndexHead(); b && numbers.size() < 100; b = b->next)
            numbers << b->programNumber;
        return numbers;
    }
};

TEST_F(LibraryPrograms, IndexesTheSlibFilesInNameOrderOnly)
{
    // Written before slib-a.nc, yet expected after it: the order comes from the names, where '-'
    // sorts before 'B', not from creation.
    const QString slibB = write("env/slibB.nc", "O9002\nM99\n");
    write("env/slib-a.nc", "O9001\nM99\n");
    write("env/SLIBc.nc", "O9003\nM99\n");   // the prefix is case-sensitive
    write("env/other.nc", "O9004\nM99\n");
    write("env/slibsub/slibD.nc", "O9005\nM99\n");  // folders are not searched
    const QString root = QFileInfo(slibB).absolutePath();
    interpreter.bindPlannerSettings(langtest::kIndexRunFlagsParam);
    interpreter.bindFileRecords(langtest::kIndexFileRecordsParam);

    interpreter.loadLibraryPrograms(root);

    EXPECT_EQ(indexedPrograms(), (QVector<int>{9001, 9002}));
    QString file;
    // 0 means found, and file then receives the path the program was indexed from.
    EXPECT_EQ(interpreter.findProgramBlock(9002, file), 0);
    EXPECT_EQ(file, slibB);
    EXPECT_EQ(interpreter.libraryPrefixRecord.toString(), root + QStringLiteral("/slib"));
    EXPECT_EQ(interpreter.lastErrorCode, 0);
}

TEST_F(LibraryPrograms, MissingFolderIndexesNothing)
{
    interpreter.bindPlannerSettings(langtest::kIndexRunFlagsParam);
    interpreter.bindFileRecords(langtest::kIndexFileRecordsParam);
    interpreter.loadLibraryPrograms(QStringLiteral("/nonexistent/env"));
    EXPECT_TRUE(indexedPrograms().isEmpty());
    // The prefix is recorded even though the folder does not exist and nothing was indexed.
    EXPECT_EQ(interpreter.libraryPrefixRecord.toString(), QStringLiteral("/nonexistent/env/slib"));
}

} // namespace
