/*
 * Takes the parameter groups a frame needs out of the shared table and answers all later reads
 * from that private copy. capture() fills a map from group number to group while it holds
 * paramMutex, then converts the machining set after the lock is gone. The readers look a group up
 * in that map and take no lock, and a group or item that is not there reads as zero instead of
 * failing. The setters write into the same map and create a group on first use, so a test can
 * build a frame without the table.
 */
#include "view3d/frameparams.h"

#include "param/systemparam.h"
#include "view3d/constants.h"

#include <cmath>

namespace {

// The groups a frame reads: machine groups, the view settings, the model and lights, the
// tool table, spindle positions and racks of the tool changer, and the highlighted line.
constexpr int kCapturedGroups[] = {
    kCoordinatesParam,
    kWorkOffsetFirstParam, kWorkOffsetFirstParam + 1, kWorkOffsetFirstParam + 2, kWorkOffsetFirstParam + 3,
    kWorkOffsetFirstParam + 4, kWorkOffsetFirstParam + 5, kWorkOffsetFirstParam + 6, kFixedShiftParam, kLocalShiftParam,
    kAxisSoftLimitParam, kMotionStatusParam, kMotionParam, kLayoutParam, kAxisAngleParam,
    kCustomModelParam, kToolChangerParam, kProgramLinkParam, kProgramLineParam,
    ::kToolLengthParam, ::kToolLengthWearParam, ::kToolDiameterParam, ::kToolDiameterWearParam,
    kToolXOffsetParam, kToolYOffsetParam, ::kPairRackParam, ::kTripleRackParam, ::kRackToolsParam,
};

// itemAt() returns a reference to this when there is nothing to return, so it has to outlive every
// call and cannot be a local.
const QVariant kNoItem;

// Writes *out only on success, so a caller that starts from 0.0 still holds 0.0 after a NaN or an
// infinity.
bool finiteNumber(const QVariant &v, double *out)
{
    const double d = paramVariantToDouble(v);
    if (!std::isfinite(d))
        return false;
    *out = d;
    return true;
}

} // namespace

FrameParams FrameParams::capture()
{
    FrameParams params;
    // Holds the raw set items between the locked copy and the conversion that follows it.
    QVector<QVariant> sequenceItems;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        for (int number : kCapturedGroups) {
            const SystemParamStruct &record = systemParam[number];
            Group &group = params.groups[number];
            group.value = record.value;
            group.permission = record.permission;
            group.version = record.version;
            group.channel = record.channel;
            // A copy of its own: a shared buffer's count is read unordered by the writer's
            // in-place resize.
            group.items = QVector<QVariant>(record.item.cbegin(), record.item.cend());
            // Item versions are copied for the tool length group alone; for the other groups
            // itemVersion() gives 0 unless setItemVersion() has filled them.
            if (number == ::kToolLengthParam)
                group.itemVersions = QVector<qint32>(record.itemversion.cbegin(), record.itemversion.cend());
        }
        // Read under the same lock as the groups, so the sequences belong to the same moment as
        // the rest of the frame.
        const QVector<QVariant> &set = systemParam[kMachiningSetParam].item;
        sequenceItems = QVector<QVariant>(set.cbegin(), set.cend());
    }
    // The conversion works on the local copy after the lock has ended, so its cost does not hold
    // up threads waiting for the table.
    params.sequenceRecords.reserve(sequenceItems.size());
    for (const QVariant &item : qAsConst(sequenceItems))
        params.sequenceRecords.append(sequenceTemplateOf(item));
    return params;
}

// The reference points into this object's own vector; a later setItem() on the same group can
// resize that vector and leave it dangling.
const QVariant &FrameParams::itemAt(int number, int item) const
{
    const auto found = groups.find(number);
    if (found == groups.end() || item < 0 || item >= found->second.items.size())
        return kNoItem;
    return found->second.items.at(item);
}

double FrameParams::real(int number, int item) const
{
    double d = 0.0;
    return finiteNumber(itemAt(number, item), &d) ? d : 0.0;
}

int FrameParams::integer(int number, int item) const
{
    const QVariant &v = itemAt(number, item);
    double d = 0.0;
    // Only a double can be NaN or infinite, and such a value has no int to convert to, so it
    // becomes 0 here. Other types go straight to the conversion.
    if (v.userType() == QMetaType::Double && !finiteNumber(v, &d))
        return 0;
    return paramVariantToInt(v);
}

bool FrameParams::flag(int number, int item) const
{
    return paramVariantToBool(itemAt(number, item));
}

double FrameParams::value(int number) const
{
    const auto found = groups.find(number);
    double d = 0.0;
    return found != groups.end() && finiteNumber(found->second.value, &d) ? d : 0.0;
}

int FrameParams::permission(int number) const
{
    const auto found = groups.find(number);
    return found == groups.end() ? 0 : found->second.permission;
}

int FrameParams::version(int number) const
{
    const auto found = groups.find(number);
    return found == groups.end() ? 0 : found->second.version;
}

int FrameParams::channel(int number) const
{
    const auto found = groups.find(number);
    return found == groups.end() ? 0 : found->second.channel;
}

int FrameParams::itemCount(int number) const
{
    const auto found = groups.find(number);
    return found == groups.end() ? 0 : found->second.items.size();
}

int FrameParams::itemVersion(int number, int item) const
{
    const auto found = groups.find(number);
    // itemVersions has its own length, often shorter than items, so an item that exists can still
    // have no version entry.
    if (found == groups.end() || item < 0 || item >= found->second.itemVersions.size())
        return 0;
    return found->second.itemVersions.at(item);
}

// Grows the list as needed, filling the gap with empty variants: item 5 set on a new group leaves
// six items, so itemCount() then gives 6. item must not be negative.
void FrameParams::setItem(int number, int item, const QVariant &value)
{
    QVector<QVariant> &items = groups[number].items;
    if (items.size() <= item)
        items.resize(item + 1);
    items[item] = value;
}

void FrameParams::setValue(int number, const QVariant &value)
{
    groups[number].value = value;
}

void FrameParams::setPermission(int number, int permission)
{
    groups[number].permission = permission;
}

void FrameParams::setVersion(int number, int version)
{
    groups[number].version = version;
}

void FrameParams::setChannel(int number, int channel)
{
    groups[number].channel = channel;
}

// Versions skipped by the growth start at 0. The items themselves are untouched, so itemCount()
// does not change.
void FrameParams::setItemVersion(int number, int item, int version)
{
    QVector<qint32> &versions = groups[number].itemVersions;
    if (versions.size() <= item)
        versions.resize(item + 1);
    versions[item] = version;
}
