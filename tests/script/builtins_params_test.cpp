/*
 * Covers the built-ins that save, read and edit the parameter table, mostly as sub-functions of
 * SysFunc. Save and read tests change the table between the two calls and look for the old value
 * afterwards, with paths falling either below the application folder or in the separate working
 * folder. The list tests prepare records under paramMutex, release it, call the built-in and
 * compare the whole resulting order. Run mode is global state that decides the file names, so the
 * fixture sets it around each test.
 */
#include "builtinsfixture.h"

#include "param/paramgroups.h"
#include "param/runmode.h"
#include "param/sequencetemplate.h"
#include "param/texts.h"
#include "script/constants.h"
#include "support/tablebuilders.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

using builtinstest::answerNextModal;
using builtinstest::BuiltinsTest;

QVariant item0(int number) { return ParamHandle(number, 0).value(); }

class ParamBuiltinsTest : public BuiltinsTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it resets the parameter table, which would wipe the
        // version text stored below.
        BuiltinsTest::SetUp();
        runMode = kStandaloneMode;
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[0].description = QString::fromLatin1(apptexts::kVersionText);
    }
    void TearDown() override
    {
        // The mode is process-wide and one test switches it to child mode. Restoring it here also
        // works when that test stops at a failed assertion.
        runMode = kStandaloneMode;
        BuiltinsTest::TearDown();
    }
};

// One save and read pair with the results expected of it. Success values differ between pairs: the
// break point and project functions answer 1, the others in the table answer 0.
struct RoundTrip {
    const char *save;
    const char *read;
    const char *key;
    int number;       // a record the file carries; its item 0 is changed in between
    QVariant param;   // P of both calls
    QVariant saved;   // result of the save, of the read
    QVariant read_;
};

TEST_F(ParamBuiltinsTest, EverySaveAndReadPairRoundTrips)
{
    // The parameter is unused for whole groups, a single record number for saveParamItemAs, and a
    // list joined with "<<" for saveMultParamItem, where "601<<602" names two records and the test
    // follows 601.
    const RoundTrip rows[] = {
        {"saveAsMotionParamTo", "readMotionParamFrom", "/a.motion", 330, QVariant(), 0, 0},
        {"saveAsEnvParamTo", "readEnvParamFrom", "/a.env", 500, QVariant(), 0, 0},
        {"saveAsHelpParamTo", "readHelpParamFrom", "/a.hlp", 9000, QVariant(), 0, 0},
        {"saveAsBreakPointTo", "readBreakPointFrom", "/a.brk", 403, QVariant(), 1, 1},
        {"saveBreakTo", "readBreakFrom", "/a.mprj", 700, QVariant(), 1, 1},
        {"saveParamItemAs", "readParamItemFrom", "/a.item", 600, 600, 0, 0},
        {"saveMultParamItem", "readMultParamItem", "/b.item", 601, QStringLiteral("601<<602"), 0, 0},
    };
    // For the first row, item 0 of record 330 is "before" when saved and "after" when the read
    // starts. Finding "before" at the end therefore needs both a save that wrote it and a read
    // that put it back.
    for (const RoundTrip &row : rows) {
        SCOPED_TRACE(row.save);
        vornvtest::setItem(row.number, 0, QStringLiteral("before"));
        EXPECT_EQ(sysFunc(QString::fromUtf8(row.save), QString::fromUtf8(row.key), row.param), row.saved);
        // The key starts with a slash, yet the file has to appear below the application folder
        // rather than at the root of the file system.
        EXPECT_TRUE(QFileInfo(appFile(QString::fromUtf8(row.key))).isFile());
        vornvtest::setItem(row.number, 0, QStringLiteral("after"));
        EXPECT_EQ(sysFunc(QString::fromUtf8(row.read), QString::fromUtf8(row.key), row.param), row.read_);
        EXPECT_EQ(item0(row.number), QVariant(QStringLiteral("before")));
    }
}

TEST_F(ParamBuiltinsTest, VariantsWithUnchangedPathsRoundTrip)
{
    // A full path in the working folder, which the variants ending in 1 take as it stands instead
    // of placing it below the application folder.
    const QString path = workFile(QStringLiteral("x.item"));
    vornvtest::setItem(600, 0, QStringLiteral("before"));
    sysFunc(QStringLiteral("saveParamItemAs1"), path, 600);
    vornvtest::setItem(600, 0, QStringLiteral("after"));
    sysFunc(QStringLiteral("readParamItemFrom1"), path, 600);
    EXPECT_EQ(item0(600), QVariant(QStringLiteral("before")));

    const QString multi = workFile(QStringLiteral("m.item"));
    sysFunc(QStringLiteral("saveMultParamItem1"), multi, QStringLiteral("600"));
    vornvtest::setItem(600, 0, QStringLiteral("after"));
    // No record list is passed here, so the record to restore has to come from what the save
    // stored.
    sysFunc(QStringLiteral("readMultParamItem1"), multi);
    EXPECT_EQ(item0(600), QVariant(QStringLiteral("before")));
}

