/*
 * Saves and restores the parameter table as several files, each holding a fixed set of parameter
 * numbers, with names that depend on run mode and controller address. Records are paired with
 * numbers by position, so writer and reader must use the same set in the same order. Reading
 * parses a whole file into local records before anything is applied. Full backups follow their own
 * path: a restore notes the backups it found, and the next completely successful save of the
 * settings files deletes them.
 */
#include "param/settingsfiles.h"

#include "platform/applicationfolder.h"
#include "param/paramfileformat.h"
#include "param/runmode.h"
#include "param/viewstate.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <mutex>

namespace {

constexpr int kMaxAddressLength = 253;  // a host name's limit

// Backups found by the last restore, deleted once the settings files are written.
std::mutex pendingMutex;
// Guarded by pendingMutex; each restore that gets as far as looking for backups replaces the list.
QStringList pendingBackups;

QVector<int> buildEnvironmentSet()
{
    QVector<int> numbers;
    for (int number = 0; number < kParamCount; ++number) {
        // The set is everything except these numbers, so 331 and 333 belong to it, and so do the
        // help parameters, which are therefore stored twice.
        const bool motionOrProject = (number >= 300 && number <= 330) || number == 332
                                     || number == 334 || (number >= 400 && number <= 405)
                                     || number == 1001 || (number >= 1010 && number <= 1015);
        if (!motionOrProject)
            numbers.append(number);
    }
    return numbers;
}

QVector<int> buildMotionSet()
{
    QVector<int> numbers;
    for (int number = 300; number <= 330; ++number) {
        // 324 is left to the project set.
        if (number != kRunFlagsParam && number != 324)
            numbers.append(number);
    }
    numbers.append(1001);
    numbers += paramNumberRange(1010, 1015);
    return numbers;
}

QString controllerAddressParam()
{
    return ParamHandle(kNetworkParam, kControllerAddressItem).toString();
}

QString fullPath(const QString &name) { return applicationFolder() + name; }

// The record set, then the view state when asked for.
QByteArray recordFileContent(const QVector<int> &numbers, bool withView)
{
    QByteArray content;
    QDataStream out(&content, QIODevice::WriteOnly);
    setParamStreamForm(out);
    writeParamRecords(out, numbers);
    // The view state goes last because readRecordFile reads it after the records.
    if (withView)
        writeViewState(out, machineViewState());
    return content;
}

enum class ReadResult { Missing, Damaged, Applied };

ReadResult readRecordFile(const QString &path, const QVector<int> &numbers, bool withView)
{
    QByteArray content;
    // A file that cannot be read counts as missing, which loadSettingsFiles does not report as
    // damage.
    if (!readParamFile(path, &content))
        return ReadResult::Missing;
    QVector<SystemParamStruct> records;
    ViewStateBlock view;
    // Everything goes into local variables first, so a truncated file leaves both the table and
    // the view state untouched.
    const bool complete = parseParamFile([&] {
        QDataStream in(content);
        setParamStreamForm(in);
        return readParamRecords(in, numbers.size(), &records) && (!withView || readViewState(in, &view));
    });
    if (!complete) {
        qWarning("settings file %s ignored: it does not read completely", qUtf8Printable(path));
        return ReadResult::Damaged;
    }
    applyParamRecords(numbers, records);
    if (withView)
        setMachineViewState(view);
    return ReadResult::Applied;
}

// The name of the run mode when that file exists, else the plain name.
QString existingOrPlain(SettingsFile file, int mode, const QString &address)
{
    const QString own = settingsFileName(file, mode, address);
    // A child whose address has no file of its own yet starts from the plain one: without
    // "/setting-env-host1", "/setting-env" is read. An empty name also ends up there.
    if (!own.isEmpty() && QFileInfo::exists(fullPath(own)))
        return own;
    return plainSettingsFileName(file);
}

struct FileToWrite {
    SettingsFile file;
    // Points at one of the static number sets below, which live until the process ends.
    const QVector<int> *numbers;
    bool withView;
};

void deletePendingBackups()
{
    std::lock_guard<std::mutex> lock(pendingMutex);
    for (const QString &path : qAsConst(pendingBackups)) {
        // A file that is already gone causes no warning. The list is emptied even when a deletion
        // fails, so it is not tried again.
        if (!QFile::remove(path) && QFileInfo::exists(path))
            qWarning("backup %s not deleted", qUtf8Printable(path));
    }
    pendingBackups.clear();
}

// Existing backups, the one to try first in front: the later modification time, and
// "-bak1" when the times are equal.
QStringList orderedBackups(const QStringList &names)
{
    // Expects exactly two names; callers return earlier when paramBackupNames gives none.
    const QFileInfo first(fullPath(names.at(0)));
    const QFileInfo second(fullPath(names.at(1)));
    if (!first.exists() && !second.exists())
        return {};
    if (!second.exists())
        return {first.filePath()};
    if (!first.exists())
        return {second.filePath()};
    if (first.lastModified() > second.lastModified())
        return {first.filePath(), second.filePath()};
    return {second.filePath(), first.filePath()};
}

// A backup replaces the table only when its header matches and all 10,000 records and the
// view state read cleanly.
bool restoreBackupFrom(const QString &path)
{
    QByteArray content;
    if (!readParamFile(path, &content) || content.isEmpty())
        return false;
    QVector<SystemParamStruct> records;
    ViewStateBlock view;
    const bool complete = parseParamFile([&] {
        QDataStream in(content);
        setParamStreamForm(in);
        // Reads in the order saveParamBak writes: project content first, then the view state.
        return readCurrentProjectHeader(in) && readParamRecords(in, kParamCount, &records)
               && readViewState(in, &view);
    });
    if (!complete) {
        qWarning("backup %s not restored: wrong header or incomplete", qUtf8Printable(path));
        return false;
    }
    static const QVector<int> everyNumber = paramNumberRange(0, kParamNumberMax);
    applyParamRecords(everyNumber, records);
    setMachineViewState(view);
    return true;
}

} // namespace

