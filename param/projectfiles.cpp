/*
 * Saves the parameter table to project, *.aprj and break-point files and restores it from them.
 * Writers build the whole content in memory and hand it over in one call; readers parse everything
 * into local records before storing the first, so a failed parse leaves the table as it was. In
 * the *.aprj and break-point files records are matched to parameter numbers by position, so writer
 * and reader must use the same number list.
 */
#include "param/projectfiles.h"

#include "param/paramdispatch.h"
#include "param/paramfileformat.h"
#include "param/projectmigration.h"
#include "param/runmode.h"
#include "param/texts.h"


namespace {

const char kChildSuffix[] = "-slave";

// *.aprj leaves out the file set and the help records.
bool inAprjFile(int number)
{
    return number != 332 && number != 334
           && (number < ::kHelpFirstParam || number > ::kHelpLastParam);
}

// The machine groups that *.aprj takes back whole.
bool takenFromAprj(int number)
{
    // The other records are in the file too, but the reader skips them. Each number named here
    // must also pass inAprjFile, or it would never be found in the file.
    return (number >= 300 && number <= 330) || (number >= 338 && number <= 342) || number == 419
           || (number >= 1000 && number <= 1006) || (number >= 1010 && number <= 1015)
           || number == 9994;
}

QVector<int> aprjNumbers()
{
    // The ascending order is the record order in the file and the length is the count the reader
    // expects, so a change to inAprjFile also changes which existing files can be read.
    QVector<int> numbers;
    for (int number = 0; number < kParamCount; ++number) {
        if (inAprjFile(number))
            numbers.append(number);
    }
    return numbers;
}

const QVector<int> &breakPointNumbers()
{
    // The order is that of the records in the file, not of the numbers: the fifth record belongs
    // to #319. Reordering or extending the list changes the format.
    static const QVector<int> numbers{400, 401, 403, 404, 319, 324, 332,
                                      333, 334, 335, 336, 9047, 9048};
    return numbers;
}

void clearRunFlags(std::initializer_list<int> items)
{
    for (int item : items)
        ParamHandle(kRunFlagsParam, item).store(QVariant(false));
}

// The kinematics and the machine drawing follow the rotary-axis configuration just loaded.
void followRotaryConfig()
{
    // The stored value is sent through the dispatcher unchanged, as if it had just been set. This
    // has to run after the records are stored, or the followers would get the previous
    // configuration.
    const int number = kMotionParam;
    const int item = kRotaryConfigItem;
    QVariant value = ParamHandle(number, item).value();
    dispatchParamChange(number, item, value);
}

enum class ProjectKind { Current, OtherVersion, Legacy };

// Parses a whole *.mprj into records #0..#9999; false when it does not read completely.
bool parseProject(const QByteArray &content, QVector<SystemParamStruct> *records, ProjectKind *kind)
{
    return parseParamFile([&] {
        QDataStream in(content);
        setParamStreamForm(in);
        qint32 magic = 0;
        qint32 version = 0;
        if (!readProjectHeader(in, &magic, &version))
            return false;
        // Without the magic number the bytes just taken as a header already belong to the records,
        // so a second stream starts again at the first byte.
        if (magic != paramfiles::kProjectMagic) {
            *kind = ProjectKind::Legacy;
            QDataStream legacy(content);
            setParamStreamForm(legacy);
            return readParamRecords(legacy, kParamCount, records);
        }
        if (!readParamRecords(in, kParamCount, records))
            return false;
        // Both the format version and the text in record #0 must match, so the kind is known only
        // after the records are read. An equal version number with a different text still goes
        // through migration.
        const bool current = version == paramfiles::kProjectFormatVersion
                             && records->at(0).description == QLatin1String(apptexts::kVersionText);
        *kind = current ? ProjectKind::Current : ProjectKind::OtherVersion;
        return true;
    });
}

} // namespace

QString childSuffixedPath(const QString &path, bool suffixAllowed)
{
    if (suffixAllowed && runMode == kChildMode)
        return path + QLatin1String(kChildSuffix);
    return path;
}

