// The break file: its byte layout, the value cells of the words, and the save and the two
// readers on an interpreter object.
#include "interp/language/breakpointfile.h"

#include "interp/language/support/programrunfixture.h"
#include "param/parselist.h"
#include "support/paramtable.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTextCodec>
#include <QtEndian>
#include <cstring>
#include <gtest/gtest.h>

using namespace breakfile;
using namespace programrun;

namespace {

constexpr int kMachiningFile = kFileRecords + 3;
// Number of the parameter in which a resume leaves the program name "rtnbreak.nc".
constexpr int kMdiFile = kFileRecords + 4;

// Reads little-endian bytes whatever the host's order. The offset is not checked, so callers
// assert the size of the bytes first.
qint32 int32At(const QByteArray &bytes, int offset) { return qFromLittleEndian<qint32>(bytes.constData() + offset); }
// The bytes are put in order as an integer and then copied into the double, which avoids both
// alignment and aliasing trouble.
double doubleAt(const QByteArray &bytes, int offset)
{
    const quint64 bits = qFromLittleEndian<quint64>(bytes.constData() + offset);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Gives each group its own number range, so a field that lands in the wrong place shows up as a
// wrong value: G codes from 100, M codes from 200, sequence starts from 0.5 to 5.5. The four words
// cover a double, an int, a bool and a text, which has no form in the file.
BreakRecord sampleRecord()
{
    BreakRecord record;
    record.path = "/tmp/p.nc";
    record.programSize = 1234;
    for (int g = 0; g < kGCodeGroupCount; ++g)
        record.block.gCodesBefore[g] = 100 + g;
    for (int m = 0; m < kMCodeGroupCount; ++m)
        record.block.mCodes[m] = 200 + m;
    record.block.wordsBefore[WordX] = QVariant(12.5);
    record.block.wordsBefore[WordH] = QVariant(3);
    record.block.wordsBefore[WordP] = QVariant(true);
    record.block.wordsBefore[WordQ] = QVariant(QStringLiteral("text"));
    record.block.blockProgram = 7;
    record.block.readProgram = 8;
    record.block.repeatLimit = 9;
    record.block.repeatCount = 10;
    record.block.line = 42;
    record.block.position = 4242;
    record.macroParse = true;
    record.machiningType = 2;
    record.sequence = 5;
    for (int i = 0; i < kSequenceStartCount; ++i)
        record.sequenceStart[i] = 0.5 + i;
    return record;
}

TEST(BreakFileLayout, FieldsLandAtTheirOffsets)
{
    QByteArray bytes;
    ASSERT_TRUE(encodeBreakFile(sampleRecord(), bytes));
    // The size is the sum of the fields: 320 for the path, 4 for the program size, 52 for 13 G
    // codes, 44 for 11 M codes, 352 for 22 cells of 16 bytes, 36 for nine integers and 48 for six
    // doubles. A change to any count moves every offset after it.
    ASSERT_EQ(bytes.size(), 856);
    // Building the array from a plain pointer stops at the first NUL, so this compares the path
    // without its padding. The path has 9 characters, and 9 + 311 fills the 320 bytes.
    EXPECT_EQ(QByteArray(bytes.constData()), QByteArray("/tmp/p.nc"));
    EXPECT_EQ(bytes.mid(9, 311), QByteArray(311, '\0')) << "NUL-padded path field";
    EXPECT_EQ(int32At(bytes, 320), 1234);
    EXPECT_EQ(int32At(bytes, 324), 100);
    EXPECT_EQ(int32At(bytes, 324 + 12 * 4), 112);
    EXPECT_EQ(int32At(bytes, 376), 200) << "M codes after the 13 G groups";
    const int words = 420;  // 324 + 96
    // A cell holds the value in its first 8 bytes and a type number at byte 8. The numbers are
    // those of QVariant: 6 for double, 2 for int, 1 for bool.
    EXPECT_EQ(doubleAt(bytes, words + 16 * WordX), 12.5);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + words + 16 * WordX + 8), 6u);
    EXPECT_EQ(int32At(bytes, words + 16 * WordH), 3);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + words + 16 * WordH + 8), 2u);
    EXPECT_EQ(bytes.at(words + 16 * WordP), 1);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + words + 16 * WordP + 8), 1u);
    // A text has no cell form: "no value", and none of its bytes.
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + words + 16 * WordQ + 8), 0x80000000u);
    EXPECT_EQ(bytes.mid(words + 16 * WordQ, 8), QByteArray(8, '\0'));
    EXPECT_EQ(int32At(bytes, 772), 7) << "blockProgram after the 22 cells";
    EXPECT_EQ(int32At(bytes, 788), 42);
    EXPECT_EQ(int32At(bytes, 792), 4242);
    EXPECT_EQ(int32At(bytes, 796), 1);
    EXPECT_EQ(int32At(bytes, 800), 2);
    EXPECT_EQ(int32At(bytes, 804), 5);
    EXPECT_EQ(doubleAt(bytes, 808), 0.5);
    // The sixth start lies at 808 + 5 * 8 = 848 and ends the file at 856.
    EXPECT_EQ(doubleAt(bytes, 848), 5.5);
}

