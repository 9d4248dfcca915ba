// Writes the group tables of machinegroups_*.cpp into the parameter table.
#include "machine/machinegroups.h"

#include "param/paramgroups.h"
#include "param/recordmetatypes.h"
#include "param/sequencetemplate.h"
#include "param/systemparam.h"
#include "param/parselist.h"
#include "interp/motion/trackclass_constants.h"
#include "machine/constants.h"
#include "machine/texts.h"

#include <QString>
#include <QTime>
#include <algorithm>
#include <iterator>

namespace machinegroups {
namespace {

// Turns the plain number of a table row into a typed QVariant. Int drops the fraction (2.9 becomes
// 2), Time ignores the number, and None yields an invalid QVariant.
QVariant factoryValue(Value kind, double value)
{
    switch (kind) {
    case Value::Int:
        return QVariant(int(value));
    case Value::Real:
        return QVariant(value);
    case Value::Bool:
        return QVariant(value != 0.0);
    case Value::Time:
        return QVariant(QTime(0, 0, 0, 0));
    case Value::None:
        break;
    }
    return QVariant();
}

QString axisName(int axis)
{
    // The modulo keeps the index inside the label table: a run longer than kAxisCount starts again
    // at the first axis name.
    return QString::fromUtf8(machinetexts::kAxisLabels[axis % machine::kAxisCount]);
}

// Title of the run's item `offset` (0 for its first item).
QString itemTitle(const ItemRun &run, int offset)
{
    // A null title gives an empty string here, so runs that take only the axis name need no text.
    const QString text = QString::fromUtf8(run.title);
    switch (run.titleKind) {
    case Title::Fixed:
        return text;
    case Title::Axis:
        return axisName(offset);
    case Title::AxisFormat:
        return text.arg(axisName(offset));
    case Title::AxisSuffix:
        return axisName(offset) + text;
    case Title::ToolNumber:
        // Counts within the run, not within the group: in a run starting at item 20, item 22 has
        // offset 2 and gets number 3.
        return text.arg(offset + 1);
    case Title::None:
        break;
    }
    return QString();
}

// The attribute lists an item of a plain group (or a field of a record list) is written into;
// items past the end of any list are skipped.
void writeRun(SystemParamStruct &record, const ItemRun &run, bool withValue)
{
    for (int offset = 0; offset < run.count; ++offset) {
        const int i = run.first + offset;
        // The value list is left out of this test and checked on its own below, so an item still
        // gets its attributes when `item` is shorter than the attribute lists.
        if (i >= record.itemtitle.size() || i >= record.itemtype.size() || i >= record.itemunit.size()
            || i >= record.itemmin.size() || i >= record.itemmax.size())
            continue;
        if (run.titleKind != Title::None)
            record.itemtitle[i] = itemTitle(run, offset);
        // Type and limits are written even when they are 0, whereas title, unit and value are
        // skipped when unset. Where two runs cover the same item, the later one therefore decides
        // these three.
        record.itemtype[i] = run.type;
        if (run.unit)
            record.itemunit[i] = QString::fromUtf8(run.unit);
        record.itemmin[i] = run.min;
        record.itemmax[i] = run.max;
        if (withValue && run.valueKind != Value::None && i < record.item.size())
            record.item[i] = factoryValue(run.valueKind, run.value);
    }
}

void writeRuns(SystemParamStruct &record, const ItemRun *runs, std::size_t count, bool withValue)
{
    for (std::size_t r = 0; r < count; ++r)
        writeRun(record, runs[r], withValue);
}

// Group value, title, record type and classify; "%1" of the title is the interpreter number.
void writeHeader(SystemParamStruct &record, const GroupLayout &group, const QString &title)
{
    if (group.valueKind != Value::None)
        record.value = factoryValue(group.valueKind, group.value);
    // Tests the table's pointer, not the string passed in: groupTitle() turns a null title into an
    // empty string, which would otherwise erase the record's present title.
    if (group.title)
        record.title = title;
    if (group.type != kNotSet)
        record.type = group.type;
    if (group.classify != kNotSet)
        record.classify = group.classify;
}

QString groupTitle(const GroupLayout &group, int interpreterNumber)
{
    const QString title = QString::fromUtf8(group.title ? group.title : "");
    // The test protects titles that hold only "%2": QString::arg fills the lowest marker present,
    // so the interpreter number would land in the place meant for the point number.
    return title.contains(QLatin1String("%1")) ? title.arg(interpreterNumber) : title;
}

void definePlainGroup(const GroupLayout &group, int number, const QString &title)
{
    SystemParamStruct &record = systemParam[number];
    writeHeader(record, group, title);
    // Must precede the runs, because writeRun() skips every index beyond the lists' current size.
    initParamGroup(number, group.itemCount);
    writeRuns(record, group.runs, group.runCount, true);
}

void defineReferencePoints(const GroupLayout &group, int interpreterNumber)
{
    // The points take consecutive group numbers. With "%1" already filled, the second arg()
    // reaches "%2": for interpreter 2 and k = 0 the markers become 2 and 1.
    for (int k = 0; k < kReferencePointCount; ++k)
        definePlainGroup(group, group.number + k, groupTitle(group, interpreterNumber).arg(k + 1));
}

// A segment whose modal G codes are the state of a fresh program and whose words are unset.
QVariant factorySegment()
{
    PARSELIST segment;
    // The length comes from the source table, so gCodes must have room for at least that many
    // entries.
    std::copy(std::begin(machine::kFactorySegmentGCodes), std::end(machine::kFactorySegmentGCodes),
              std::begin(segment.block.gCodes));
    return QVariant::fromValue(segment);
}

void defineSegmentRecord(const GroupLayout &group, const QString &title)
{
    registerParseListMetaType();
    SystemParamStruct &record = systemParam[group.number];
    writeHeader(record, group, title);
    initParamGroup(group.number, group.itemCount);
    // The shorter of the two lists sets the limit, so surplus titles are dropped and surplus items
    // keep the title they have.
    const int titles = std::min<int>(record.itemtitle.size(), int(kSegmentFieldTitleCount));
    for (int i = 0; i < titles; ++i)
        record.itemtitle[i] = QString::fromUtf8(kSegmentFieldTitles[i]);
    // Only the value list is set to one entry. The title list keeps its length, since its entries
    // name the fields inside the segment that item 0 holds as a whole.
    record.item.resize(1);
    record.item[0] = factorySegment();
}

// The set starts with one record that takes part in the machining.
void defineFileSet(const GroupLayout &group, const QString &title)
{
    registerParamRecordMetaTypes();
    SystemParamStruct &record = systemParam[group.number];
    writeHeader(record, group, title);
    SEQUENCETEMPLATE first;
    first.selected = true;
    record.item.append(QVariant::fromValue(first));
    initParamGroup(group.number, group.itemCount);
    record.description = QString::fromUtf8(machinetexts::kFileSetDescription);
    // Here a run's `first` is a field index of the record, not an item index. Writing values would
    // put a plain number over the SEQUENCETEMPLATE in item 0 if a run starting there had one.
    writeRuns(record, kFileSetFields, kFileSetFieldRunCount, false);
}

// The controller groups named by the items are only sized here; their layout comes with the
// settings files.
void defineControllerGroups(const GroupLayout &group, const QString &title)
{
    // Comes first because the base numbers below are read back from the items it writes.
    definePlainGroup(group, group.number, title);
    const QVector<QVariant> &numbers = systemParam[group.number].item;
    const int axisBase = numbers.value(machine::kAxisGroupBaseItem).toInt();
    for (int axis = 0; axis < machine::kAxisCount; ++axis) {
        // Checked per axis, so when the base lies near the end of the table the groups that still
        // fit are sized and the others are skipped. Axis 2 belongs to group axisBase + 2.
        if (axisBase + axis >= 0 && axisBase + axis < kParamCount)
            initParamGroup(axisBase + axis, machine::kAxisGroupItems);
    }
    const int control = numbers.value(machine::kCardControlBaseItem).toInt();
    if (control >= 0 && control < kParamCount)
        initParamGroup(control, machine::kCardControlItems);
}

void defineGroup(const GroupLayout &group, int interpreterNumber)
{
    const QString title = groupTitle(group, interpreterNumber);
    switch (group.special) {
    case Special::None:
        return definePlainGroup(group, group.number, title);
    case Special::ReferencePoints:
        return defineReferencePoints(group, interpreterNumber);
    case Special::SegmentRecord:
        return defineSegmentRecord(group, title);
    case Special::FileSet:
        return defineFileSet(group, title);
    case Special::ControllerGroups:
        return defineControllerGroups(group, title);
    case Special::ItemsNotSet:
        // Without initParamGroup() the item lists stay as they are.
        return writeHeader(systemParam[group.number], group, title);
    }
}

} // namespace

void defineMachineGroupsLocked(int interpreterNumber)
{
    // The list decides which tables are written: a new family has no effect until its function is
    // added here.
    for (GroupList (*family)() : {coordinateGroups, statusGroups, motionGroups, sequenceGroups, outputGroups}) {
        const GroupList list = family();
        for (std::size_t g = 0; g < list.count; ++g)
            defineGroup(list.groups[g], interpreterNumber);
    }
}

// Searches the constant table instead of systemParam, so the answer stays the factory number after
// a settings file has changed the item, and paramMutex is not needed.
int factoryControllerGroup(int baseItem)
{
    const GroupList list = sequenceGroups();
    for (std::size_t g = 0; g < list.count; ++g) {
        const GroupLayout &group = list.groups[g];
        if (group.special != Special::ControllerGroups)
            continue;
        for (std::size_t r = 0; r < group.runCount; ++r) {
            const ItemRun &run = group.runs[r];
            // The range is half open: a run with first 4 and count 3 covers items 4, 5 and 6. All
            // items of a run share its value, and the first run that covers the item answers.
            if (baseItem >= run.first && baseItem < run.first + run.count)
                return int(run.value);
        }
    }
    return -1;
}

} // namespace machinegroups
