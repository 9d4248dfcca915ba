// Variables of the machine interpreter. Globals #100 to #9999 are the parameter records, so a
// form or a script sees what a part program wrote; a parameter may drive the machine, so the
// program first waits until the motion planned before the statement has been carried out.
// Locals #0 to #99 live in one call-frame record per program number (#8000 + slot).
#include "machine/vorn1system.h"

#include "interp/language/languageconstants.h"
#include "param/paramgroups.h"
#include "param/paramread.h"
#include "param/paramwrite.h"

#include <mutex>

namespace {

constexpr int kFirstGlobal = 100;
constexpr int kLastVariable = 9999;
constexpr int kCallFrameSlots = 1000;
constexpr int kCallFramesPerInterpreter = 1000;
constexpr int kFreeFrame = -1;
constexpr int kFrameClassify = 20;
constexpr int kFrameType = 0;
constexpr int kFrameItems = 105;
constexpr int kFrameLocalFirstItem = 5;  // item 5 + k holds #k
constexpr int kLocalCount = 100;
constexpr int kFramePathItem = 0;
constexpr int kFramePositionItem = 1;
constexpr int kFrameLineItem = 2;
constexpr int kFrameCopiedTitles = 3;     // item titles 0 to 2 come from the template
constexpr int kMacroProgramsAbove = 9099; // macro programs get the argument descriptions
constexpr char kLocalTitleFormat[] = "#%1:";

// Writes to these never wait for the planner: they drive nothing.
bool exemptFromSync(int number)
{
    return (number >= 500 && number <= 599) || (number >= 7000 && number <= 7999);
}

ParamItemStruct paramReference(const MacroReference &reference)
{
    ParamItemStruct ref;
    ref.kind = reference.kind;
    ref.number = reference.number;
    ref.attribute = reference.attribute;
    ref.itemMode = reference.itemMode;
    ref.itemIndex = reference.itemIndex;
    return ref;
}

// The variable a reference names, or -1 for a kind that names none. An indirect kind reads
// the number from the record's value; a value that is no number reads 0.
int variableNumber(const MacroReference &reference)
{
    switch (reference.kind) {
    case ParamRefDirect:
    case ParamRefRelative:
        return reference.number;
    case ParamRefIndirect:
    case ParamRefRelativeIndirect:
        return ParamHandle(reference.number).toInt();
    default:
        return -1;
    }
}

bool isVariable(int number) { return number >= 0 && number <= kLastVariable; }

// Fills a freshly claimed frame record from the template #344. Caller holds paramMutex.
void claimFrameLocked(int record, int program, qint32 position, int line, const QString &path)
{
    SystemParamStruct &frame = systemParam[record];
    const SystemParamStruct &model = systemParam[kCallFrameTemplateParam];
    frame.value = QVariant(int(program));
    frame.classify = kFrameClassify;
    frame.type = kFrameType;
    resizeParamGroup(record, kFrameItems);
    frame.title = QString::number(program) + model.title;
    for (int i = 0; i < kFrameCopiedTitles; ++i)
        frame.itemtitle[i] = model.itemtitle.value(i);
    const bool withDescriptions = program > kMacroProgramsAbove && paramItemCount(model) >= kFrameItems;
    for (int i = kFrameLocalFirstItem; i < kFrameItems; ++i) {
        frame.itemtitle[i] = QString::fromLatin1(kLocalTitleFormat).arg(i - kFrameLocalFirstItem);
        if (withDescriptions)
            frame.itemdesc[i] = model.itemdesc.value(i);
    }
    frame.item[kFramePathItem] = QVariant(path);
    frame.item[kFramePositionItem] = QVariant(int(position));
    frame.item[kFrameLineItem] = QVariant(line);
}

// The frame record holding local `index`, or null when the handle is none or the record
// lacks the item. Caller holds paramMutex.
SystemParamStruct *frameRecordLocked(int frame, int index)
{
    if (frame <= 0 || frame >= kParamCount || index < 0 || index >= kLocalCount)
        return nullptr;
    SystemParamStruct &record = systemParam[frame];
    return kFrameLocalFirstItem + index < record.item.size() ? &record : nullptr;
}

} // namespace