TEST(BreakFileLayout, DecodeRestoresTheHeadAndKeepsTheRest)
{
    QByteArray bytes;
    ASSERT_TRUE(encodeBreakFile(sampleRecord(), bytes));
    bytes[797] = 'x';  // only the low byte of the flag counts
    BreakRecord read;
    read.block.fileLine = 77;  // beyond the head: kept
    ASSERT_TRUE(decodeBreakFile(bytes, read));
    const BreakRecord written = sampleRecord();
    EXPECT_EQ(read.path, written.path);
    EXPECT_EQ(read.programSize, 1234);
    EXPECT_EQ(read.block.gCodesBefore[12], 112);
    EXPECT_EQ(read.block.mCodes[10], 210);
    EXPECT_EQ(read.block.wordsBefore[WordX], QVariant(12.5));
    EXPECT_EQ(read.block.wordsBefore[WordH], QVariant(3));
    EXPECT_EQ(read.block.wordsBefore[WordP], QVariant(true));
    // The text was written as "no value" and Y was never set; both come back as invalid variants,
    // so a reader cannot tell them apart.
    EXPECT_FALSE(read.block.wordsBefore[WordQ].isValid());
    EXPECT_FALSE(read.block.wordsBefore[WordY].isValid());
    EXPECT_EQ(read.block.position, 4242);
    EXPECT_EQ(read.block.fileLine, 77);
    EXPECT_TRUE(read.macroParse);
    EXPECT_EQ(read.sequenceStart[5], 5.5);

    // One byte less than the full 856 is enough for a refusal.
    EXPECT_FALSE(decodeBreakFile(bytes.left(855), read)) << "a short file is refused";
    char cell[16] = {};
    qToLittleEndian<quint32>(3u, cell + 8);  // a type without a value form
    EXPECT_FALSE(readValueCell(cell).isValid());
}

TEST(BreakFileLayout, PathLongerThanTheFieldIsRefused)
{
    BreakRecord record = sampleRecord();
    QByteArray out("unchanged");
    // The field of 320 bytes must also hold the closing NUL, so 319 characters are the longest
    // path that fits.
    record.path = QByteArray(319, 'a');
    EXPECT_TRUE(encodeBreakFile(record, out));
    // The output is filled again because the successful call replaced it; the refused call must
    // leave it untouched.
    out = "unchanged";
    record.path = QByteArray(320, 'a');
    EXPECT_FALSE(encodeBreakFile(record, out));
    EXPECT_EQ(out, QByteArray("unchanged"));
}

// Runs the save and both readers against the shared parameter table and a temporary working
// folder. Each test starts with a break block and sequence state already in the table, as if a run
// had just been interrupted.
class Breakpoints : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        configureParameters();
        // As the application sets it at start-up.
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        previous = QDir::currentPath();
        // Break file names are relative, so the working directory decides where the files are
        // written and looked for.
        QDir::setCurrent(folder.path());
        for (int item = 0; item < 11; ++item)
            vornvtest::setItem(kSequenceStateParam, item, 0);
        PARSELIST segment;
        segment.block = sampleRecord().block;
        segment.block.wordsBefore[WordQ] = QVariant();
        // Differs from gCodesBefore[3], which is 103, so a test can tell which of the two rows a
        // resume puts into gCodes.
        segment.block.gCodes[3] = -5;
        segment.block.feedRate = 300.0;
        vornvtest::setItem(kCurrentSegmentParam, 0, QVariant::fromValue(segment));
        // A value other than 0 makes it visible that a resume resets the machining type.
        vornvtest::setItem(kSequenceStateParam, kMachiningTypeItem, 3);
        vornvtest::setItem(kSequenceStateParam, kSequenceEntryItem, 4);
        vornvtest::setItem(kSequenceStateParam, kSequenceStartItem + 2, -1.5);
    }
    void TearDown() override
    {
        // Leaves the temporary folder before the member that owns it is destroyed and removes it.
        QDir::setCurrent(previous);
        vornvtest::resetParamTable();
    }
    // Forgets the break block, as a restart of the application would.
    void forgetBreak() { ParamHandle(kCurrentSegmentParam, 0).store(QVariant::fromValue(PARSELIST())); }
    PARSELIST breakSegment() const { return ParamHandle(kCurrentSegmentParam, 0).value().value<PARSELIST>(); }
    bool flag(int item) const { return ParamHandle(kRunFlagsParam, item).toBool(); }

    // Declared before the interpreter, so it is destroyed after it and the folder outlives
    // anything the interpreter still uses.
    vornvtest::TempAppFolder folder;
    QString previous;
    RunInterpreter run;
};