const QVector<int> &environmentSetNumbers()
{
    // Built on first use and then shared; the returned reference stays valid, which
    // saveSettingsFiles relies on when it stores pointers.
    static const QVector<int> numbers = buildEnvironmentSet();
    return numbers;
}

const QVector<int> &motionSetNumbers()
{
    static const QVector<int> numbers = buildMotionSet();
    return numbers;
}

const QVector<int> &helpSetNumbers()
{
    static const QVector<int> numbers =
        paramNumberRange(::kHelpFirstParam, ::kHelpLastParam);
    return numbers;
}

const QVector<int> &projectSetNumbers()
{
    // The order is part of the file format, and saveSettingPrjBak follows it by hand.
    static const QVector<int> numbers{400, 401, 402, 403, 404, 405, 319, 324, 332, 334};
    return numbers;
}

bool isUsableControllerAddress(const QString &address)
{
    if (address.isEmpty() || address.size() > kMaxAddressLength)
        return false;
    for (QChar c : address) {
        // isLetterOrNumber() also accepts letters outside ASCII, hence the extra test. The text
        // becomes part of a file name, so "host-1:5000" passes while "a/b" is refused for its
        // slash.
        const bool asciiLetterOrDigit = c.unicode() < 128 && c.isLetterOrNumber();
        if (!asciiLetterOrDigit && c != '.' && c != ':' && c != '-')
            return false;
    }
    return true;
}

QString plainSettingsFileName(SettingsFile file)
{
    switch (file) {
    case SettingsFile::Environment: return QStringLiteral("/setting-env");
    case SettingsFile::Motion: return QStringLiteral("/setting-motion");
    case SettingsFile::Help: return QStringLiteral("/setting-help");
    case SettingsFile::Project: return QStringLiteral("/setting-prj");
    }
    return QString();
}

QString settingsFileName(SettingsFile file, int mode, const QString &address)
{
    const QString plain = plainSettingsFileName(file);
    // The help file has one name in all modes. Otherwise "/setting-env" becomes
    // "/setting-env-container" in a container and "/setting-env-host1" for a child of host1; an
    // empty result means there is no such file.
    if (file == SettingsFile::Help || mode == kStandaloneMode)
        return plain;
    if (mode == kContainerMode)
        return file == SettingsFile::Project ? QString() : plain + QStringLiteral("-container");
    if (!isUsableControllerAddress(address))
        return QString();
    return plain + QLatin1Char('-') + address;
}

QStringList paramBackupNames(int mode, const QString &address)
{
    if (mode == kStandaloneMode)
        return {QStringLiteral("/setting-bak0"), QStringLiteral("/setting-bak1")};
    // Container mode has no backups. The result holds either two names or none, and callers index
    // it on that basis.
    if (mode != kChildMode || !isUsableControllerAddress(address))
        return {};
    const QString base = QStringLiteral("/setting-") + address;
    return {base + QStringLiteral("-bak0"), base + QStringLiteral("-bak1")};
}

QString settingPrjBakName(int mode, const QString &address)
{
    if (mode == kStandaloneMode)
        return QStringLiteral("/setting-prj-bak");
    // In child mode this is the regular project file, so the backup is what the next
    // loadSettingsFiles reads as the project.
    return mode == kChildMode ? settingsFileName(SettingsFile::Project, mode, address) : QString();
}

