// Controller reports that carry data: input and output ports, keys, axis rows, FRAM and
// flash bytes, and the parameter messages with which the controller writes the table.
#include "link/constants.h"
#include "link/inbound.h"
#include "link/tcptool.h"
#include "link/texts.h"
#include "machine/machineparams.h"
#include "param/paramgroups.h"
#include "param/paramwrite.h"
#include "param/systemparam.h"

#include <QDataStream>
#include <QLoggingCategory>
#include <QPair>
#include <QVector>
#include <QtEndian>
#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(linkLog)

using namespace link;

namespace inbound {

namespace {

using ChangedBits = QVector<QPair<int, int>>;  // item, new bit

int bitOf(quint32 word, int bit) { return int((word >> bit) & 1u); }

// Items 0 .. count-1 that exist take the bits of the word; the changed ones are returned.
ChangedBits storePortBits(SystemParamStruct &record, int count, quint32 word)
{
    ChangedBits changed;
    for (int i = 0; i < count && i < kPortBits && i < record.item.size(); ++i) {
        const int bit = bitOf(word, i);
        if (paramVariantToInt(record.item.at(i)) != bit) {
            record.item[i] = bit;
            changed.append({i, bit});
        }
    }
    return changed;
}

// The integer part of a record's `max`, kept within the 32 bits of a port word.
int portCount(double max)
{
    if (!(max > 0.0))
        return 0;
    return max >= kPortBits ? kPortBits : int(max);
}

// Only values whose stream form is plain data: a user type would run that type's stream
// operator on bytes from the network, and nothing the controller sends needs one.
bool isPlainStreamType(quint32 typeId)
{
    switch (typeId) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return true;
    default:
        return false;
    }
}

bool isTextAttribute(int attribute)
{
    switch (attribute) {
    case ParamAttrValue:
    case ParamAttrTitle:
    case ParamAttrUnit:
    case ParamAttrDescription:
    case ParamAttrItem:
    case ParamAttrItemTitle:
    case ParamAttrItemDesc:
    case ParamAttrItemUnit:
        return true;
    default:
        return false;
    }
}

// The widget registry's texts name widgets and carry their descriptions, which bind the
// scripts a button runs: the controller may not rewrite them.
bool isWidgetRegistryText(int number, int attribute)
{
    return number >= kWidgetRegistryFirstParam && number <= kWidgetRegistryLastParam && isTextAttribute(attribute);
}

// One QVariant of plain type from the message bytes; invalid when refused or malformed.
QVariant readPlainVariant(const QByteArray &bytes)
{
    if (bytes.size() < int(sizeof(quint32)) || !isPlainStreamType(qFromBigEndian<quint32>(bytes.constData())))
        return QVariant();
    QDataStream in(bytes);
    QVariant value;
    in >> value;
    return in.status() == QDataStream::Ok ? value : QVariant();
}

void emitGotoSignal(TCPTool &link, int item)
{
    constexpr int kFirstGotoItem = 6;
    void (TCPTool::*const gotoSignals[])() = {&TCPTool::m_xgoto_signal, &TCPTool::m_ygoto_signal,
                                          &TCPTool::m_zgoto_signal, &TCPTool::m_agoto_signal,
                                          &TCPTool::m_bgoto_signal, &TCPTool::m_cgoto_signal};
    const int index = item - kFirstGotoItem;
    if (index >= 0 && index < int(std::size(gotoSignals)))
        emit (link.*gotoSignals[index])();
}

} // namespace

void inputPorts(TCPTool &link, const FrameReader &frame)
{
    const quint32 word = frame.u32(0);
    if (word == link.inputPortsWord)
        return;
    link.inputPortsWord = word;
    ChangedBits changed;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        SystemParamStruct &inputs = systemParam[kInputStatesParam];
        changed = storePortBits(inputs, portCount(inputs.max), word);
    }
    for (const auto &bit : qAsConst(changed))
        startExtKeyTask(kInputStatesParam, bit.first, bit.second);
}