TEST_F(Breakpoints, SavedBreakResumesWithTheRunFlagsSet)
{
    const QString program = folder.writeFile(QStringLiteral("程序/零件.nc"), "G1 X1\n");
    run.machiningFileRecord.store(program);
    run.saveBreakpoint(0);
    char name[kFileNameBytes];
    GExecute::breakFileName(name, run.interpreterNumber(), 0);
    QFile file(QString::fromLatin1(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    EXPECT_EQ(file.size(), 856);
    file.close();

    forgetBreak();
    // With the block and the program path both cleared, the values checked next must come from the
    // break file.
    run.machiningFileRecord.store(QString());
    ASSERT_EQ(run.resumeFromBreakpoint(0), 1);
    EXPECT_EQ(run.machiningFileRecord.toString(), program) << "a non-ASCII path reads back";
    const PARSELIST restored = breakSegment();
    EXPECT_EQ(restored.block.line, 42);
    EXPECT_EQ(restored.block.wordsBefore[WordX], QVariant(12.5));
    EXPECT_EQ(restored.block.gCodes[3], 103) << "gCodes take the codes before the block";
    EXPECT_EQ(ParamHandle(kSequenceStateParam, kMachiningTypeItem).toInt(), 0) << "single machining after a resume";
    EXPECT_EQ(ParamHandle(kSequenceStateParam, kSequenceEntryItem).toInt(), 4);
    EXPECT_EQ(ParamHandle(kSequenceStateParam, kSequenceStartItem + 2).toDouble(), -1.5);
    // A resume does not start the machining program directly: it names "rtnbreak.nc" as the MDI
    // program and sets the MDI, resume and run request flags, with pause left off.
    EXPECT_EQ(ParamHandle(kMdiFile).toString(), QStringLiteral("rtnbreak.nc"));
    EXPECT_TRUE(flag(kMdiItem));
    EXPECT_TRUE(flag(kResumeItem));
    EXPECT_TRUE(flag(kRunRequestItem));
    EXPECT_FALSE(flag(kPauseItem));

    forgetBreak();
    // This reader only reports the break: it fills the scan line and position and sets the pause
    // flag, which was still off after the resume above.
    ASSERT_EQ(run.readBreakpointInfo(0), 1);
    EXPECT_EQ(run.scanLineRecord.load(), 42);
    EXPECT_EQ(run.scanPositionRecord.load(), 4242);
    EXPECT_TRUE(flag(kPauseItem));
    EXPECT_EQ(breakSegment().block.line, 42);
}

TEST_F(Breakpoints, ChangedOrDamagedBreakIsVoid)
{
    const QString program = folder.writeFile(QStringLiteral("p.nc"), "G1 X1\n");
    run.machiningFileRecord.store(program);
    run.saveBreakpoint(0);
    // Spells the name out instead of asking breakFileName, so a change of the naming scheme is
    // noticed here.
    const QString breakFile = QStringLiteral(".break%1-0").arg(run.interpreterNumber());

    folder.writeFile(QStringLiteral("p.nc"), "G1 X2\n");  // same size: still valid
    EXPECT_EQ(run.readBreakpointInfo(0), 1);

    // The check compares the program's size, not its content: this text has 7 bytes where 6 were
    // saved, while the edit before it kept 6 and passed.
    folder.writeFile(QStringLiteral("p.nc"), "G1 X22\n");
    forgetBreak();
    // The successful read above set this flag. It is cleared so that the check below proves the
    // failed calls leave it alone.
    ParamHandle(kRunFlagsParam, kPauseItem).store(false);
    EXPECT_EQ(run.readBreakpointInfo(0), 0);
    EXPECT_EQ(run.resumeFromBreakpoint(0), 0);
    EXPECT_EQ(breakSegment().block.line, 0) << "state unchanged";
    EXPECT_FALSE(flag(kPauseItem));

    // Brings the program back to 6 bytes, so that the cut break file is the only reason left for a
    // refusal.
    folder.writeFile(QStringLiteral("p.nc"), "G1 X1\n");
    QFile file(breakFile);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(800));
    file.close();
    EXPECT_EQ(run.readBreakpointInfo(0), 0) << "a truncated file is refused";

    QFile::remove(breakFile);
    EXPECT_EQ(run.readBreakpointInfo(0), 0);
    // The break file is already gone at this point, so its absence after the save shows that none
    // was written for a missing program.
    QFile::remove(program);
    run.saveBreakpoint(0);
    EXPECT_FALSE(QFile::exists(breakFile)) << "no program, no break file";
}

} // namespace