QByteArray environmentFileContent()
{
    return recordFileContent(environmentSetNumbers(), true);
}

bool readEnvironmentFile(const QString &path)
{
    return readRecordFile(path, environmentSetNumbers(), true) == ReadResult::Applied;
}

bool saveSettingsFiles()
{
    const int mode = runMode;
    const QString address = controllerAddressParam();
    QVector<FileToWrite> files{{SettingsFile::Environment, &environmentSetNumbers(), true},
                               {SettingsFile::Motion, &motionSetNumbers(), false}};
    // Other modes read the help file but leave its writing to standalone mode, since they share
    // the name.
    if (mode == kStandaloneMode)
        files.append({SettingsFile::Help, &helpSetNumbers(), false});
    // A container has no project file name, and the empty name would end the loop below as a
    // failure.
    if (mode != kContainerMode)
        files.append({SettingsFile::Project, &projectSetNumbers(), false});
    for (const FileToWrite &file : qAsConst(files)) {
        const QString name = settingsFileName(file.file, mode, address);
        if (name.isEmpty()) {
            qWarning("settings files not written: unusable controller address");
            return false;
        }
        // Stops at the first failure; files already written stay, and the pending backups are kept
        // because the deletion below is not reached.
        if (!writeParamFile(fullPath(name), recordFileContent(*file.numbers, file.withView)))
            return false;
    }
    deletePendingBackups();
    return true;
}

bool loadSettingsFiles(const QString &controllerAddress)
{
    const int mode = runMode;
    bool clean = true;
    auto load = [&](SettingsFile file, const QVector<int> &numbers, bool withView) {
        const QString name = existingOrPlain(file, mode, controllerAddress);
        // The read stands before && clean so that it still runs after an earlier file was damaged;
        // the other way round it would be skipped.
        clean = readRecordFile(fullPath(name), numbers, withView) != ReadResult::Damaged && clean;
    };
    load(SettingsFile::Environment, environmentSetNumbers(), true);
    load(SettingsFile::Motion, motionSetNumbers(), false);
    // After the environment file, so the help file's copy of #9000..#9049 wins.
    load(SettingsFile::Help, helpSetNumbers(), false);
    // Without this test existingOrPlain would fall back to the plain name and load the standalone
    // project into a container.
    if (mode != kContainerMode)
        load(SettingsFile::Project, projectSetNumbers(), false);
    return clean;
}

bool saveParamBak(bool second)
{
    if (runMode == kContainerMode || appClosing.load())
        return false;
    const QStringList names = paramBackupNames(runMode, controllerAddressParam());
    if (names.isEmpty())
        return false;
    QByteArray content;
    {
        QDataStream out(&content, QIODevice::WriteOnly);
        setParamStreamForm(out);
        writeProjectContent(out);
        writeViewState(out, machineViewState());
    }
    // The flag picks the "-bak1" name when true and "-bak0" when false.
    return writeParamFile(fullPath(names.at(second ? 1 : 0)), content);
}

bool restoreParamBak()
{
    if (runMode == kContainerMode)
        return false;
    const QStringList names = paramBackupNames(runMode, controllerAddressParam());
    if (names.isEmpty())
        return false;
    const QStringList candidates = orderedBackups(names);
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        // Recorded before any attempt, so the list covers all backups found, including one that is
        // not restored. They stay on disk until saveSettingsFiles succeeds.
        pendingBackups = candidates;
    }
    // The preferred backup comes first; the other is tried only if that one does not read
    // completely.
    for (const QString &path : candidates) {
        if (restoreBackupFrom(path))
            return true;
    }
    return false;
}

bool saveSettingPrjBak()
{
    const QString name = settingPrjBakName(runMode, controllerAddressParam());
    if (name.isEmpty())
        return false;
    // The change below is made to a copy, so the file records a pause while the running table
    // keeps its own value.
    SystemParamStruct runFlags = copyParamRecordLocked(kRunFlagsParam);
    if (::kPauseItem < runFlags.item.size())
        runFlags.item[::kPauseItem] = QVariant(1);
    QByteArray content;
    {
        QDataStream out(&content, QIODevice::WriteOnly);
        setParamStreamForm(out);
        // Matches projectSetNumbers position by position: 400 to 405, the run flags, then 324, 332
        // and 334. In child mode the file is read back with that set, so a different order would
        // put records under the wrong numbers.
        writeParamRecords(out, paramNumberRange(400, 405));
        out << runFlags;
        writeParamRecords(out, {324, 332, 334});
    }
    return writeParamFile(fullPath(name), content);
}
