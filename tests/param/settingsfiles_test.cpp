/*
 * Checks how the parameter table and the machine view are saved to settings files and backups, and
 * read back. The usual path is to put one numbered fill in the table, save, overwrite it with
 * another fill, then load or restore; the fill found in a record tells where it came from. The
 * table, view, run mode and closing flag are shared with the code under test, so they must be set
 * before the call that depends on them. In child mode, saves and backups take the controller
 * address from record 1008.
 */
#include "param/exchangefiles.h"
#include "param/paramfileformat.h"
#include "param/settingsfiles.h"
#include "paramfilefixture.h"

#include <QSet>

namespace {

using namespace paramfiletest;

constexpr int kAddressItemCount = 17;

// A fill replaces record 1008 as well, so this must come after fillTable and before a save, backup
// or restore in child mode. The resize makes sure that item 9 exists.
void setControllerAddress(const QString &address)
{
    SystemParamStruct link = record(1008);
    link.item.resize(kAddressItemCount);
    link.itemdesc.resize(kAddressItemCount);
    link.item[9] = address;
    setRecord(1008, link);
}

QVector<int> allNumbers() { return paramNumberRange(0, kParamNumberMax); }

TEST(SettingsFileNames, FollowTheRunModeAndRefuseUnsafeAddresses)
{
    // An empty expected name means that there is no such file: container mode has no project file,
    // and child mode gives no name for an address it refuses. Letters, digits, dot, hyphen and
    // colon pass; a separator, a space, an empty text or digits outside ASCII do not. The help
    // file keeps one name in the modes listed.
    struct Row {
        const char *name;
        SettingsFile file;
        int mode;
        const char *address;
        const char *expected;
    } rows[] = {
        {"env standalone", SettingsFile::Environment, kStandaloneMode, "", "/setting-env"},
        {"env container", SettingsFile::Environment, kContainerMode, "", "/setting-env-container"},
        {"env child", SettingsFile::Environment, kChildMode, "192.168.1.20", "/setting-env-192.168.1.20"},
        {"motion container", SettingsFile::Motion, kContainerMode, "", "/setting-motion-container"},
        {"motion child", SettingsFile::Motion, kChildMode, "10.0.0.5", "/setting-motion-10.0.0.5"},
        {"help child", SettingsFile::Help, kChildMode, "10.0.0.5", "/setting-help"},
        {"help container", SettingsFile::Help, kContainerMode, "", "/setting-help"},
        {"project standalone", SettingsFile::Project, kStandaloneMode, "", "/setting-prj"},
        {"project container", SettingsFile::Project, kContainerMode, "", ""},
        {"project child", SettingsFile::Project, kChildMode, "fe80::1", "/setting-prj-fe80::1"},
        {"host name", SettingsFile::Environment, kChildMode, "cnc-7.local", "/setting-env-cnc-7.local"},
        {"path separator", SettingsFile::Environment, kChildMode, "../x", ""},
        {"backslash", SettingsFile::Environment, kChildMode, "a\\b", ""},
        {"space", SettingsFile::Environment, kChildMode, "a b", ""},
        {"empty", SettingsFile::Environment, kChildMode, "", ""},
        {"non-ASCII digit", SettingsFile::Environment, kChildMode, "١٢", ""},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(settingsFileName(row.file, row.mode, QString::fromUtf8(row.address)),
                  QString::fromUtf8(row.expected))
            << row.name;
    }
    EXPECT_EQ(paramBackupNames(kStandaloneMode, ""), QStringList({"/setting-bak0", "/setting-bak1"}));
    EXPECT_EQ(paramBackupNames(kChildMode, "192.168.1.20"),
              QStringList({"/setting-192.168.1.20-bak0", "/setting-192.168.1.20-bak1"}));
    EXPECT_TRUE(paramBackupNames(kContainerMode, "").isEmpty());
    EXPECT_TRUE(paramBackupNames(kChildMode, "x/y").isEmpty());
    EXPECT_EQ(settingPrjBakName(kStandaloneMode, ""), "/setting-prj-bak");
    // In child mode the copy has the same name as the project file itself; standalone mode gives
    // it a name of its own.
    EXPECT_EQ(settingPrjBakName(kChildMode, "10.0.0.5"), "/setting-prj-10.0.0.5");
    EXPECT_TRUE(settingPrjBakName(kContainerMode, "").isEmpty());
}

TEST(SettingsRecordSets, CoverTheTableOnceExceptTheHelpRecords)
{
    EXPECT_EQ(environmentSetNumbers().size(), 9954);
    EXPECT_EQ(motionSetNumbers().size(), 36);
    EXPECT_EQ(helpSetNumbers().size(), 50);
    EXPECT_EQ(projectSetNumbers(), QVector<int>({400, 401, 402, 403, 404, 405, 319, 324, 332, 334}));
    QVector<int> seen(kParamCount, 0);
    for (const QVector<int> *set : {&environmentSetNumbers(), &motionSetNumbers(), &projectSetNumbers()}) {
        for (int number : *set)
            ++seen[number];
    }
    // 9954 + 36 + 10 = 10000. A number in two sets would count 2 and a forgotten one 0, so each
    // must be in exactly one set. The help set is left out because its 50 numbers also belong to
    // these sets.
    EXPECT_EQ(seen.count(1), kParamCount);
    EXPECT_EQ(motionSetNumbers().mid(28), QVector<int>({330, 1001, 1010, 1011, 1012, 1013, 1014, 1015}));
}

class SettingsFilesTest : public ParamFileTest {};

TEST_F(SettingsFilesTest, RoundTripRestoresEveryRecordAndTheView)
{
    fillTable(1);
    setMachineViewState(sampleView(3));
    ASSERT_TRUE(saveSettingsFiles());
    EXPECT_EQ(files(), QStringList({"setting-env", "setting-help", "setting-motion", "setting-prj"}));

    // Layouts: the record sets as streamed, the environment file followed by the view block.
    const QByteArray env = fileBytes(path("/setting-env"));
    // The environment file carries the view as its last kViewStateBytes bytes; the motion and
    // project files must equal their streamed records, with nothing after them.
    EXPECT_EQ(env.left(env.size() - kViewStateBytes), streamedRecords(environmentSetNumbers()));
    QDataStream view(env.right(kViewStateBytes));
    double pan = 0;
    view >> pan;
    EXPECT_EQ(pan, 3.0);
    EXPECT_EQ(fileBytes(path("/setting-motion")), streamedRecords(motionSetNumbers()));
    EXPECT_EQ(fileBytes(path("/setting-prj")), streamedRecords(projectSetNumbers()));

    fillTable(2);
    setMachineViewState(ViewStateBlock());
    EXPECT_TRUE(loadSettingsFiles(QString()));
    EXPECT_TRUE(recordsFromFill(allNumbers(), 1));
    EXPECT_TRUE(sameView(machineViewState(), sampleView(3)));
}

TEST_F(SettingsFilesTest, ContainerWritesOnlyItsTwoFilesAndKeepsNoBackups)
{
    runMode = kContainerMode;
    fillTable(1);
    ASSERT_TRUE(saveSettingsFiles());
    EXPECT_EQ(files(), QStringList({"setting-env-container", "setting-motion-container"}));
    EXPECT_FALSE(saveParamBak(false));
    EXPECT_FALSE(saveParamBak(true));

    // Even with a backup of the standalone name in the folder, container mode neither restores nor
    // removes it.
    folder.writeFile("setting-bak0", "x");
    EXPECT_FALSE(restoreParamBak());
    EXPECT_TRUE(QFile::exists(path("/setting-bak0")));
}

TEST_F(SettingsFilesTest, ChildReadsThePlainFileThenWritesItsOwn)
{
    fillTable(1);
    ASSERT_TRUE(saveSettingsFiles());
    const QByteArray help = fileBytes(path("/setting-help"));

    fillTable(2);
    runMode = kChildMode;
    // No file with the address exists yet, so the load falls back to the plain names.
    EXPECT_TRUE(loadSettingsFiles("10.0.0.5"));
    EXPECT_TRUE(recordsFromFill(allNumbers(), 1));

    setControllerAddress("10.0.0.5");
    fillTable(3);
    setControllerAddress("10.0.0.5");
    ASSERT_TRUE(saveSettingsFiles());
    for (const char *name : {"/setting-env-10.0.0.5", "/setting-motion-10.0.0.5", "/setting-prj-10.0.0.5"})
        EXPECT_TRUE(QFile::exists(path(name))) << name;
    EXPECT_EQ(fileBytes(path("/setting-help")), help);  // read only for a child

    fillTable(4);
    EXPECT_TRUE(loadSettingsFiles("10.0.0.5"));
    // Fill 3 was written only under the address, so it shows that the child's own file comes
    // before the plain one. The environment set would not match as a whole: record 1008 holds the
    // address, and the help records still come from fill 1.
    EXPECT_TRUE(recordsFromFill(motionSetNumbers(), 3));
}

TEST_F(SettingsFilesTest, UnsafeControllerAddressWritesNothing)
{
    runMode = kChildMode;
    fillTable(1);
    setControllerAddress("../../escape");
    EXPECT_FALSE(saveSettingsFiles());
    EXPECT_FALSE(saveParamBak(false));
    EXPECT_FALSE(saveSettingPrjBak());
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(SettingsFilesTest, EnvironmentFileThatCannotBeWrittenStopsTheRest)
{
    // A folder cannot be opened for writing, so the save fails on the environment file, and none
    // of the other files may appear.
    ASSERT_TRUE(QDir(folder.path()).mkdir("setting-env"));  // a folder in the way
    fillTable(1);
    EXPECT_FALSE(saveSettingsFiles());
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(SettingsFilesTest, HelpFileWinsForTheHelpRecords)
{
    fillTable(1);
    ASSERT_TRUE(saveSettingsFiles());
    fillTable(2);
    ASSERT_TRUE(saveAsHelpParamTo(path("/setting-help")));
    fillTable(3);
    EXPECT_TRUE(loadSettingsFiles(QString()));
    EXPECT_TRUE(recordsFromFill(helpSetNumbers(), 2));
    // 8999 and 9050 enclose 50 numbers, the size of the help set, so the help file must replace
    // its own records and leave these neighbours to the environment file.
    EXPECT_TRUE(recordsFromFill({0, 8999, 9050, 9999}, 1));
}

TEST_F(SettingsFilesTest, DamagedSettingsFilesLeaveTheirRecordsAsTheyWere)
{
    fillTable(1);
    ASSERT_TRUE(saveSettingsFiles());
    const QByteArray env = fileBytes(path("/setting-env"));
    // The first half still holds whole records, and the project file below lacks a single byte.
    // Even so, none of their records may reach the table: a file is taken complete or not at all.
    writeBytes(path("/setting-env"), env.left(env.size() / 2));
    unsigned seed = 0;
    writeBytes(path("/setting-motion"), randomBytes(5000, &seed));
    const QByteArray prj = fileBytes(path("/setting-prj"));
    writeBytes(path("/setting-prj"), prj.left(prj.size() - 1));

    fillTable(2);
    setMachineViewState(sampleView(7));
    EXPECT_FALSE(loadSettingsFiles(QString())) << "seed " << seed;
    // The first 8900 numbers stop short of the help records, which the help file sets to fill 1.
    EXPECT_TRUE(recordsFromFill(environmentSetNumbers().mid(0, 8900), 2));
    EXPECT_TRUE(recordsFromFill(motionSetNumbers(), 2)) << "seed " << seed;
    EXPECT_TRUE(recordsFromFill(projectSetNumbers(), 2));
    EXPECT_TRUE(recordsFromFill(helpSetNumbers(), 1));  // the intact help file still loads
    EXPECT_TRUE(sameView(machineViewState(), sampleView(7)));
}

TEST_F(SettingsFilesTest, BackupHasTheProjectHeaderAndTheViewBlock)
{
    fillTable(1);
    setMachineViewState(sampleView(2));
    ASSERT_TRUE(saveParamBak(false));
    const QByteArray bytes = fileBytes(path("/setting-bak0"));
    // A backup is 8 header bytes, then the whole table in number order, then the view block. The
    // argument of saveParamBak picks the file: false for bak0, true for bak1.
    EXPECT_EQ(bytes.left(8).toHex(), QByteArray("00005a5a20251231"));
    EXPECT_EQ(bytes.mid(8, bytes.size() - 8 - kViewStateBytes), streamedRecords(allNumbers()));
    ASSERT_TRUE(saveParamBak(true));
    EXPECT_EQ(fileBytes(path("/setting-bak1")), bytes);

    appClosing = true;
    QFile::remove(path("/setting-bak0"));
    EXPECT_FALSE(saveParamBak(false));
    EXPECT_FALSE(QFile::exists(path("/setting-bak0")));
}

TEST_F(SettingsFilesTest, ChildBackupsCarryTheAddress)
{
    runMode = kChildMode;
    fillTable(1);
    setControllerAddress("192.168.1.20");
    ASSERT_TRUE(saveParamBak(true));
    EXPECT_EQ(files(), QStringList({"setting-192.168.1.20-bak1"}));
    fillTable(2);
    setControllerAddress("192.168.1.20");
    ASSERT_TRUE(restoreParamBak());
    EXPECT_TRUE(recordsFromFill({0, 5000, 9999}, 1));
}

// Two backups of different fills, then one row of damage and times; the restore must take
// the expected fill, or leave the table (fill 3) alone.
TEST_F(SettingsFilesTest, RestoreTakesTheNewerCompleteBackup)
{
    enum Damage { None, Empty, OtherVersion, CutInMiddle, RandomBytes, Missing };
    // Backup k holds fill k, so expectedFill also names the backup that must win. In the row with
    // an empty newer file, bak1 is 10 seconds newer but has no bytes, so bak0 and fill 0 are
    // expected. At equal times bak1 wins.
    struct Row {
        const char *name;
        int secondsBak0;  // modification times
        int secondsBak1;
        Damage damageBak0;
        Damage damageBak1;
        int expectedFill;  // 3: nothing restored
    } rows[] = {
        {"bak1 newer", 0, 10, None, None, 1},
        {"bak0 newer", 10, 0, None, None, 0},
        {"equal times pick bak1", 5, 5, None, None, 1},
        {"newer of size 0", 0, 10, None, Empty, 0},
        {"newer of another version", 0, 10, None, OtherVersion, 0},
        {"newer cut in the middle", 0, 10, None, CutInMiddle, 0},
        {"newer of random bytes", 10, 0, RandomBytes, None, 1},
        {"only bak0", 0, 0, None, Missing, 0},
        {"both damaged", 0, 10, CutInMiddle, OtherVersion, 3},
    };
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        for (int k = 0; k < 2; ++k) {
            fillTable(k);
            setMachineViewState(sampleView(k));
            ASSERT_TRUE(saveParamBak(k == 1));
            const QString name = path(k == 0 ? "/setting-bak0" : "/setting-bak1");
            const QByteArray bytes = fileBytes(name);
            switch (k == 0 ? row.damageBak0 : row.damageBak1) {
            case None: break;
            case Empty: writeBytes(name, QByteArray()); break;
            // Byte 7 is the last of the header, so the records behind it stay intact and only the
            // header can cause the refusal.
            case OtherVersion: writeBytes(name, QByteArray(bytes).replace(7, 1, "\x30")); break;
            case CutInMiddle: writeBytes(name, bytes.left(bytes.size() / 2)); break;
            case RandomBytes: writeBytes(name, randomBytes(bytes.size())); break;
            case Missing: QFile::remove(name); break;
            }
            // Writing a file changes its modification time, so the wanted time is set after the
            // damage is done. A removed file has no time to set.
            if (QFile::exists(name))
                setModified(name, base.addSecs(k == 0 ? row.secondsBak0 : row.secondsBak1));
        }
        fillTable(3);
        setMachineViewState(sampleView(3));

        EXPECT_EQ(restoreParamBak(), row.expectedFill != 3);
        EXPECT_TRUE(recordsFromFill({0, 1, 319, 5000, 9999}, row.expectedFill));
        EXPECT_TRUE(sameView(machineViewState(), sampleView(row.expectedFill)));
        // The backups stay until the settings files hold the restored table.
        EXPECT_EQ(QFile::exists(path("/setting-bak0")), true);
        // A successful save removes both backups, even after a refused restore, so the next row
        // starts without any.
        ASSERT_TRUE(saveSettingsFiles());
        EXPECT_FALSE(QFile::exists(path("/setting-bak0")));
        EXPECT_FALSE(QFile::exists(path("/setting-bak1")));
    }
}

TEST_F(SettingsFilesTest, BackupsSurviveWhenTheSettingsFilesCannotBeWritten)
{
    fillTable(1);
    ASSERT_TRUE(saveParamBak(false));
    ASSERT_TRUE(saveParamBak(true));
    fillTable(2);
    ASSERT_TRUE(restoreParamBak());
    // The folder blocks one of the settings files, so the save stays incomplete. Removing the
    // backups now would lose the only full copy of the restored table on disk.
    ASSERT_TRUE(QDir(folder.path()).mkdir("setting-motion"));
    EXPECT_FALSE(saveSettingsFiles());
    EXPECT_TRUE(QFile::exists(path("/setting-bak0")));
    EXPECT_TRUE(QFile::exists(path("/setting-bak1")));

    // The next start still finds the restored state.
    fillTable(2);
    ASSERT_TRUE(restoreParamBak());
    EXPECT_TRUE(recordsFromFill({0, 9999}, 1));
}

TEST_F(SettingsFilesTest, WriteCutShortReportsFailureAndKeepsTheOldFile)
{
    fillTable(1);
    ASSERT_TRUE(saveParamBak(false));
    ASSERT_TRUE(saveSettingsFiles());
    const QByteArray oldBackup = fileBytes(path("/setting-bak0"));
    const QByteArray oldEnv = fileBytes(path("/setting-env"));
    fillTable(2);
    // Both calls need more than 4096 bytes and fail. The files must still hold their previous
    // bytes, so new content may replace a file only once it has been written in full.
    EXPECT_FALSE(underFileSizeLimit(4096, [] { return saveParamBak(false); }));
    EXPECT_FALSE(underFileSizeLimit(4096, [] { return saveSettingsFiles(); }));
    EXPECT_EQ(fileBytes(path("/setting-bak0")), oldBackup);
    EXPECT_EQ(fileBytes(path("/setting-env")), oldEnv);
}

TEST_F(SettingsFilesTest, MissingApplicationFolderReportsFailure)
{
    // Files that do not exist are no error for a load, unlike damaged ones, but a save without a
    // folder and a restore without a backup report failure.
    qputenv("VORNV_APP_DIR", path("/no/such/folder").toUtf8());
    EXPECT_FALSE(saveSettingsFiles());
    EXPECT_FALSE(saveParamBak(false));
    EXPECT_FALSE(saveSettingPrjBak());
    EXPECT_TRUE(loadSettingsFiles(QString()));  // nothing there: nothing changes
    EXPECT_FALSE(restoreParamBak());
}

TEST_F(SettingsFilesTest, ProjectCopyMarksTheRunPausedWithoutTouchingTheTable)
{
    fillTable(1);
    SystemParamStruct runFlags = sampleRecord(319, 1, 10);
    // With false stored first, a 1 in the copy can only come from the save.
    runFlags.item[7] = false;
    setRecord(319, runFlags);
    ASSERT_TRUE(saveSettingPrjBak());
    EXPECT_TRUE(sameRecord(record(319), runFlags));

    QDataStream in(fileBytes(path("/setting-prj-bak")));
    QVector<SystemParamStruct> records;
    ASSERT_TRUE(readParamRecords(in, 10, &records));
    EXPECT_TRUE(in.atEnd());
    EXPECT_TRUE(sameRecord(records.at(0), record(400)));
    // Records are streamed in the order of the project set, where 319 is at position 6. Its item 7
    // is 1 in the copy, while the table still holds false.
    EXPECT_EQ(records.at(6).item.at(7), QVariant(1));
    EXPECT_EQ(records.at(6).title, runFlags.title);
    EXPECT_TRUE(sameRecord(records.at(9), record(334)));
}

} // namespace