// A child instance keeps its own projects and break points: the path ones get "-slave", the
// dialog ones keep the chosen name.
TEST_F(ParamBuiltinsTest, ChildInstanceSuffixesPathVariants)
{
    runMode = kChildMode;
    EXPECT_EQ(sysFunc(QStringLiteral("saveBreakTo"), QStringLiteral("/a.mprj")), QVariant(1));
    EXPECT_TRUE(QFileInfo::exists(appFile(QStringLiteral("/a.mprj-slave"))));
    EXPECT_FALSE(QFileInfo::exists(appFile(QStringLiteral("/a.mprj"))));
    // The call names the plain path although just the suffixed file exists, so success means that
    // the read adds the suffix by itself too.
    EXPECT_EQ(sysFunc(QStringLiteral("readBreakFrom"), QStringLiteral("/a.mprj")), QVariant(1));
    EXPECT_EQ(sysFunc(QStringLiteral("saveAsBreakPointTo"), QStringLiteral("/a.brk")), QVariant(1));
    EXPECT_TRUE(QFileInfo::exists(appFile(QStringLiteral("/a.brk-slave"))));

    const QString chosen = workFile(QStringLiteral("chosen.mprj"));
    // Queued before the call because saveBreak blocks in its modal dialog. The timer behind
    // answerNextModal fires inside that dialog's event loop and fills it in.
    answerNextModal([chosen](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("保存加工工程"));
        dialog->setDirectory(QFileInfo(chosen).absolutePath());
        vornvtest::acceptFileDialog(dialog, QFileInfo(chosen).fileName());
    });
    EXPECT_EQ(sysFunc(QStringLiteral("saveBreak")), QVariant(1));
    EXPECT_TRUE(QFileInfo::exists(chosen));
    EXPECT_FALSE(QFileInfo::exists(chosen + QStringLiteral("-slave")));
}

TEST_F(ParamBuiltinsTest, EmptyPathsAndCancelledDialogsDoNothing)
{
    EXPECT_EQ(sysFunc(QStringLiteral("saveBreakTo"), QString()), QVariant(0));
    EXPECT_EQ(sysFunc(QStringLiteral("readBreakFrom"), QString()), QVariant(0));
    EXPECT_EQ(QDir(appFolder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 0);

    // A project read turns this flag to true. Starting from false lets the check below show that a
    // cancelled dialog stops before that step.
    vornvtest::setItem(kLayoutParam, ::kClearTrackItem, false);
    answerNextModal([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
    EXPECT_EQ(sysFunc(QStringLiteral("readBreak")), QVariant(0));
    EXPECT_EQ(ParamHandle(kLayoutParam, ::kClearTrackItem).value(), QVariant(false));

    // The name is accepted and answers 0, but the folder must still be empty afterwards.
    EXPECT_EQ(sysFunc(QStringLiteral("saveParam"), QStringLiteral("/x")), QVariant(0));
    EXPECT_EQ(QDir(appFolder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 0);
}

TEST_F(ParamBuiltinsTest, ProjectReadRequestsAToolPathClear)
{
    // The flag is false when the project is saved, so a true after the read points to the read
    // itself and not to a value restored from the project.
    vornvtest::setItem(kLayoutParam, ::kClearTrackItem, false);
    sysFunc(QStringLiteral("saveBreakTo"), QStringLiteral("/a.mprj"));
    EXPECT_EQ(sysFunc(QStringLiteral("readBreakFrom"), QStringLiteral("/a.mprj")), QVariant(1));
    EXPECT_EQ(ParamHandle(kLayoutParam, ::kClearTrackItem).value(), QVariant(true));
    // A missing break point file gives 0, where a successful read gives 1.
    EXPECT_EQ(sysFunc(QStringLiteral("readBreakPointFrom"), QStringLiteral("/none.brk")), QVariant(0));
}

TEST_F(ParamBuiltinsTest, ItemListFunctionsReachTheStore)
{
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        // The record needs two items before the indexed writes below.
        resizeParamGroup(500, 2);
        systemParam[500].item[0] = QStringLiteral("a");
        systemParam[500].item[1] = QStringLiteral("b");
    }
    // Starting from a, b, inserting two items at index 1 gives a, _, _, b and the append makes it
    // a, _, _, b, _. Pasting item 0 over index 4 gives a, _, _, b, a, and removing two items from
    // index 1 leaves a, b, a. The order of the four calls matters, since each index refers to the
    // list left by the call before.
    call(QStringLiteral("insertSystemParamItem"), QStringLiteral("500"), QStringLiteral("1"), 2);
    call(QStringLiteral("appendSystemParamItem"), QStringLiteral("500"));
    call(QStringLiteral("pasteSystemParamItem"), QStringLiteral("500"), QStringLiteral("0"), 4);
    call(QStringLiteral("removeSystemParamItem"), QStringLiteral("500"), QStringLiteral("1"), 2);
    std::lock_guard<std::mutex> lock(paramMutex);
    const QVector<QVariant> &items = systemParam[500].item;
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0], QVariant(QStringLiteral("a")));
    EXPECT_EQ(items[1], QVariant(QStringLiteral("b")));
    EXPECT_EQ(items[2], QVariant(QStringLiteral("a")));
}

TEST_F(ParamBuiltinsTest, ParameterTextToFileUnderTheApplicationFolder)
{
    vornvtest::setItem(500, 0, QStringLiteral("x1"));
    call(QStringLiteral("systemParamToFile"), QStringLiteral("500"), QStringLiteral("0"), QStringLiteral("/out.txt"));
    EXPECT_TRUE(QFileInfo(appFile(QStringLiteral("/out.txt"))).isFile());
    // The variant ending in 1 gets a full path in the working folder, whereas the call above gets
    // one relative to the application folder. In both cases the check is that a file appears, not
    // what it contains.
    call(QStringLiteral("systemParamToFile1"), QStringLiteral("500"), QStringLiteral("0"), workFile(QStringLiteral("o.txt")));
    EXPECT_TRUE(QFileInfo(workFile(QStringLiteral("o.txt"))).isFile());
}

// #334 holds the file set's records, #362 the file names beside them.
class FileSetTest : public ParamBuiltinsTest {
protected:
    // Fills both lists with recognisable entries: r0, r1 and so on for the records, n0, n1 and so
    // on for the names. The counts are separate so that a test can have fewer names than records.
    void setFileSet(int records, int names)
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        QVector<QVariant> &set = systemParam[kMachiningSetParam].item;
        // Both lists are emptied first because the rows of one test refill the same table.
        set.clear();
        for (int i = 0; i < records; ++i) {
            SEQUENCETEMPLATE record;
            record.selected = i == 0;
            record.programPath = QStringLiteral("r%1").arg(i);
            set.append(QVariant::fromValue(record));
        }
        QVector<QVariant> &fileNames = systemParam[kMachiningFileNamesParam].item;
        fileNames.clear();
        for (int i = 0; i < names; ++i)
            fileNames.append(QStringLiteral("n%1").arg(i));
    }
    // Joins both lists into one, records first, so a single comparison covers them. Three records
    // and two names give r0, r1, r2, n0, n1.
    static QStringList order()
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        QStringList list;
        for (const QVariant &record : systemParam[kMachiningSetParam].item)
            list << record.value<SEQUENCETEMPLATE>().programPath;
        for (const QVariant &name : systemParam[kMachiningFileNamesParam].item)
            list << name.toString();
        return list;
    }
};