bool saveBreakTo(bool suffix, const QString &path)
{
    QByteArray content;
    {
        // The inner scope ends the stream before the finished bytes are handed on.
        QDataStream out(&content, QIODevice::WriteOnly);
        setParamStreamForm(out);
        writeProjectContent(out);
    }
    return writeParamFile(childSuffixedPath(path, suffix), content);
}

bool readBreakFrom(bool suffix, const QString &path)
{
    const QString name = childSuffixedPath(path, suffix);
    QByteArray content;
    if (!readParamFile(name, &content))
        return false;
    QVector<SystemParamStruct> records;
    ProjectKind kind = ProjectKind::Current;
    if (!parseProject(content, &records, &kind)) {
        qWarning("project %s not loaded: it does not read completely", qUtf8Printable(name));
        return false;
    }
    if (kind == ProjectKind::Current) {
        // #0 keeps the table's own content, the version text included.
        for (int number = 1; number < kParamCount; ++number)
            storeParamRecordLocked(number, records.at(number));
    } else if (kind == ProjectKind::OtherVersion) {
        migrateCurrentLayout(records);
    } else {
        migrateLegacyLayout(records);
    }
    followRotaryConfig();
    // Cleared last, so that a run request brought in by the loaded records does not stay set.
    clearRunFlags({::kRunRequestItem, ::kRunTerminatedItem,
                   ::kSyncItem});
    return true;
}

bool writeBreakAndroidFile(const QString &path)
{
    static const QVector<int> numbers = aprjNumbers();
    QByteArray content;
    {
        QDataStream out(&content, QIODevice::WriteOnly);
        setParamStreamForm(out);
        writeParamRecords(out, numbers);
    }
    return writeParamFile(path, content);
}

bool readBreakAndroidFile(const QString &path)
{
    static const QVector<int> numbers = aprjNumbers();
    QVector<SystemParamStruct> records;
    // The full list is read, including records that are not taken back, because position k in the
    // file stands for numbers.at(k).
    if (!readParamRecordFile(path, numbers.size(), &records))
        return false;
    for (int k = 0; k < numbers.size(); ++k) {
        if (takenFromAprj(numbers.at(k)))
            storeParamRecordLocked(numbers.at(k), records.at(k));
    }
    followRotaryConfig();
    return true;
}

// Built whole in memory and replaced in one durable step, so a cut-short write leaves the old
// file and a reader never meets a half-written one.
bool saveAsBreakPointTo(const QString &path)
{
    QByteArray content;
    {
        QDataStream out(&content, QIODevice::WriteOnly);
        setParamStreamForm(out);
        writeProjectHeader(out);
        writeParamRecords(out, breakPointNumbers());
    }
    // The suffix is always allowed here, while for a project the caller decides;
    // readBreakPointFrom builds the name the same way, so a child finds its own file.
    return writeParamFile(childSuffixedPath(path, true), content);
}

int readBreakPointFrom(const QString &path)
{
    const QString name = childSuffixedPath(path, true);
    QByteArray content;
    if (!readParamFile(name, &content))
        return BreakPointNotOpened;
    QVector<SystemParamStruct> records;
    // The header check comes first and ends the parse on a mismatch; the records then continue on
    // the same stream right after it.
    const bool complete = parseParamFile([&] {
        QDataStream in(content);
        setParamStreamForm(in);
        return readCurrentProjectHeader(in) && readParamRecords(in, breakPointNumbers().size(), &records);
    });
    // Nothing has been stored yet, so a refused file leaves the table and the run flags alone.
    if (!complete)
        return BreakPointRefused;
    applyParamRecords(breakPointNumbers(), records);
    // The reset request is cleared here as well, which readBreakFrom does not do.
    clearRunFlags({::kRunRequestItem, ::kRunTerminatedItem,
                   ::kResetRequestItem, ::kSyncItem});
    return BreakPointRead;
}