// A pause or termination during the wait ends the statement with that result, and the
// variable keeps its old value.
int VORN1System::synchroniseBeforeGlobal(int number)
{
    if (exemptFromSync(number) || runFlagOn(kSimulationItem))
        return 0;
    return flushSmallSegments(true);
}

int VORN1System::setVariable(const MacroReference &target, const QVariant &value)
{
    const int number = variableNumber(target);
    if (!isVariable(number))
        return gcode::ResultDone;
    if (number < kFirstGlobal) {
        setProgramLocal(target.program, number, value);
        return gcode::ResultDone;
    }
    const int synchronised = synchroniseBeforeGlobal(number);
    if (synchronised != 0)
        return synchronised;
    QVariant stored = value;
    setParamAttribute(paramReference(target), stored, 0, 0);
    if (!realRun)
        return gcode::ResultDone;
    if (number == kIoCommandParam && target.itemIndex == kIoCommandTriggerItem) {
        int v[3];
        for (int i = 0; i < 3; ++i)
            v[i] = ParamHandle(kIoCommandParam, i).toInt();
        return queueIoCommand(v[0], v[1], v[2]);
    }
    if (number == kIoRepeatParam && target.itemIndex == kIoRepeatTriggerItem) {
        int v[5];
        for (int i = 0; i < 5; ++i)
            v[i] = ParamHandle(kIoRepeatParam, i).toInt();
        return queueIoRepeatCommand(v[0], v[1], v[2], v[3], v[4]);
    }
    return gcode::ResultDone;
}

int VORN1System::getVariable(const MacroReference &source, QVariant &value)
{
    const int number = variableNumber(source);
    if (!isVariable(number))
        return gcode::ResultDone;
    if (number < kFirstGlobal) {
        value = getProgramLocal(source.program, number);
        return gcode::ResultDone;
    }
    const int synchronised = synchroniseBeforeGlobal(number);
    if (synchronised != 0)
        return synchronised;
    value = getParamAttribute(paramReference(source), 0, 0, ParamFormatRaw);
    return gcode::ResultDone;
}

// Stored as given (a text stays a text), without the change dispatch.
int VORN1System::setDebugValue(const QVariant &value)
{
    ParamHandle(kDebugValueParam).store(value);
    return gcode::ResultDone;
}

// One frame per program number, not per call: a recursive call shares its caller's locals.
// A record is free while its value is -1; with every record taken the program gets none.
int VORN1System::openCallFrame(int program, qint32 position, int line, const QString &path)
{
    const int first = kCallFrameFirstParam + kCallFramesPerInterpreter * interpreterNumber();
    std::lock_guard<std::mutex> lock(paramMutex);
    for (int slot = 0; slot < kCallFrameSlots && first + slot < kParamCount; ++slot) {
        const int record = first + slot;
        const QVariant owner = systemParam[record].value;
        if (!owner.isValid())
            continue;
        const int ownerProgram = paramVariantToInt(owner);
        if (ownerProgram == program)
            return record;
        if (ownerProgram == kFreeFrame) {
            claimFrameLocked(record, program, position, line, path);
            return record;
        }
    }
    return -1;
}

// Frames stay claimed until the next start-up, so locals outlive the call and the run.
void VORN1System::closeCallFrame(int) {}

void VORN1System::setLocalVariable(int frame, int index, const QVariant &value)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    if (SystemParamStruct *record = frameRecordLocked(frame, index))
        record->item[kFrameLocalFirstItem + index] = value;
}

void VORN1System::setLocalVariables(int frame, int firstIndex, const QVariant *values, int count)
{
    if (!values)
        return;
    std::lock_guard<std::mutex> lock(paramMutex);
    for (int i = 0; i < count; ++i) {
        if (SystemParamStruct *record = frameRecordLocked(frame, firstIndex + i))
            record->item[kFrameLocalFirstItem + firstIndex + i] = values[i];
    }
}

QVariant VORN1System::getLocalVariable(int frame, int index)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    const SystemParamStruct *record = frameRecordLocked(frame, index);
    return record ? record->item.at(kFrameLocalFirstItem + index) : QVariant();
}