TEST_F(FileSetTest, MovesAndRemovals)
{
    struct Row {
        const char *func;
        int index;
        int records;
        int names;
        QVariant result;
        QStringList after;
    };
    // A move answers the item's new index, or the unchanged one when there is no neighbour to swap
    // with: up from 2 gives 1, down from 2 of three stays 2. Index -1 comes back as -1. With three
    // records and two names, index 2 has no name, so moving or deleting that record leaves the
    // names alone. Deleting index 3, one past the end, changes nothing, and deletions answer 0 in
    // every row.
    const Row rows[] = {
        {"fileSetsItemUp", 0, 3, 3, 0, {"r0", "r1", "r2", "n0", "n1", "n2"}},
        {"fileSetsItemUp", 2, 3, 3, 1, {"r0", "r2", "r1", "n0", "n2", "n1"}},
        {"fileSetsItemUp", 2, 3, 2, 1, {"r0", "r2", "r1", "n0", "n1"}},
        {"fileSetsItemDown", 2, 3, 3, 2, {"r0", "r1", "r2", "n0", "n1", "n2"}},
        {"fileSetsItemDown", 0, 3, 3, 1, {"r1", "r0", "r2", "n1", "n0", "n2"}},
        {"fileSetsItemDown", -1, 3, 3, -1, {"r0", "r1", "r2", "n0", "n1", "n2"}},
        {"delFileSetsItem", 1, 3, 3, 0, {"r0", "r2", "n0", "n2"}},
        {"delFileSetsItem", 2, 3, 2, 0, {"r0", "r1", "n0", "n1"}},
        {"delFileSetsItem", 3, 3, 3, 0, {"r0", "r1", "r2", "n0", "n1", "n2"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.func) + " " + std::to_string(row.index));
        // Each row starts from a fresh set, so an earlier move cannot shift the expected order.
        setFileSet(row.records, row.names);
        EXPECT_EQ(call(QString::fromUtf8(row.func), QString(), QString(), row.index), row.result);
        EXPECT_EQ(order(), row.after);
    }
}

} // namespace