// Items below `max`: 11.5 outputs take items 0 .. 11.
void outputPorts(TCPTool &link, const FrameReader &frame)
{
    const quint32 word = frame.u32(0);
    if (word == link.outputPortsWord)
        return;
    link.outputPortsWord = word;
    std::lock_guard<std::mutex> lock(paramMutex);
    SystemParamStruct &outputs = systemParam[kOutputStatesParam];
    if (outputs.max > 0.0)
        storePortBits(outputs, outputs.max >= kPortBits ? kPortBits : int(std::ceil(outputs.max)), word);
}

// The list is sized to the rows that arrived rather than grown on every reply. A gear ratio
// of 0 has no position: that item keeps its default.
void axisRows(const FrameReader &frame)
{
    const int count = frame.u16(0);
    if (count == 0)
        return;
    const int values = qMin(count * kAxisRowValues, qMax(0, (frame.length() - 2) / 4));
    double gear[kAxisRowValues], backlashOn[kAxisRowValues], backlash[kAxisRowValues], direction[kAxisRowValues];
    machineParamDoubles(kGearRatioParam, 0, kAxisRowValues, gear);
    machineParamDoubles(kAxisBacklashParam, 0, kAxisRowValues, backlashOn);
    machineParamDoubles(kAxisBacklashParam, kAxisRowValues, kAxisRowValues, backlash);
    machineParamDoubles(kAxisDirectionParam, 0, kAxisRowValues, direction);
    std::lock_guard<std::mutex> lock(paramMutex);
    resizeParamGroup(kAxisRowsParam, values);
    QVector<QVariant> &rows = systemParam[kAxisRowsParam].item;
    for (int s = 0; s < values && s < rows.size(); ++s) {
        const int j = s % kAxisRowValues;
        if (gear[j] == 0.0)
            continue;
        double v = double(frame.u32(2 + 4 * s)) / gear[j];
        if (backlashOn[j] != 0.0 && direction[j] == 0.0)
            v += backlash[j];
        rows[s] = v;
    }
}

// The text form is read by the scripts on the GUI thread: written under the table's lock.
void framData(const FrameReader &frame)
{
    const QByteArray bytes = frame.take(4, frame.u16(2));
    std::lock_guard<std::mutex> lock(paramMutex);
    SystemParamStruct &fram = systemParam[kFramParam];
    fram.channel = frame.u16(0);
    if (paramVariantToInt(fram.value) == 0) {
        resizeParamGroup(kFramParam, bytes.size());
        for (int i = 0; i < bytes.size() && i < fram.item.size(); ++i)
            fram.item[i] = int(qint8(bytes.at(i)));
    } else {
        fram.version = bytes.size();
        fram.description = QString::fromLatin1(bytes);
    }
}

void keyEvent(const FrameReader &frame)
{
    const int index = frame.u8(0);
    const int value = frame.u8(1);
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        QVector<QVariant> &keys = systemParam[kKeyStateParam].item;
        if (index >= keys.size() || value == (paramVariantToBool(keys.at(index)) ? 1 : 0))
            return;
        keys[index] = value;
    }
    startExtKeyTask(kKeyStateParam, index, value);
}

void netMessage(TCPTool &link, const FrameReader &frame)
{
    const quint32 address = frame.u32(0);
    const int number = int(address >> 16);
    const int item = int((address >> 8) & 0xFF);
    const int attribute = int(address & 0xFF);
    const QByteArray bytes = frame.take(6, frame.u16(4));
    if (isWidgetRegistryText(number, attribute)) {
        qCWarning(linkLog, "%s #%d item %d attribute %d", linktexts::kNetMessageRegistryRefused, number, item,
                  attribute);
        return;
    }
    QVariant value = readPlainVariant(bytes);
    if (!value.isValid()) {
        qCWarning(linkLog, "%s #%d item %d attribute %d", linktexts::kNetMessageValueRefused, number, item,
                  attribute);
        return;
    }
    ParamItemStruct ref;
    ref.kind = ParamRefDirect;
    ref.number = number;
    ref.attribute = attribute;
    ref.itemMode = ParamItemDirect;
    ref.itemIndex = item;
    setParamAttribute(ref, value, 0, 0);
    if (number == kMachineStatusTextParam && attribute == ParamAttrItem)
        emitGotoSignal(link, item);
}

void flashData(const FrameReader &frame)
{
    const QByteArray bytes = frame.take(6, frame.u16(4));
    if (linkhooks::appendFlashData)
        linkhooks::appendFlashData(bytes);
}

} // namespace inbound
