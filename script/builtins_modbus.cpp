// The Modbus built-ins: configuration of the service's endpoints, single register reads and
// writes on endpoint 0, and the accessors of the values read. They reach the service on the
// link thread only through the link's queued signals.
#include "script/builtins.h"

#include "link/constants.h"
#include "link/modbusservice.h"
#include "link/tcptool.h"
#include "link/texts.h"
#include "param/paramnumbers.h"
#include "script/hostfunctiontable.h"
#include "script/modbuscalls.h"
#include "script/qtexecute.h"
#include "script/texts.h"

#include <QMetaType>
#include <limits>

namespace {

// Empty parts are kept so that later parts hold their positions. An empty argument gives one empty
// part, not an empty list.
QStringList listParts(const QVariant &value)
{
    return value.toString().split(QString::fromUtf8(script::kListSeparator), Qt::KeepEmptyParts);
}

// Parts beyond the end of the list take their defaults; present parts are used as they are,
// so an empty number part reads 0.
struct ConfigParts {
    QStringList parts;
    // The default applies only when the list is too short, not when the part is empty.
    QString text(int index, const char *fallback) const
    {
        return index < parts.size() ? parts.at(index) : QString::fromLatin1(fallback);
    }
    // A present part that is not a number also reads 0 and not the default.
    int number(int index, int fallback) const { return index < parts.size() ? parts.at(index).toInt() : fallback; }
};

// The seven table numbers in signal order, from part `first` on.
struct TableParts {
    int numbers[7];
};
// `first` is the number of connection settings ahead of the tables: 6 for a serial endpoint, 3 for
// TCP.
TableParts tableParts(const ConfigParts &parts, int first)
{
    // The order must match the last seven arguments of the add signals. All of them are int, so a
    // swapped pair would compile and connect the wrong tables.
    const int defaults[7] = {kModbusIoConfigParam, kModbusAnalogInConfigParam, kModbusAnalogOutConfigParam,
                             kModbusInputsParam,   kModbusOutputsParam,        kModbusAnalogInputsParam,
                             kModbusAnalogOutputsParam};
    TableParts tables{};
    for (int k = 0; k < 7; ++k)
        tables.numbers[k] = parts.number(first + k, defaults[k]);
    return tables;
}

// Serial settings of a script's endpoint unless it names others: 9600 bit/s, 8 data bits,
// no parity, one stop bit, slave 1.
constexpr int kScriptSlave = 1;
constexpr int kScriptParity = 0;
constexpr int kScriptStopBits = 1;

// A queued signal stores copies of its arguments and needs their types registered by name;
// otherwise Qt drops the call with a warning. Repeating the registration does no harm, so each
// read and write just calls this first.
void registerArgumentTypes()
{
    qRegisterMetaType<QList<quint16>>("QList<quint16>");
    qRegisterMetaType<QModbusDataUnit::RegisterType>("QModbusDataUnit::RegisterType");
}

// The service exists only where the link was set up (not in a container).
ModBusService *service()
{
    // A service that is not null implies that tcpTool is not null either; modbusWrite and
    // modbusRead rely on this when they dereference tcpTool.
    return tcpTool ? tcpTool->modbusService : nullptr;
}

// Parts in order: port, slave, baud rate, data bits, parity, stop bits. A list of two parts sets
// port and slave and leaves the rest at the defaults. Without a link the call does nothing.
void setDefaultRtu(const HostCall &call, QVariant &)
{
    const ConfigParts parts{listParts(call.widgetParam)};
    if (tcpTool)
        emit tcpTool->sigSetDefaultRtu(parts.text(0, linktexts::kModbusDefaultPort), parts.number(1, kScriptSlave),
                                       parts.number(2, link::kModbusFallbackBaud),
                                       parts.number(3, link::kModbusDefaultDataBits), parts.number(4, kScriptParity),
                                       parts.number(5, kScriptStopBits));
}

// Parts in order: host, port, slave.
void setDefaultTcp(const HostCall &call, QVariant &)
{
    const ConfigParts parts{listParts(call.widgetParam)};
    if (tcpTool)
        emit tcpTool->sigSetDefaultTcp(parts.text(0, linktexts::kModbusDefaultHost),
                                       parts.number(1, link::kModbusTcpPort), parts.number(2, kScriptSlave));
}

void addRtuEndpoint(const HostCall &call, QVariant &)
{
    const ConfigParts parts{listParts(call.widgetParam)};
    // Parts 0 to 5 are the serial settings, so the first table number is part 6.
    const TableParts t = tableParts(parts, 6);
    if (tcpTool)
        emit tcpTool->sigAddRtuEndpoint(parts.text(0, linktexts::kModbusDefaultPort), parts.number(1, kScriptSlave),
                                        parts.number(2, link::kModbusFallbackBaud),
                                        parts.number(3, link::kModbusDefaultDataBits), parts.number(4, kScriptParity),
                                        parts.number(5, kScriptStopBits),
                                        t.numbers[0], t.numbers[1], t.numbers[2], t.numbers[3], t.numbers[4],
                                        t.numbers[5], t.numbers[6]);
}

void addTcpEndpoint(const HostCall &call, QVariant &)
{
    const ConfigParts parts{listParts(call.widgetParam)};
    // Parts 0 to 2 are host, port and slave, so the first table number is part 3.
    const TableParts t = tableParts(parts, 3);
    if (tcpTool)
        emit tcpTool->sigAddTcpEndpoint(parts.text(0, linktexts::kModbusDefaultHost),
                                        parts.number(1, link::kModbusTcpPort), parts.number(2, kScriptSlave),
                                        t.numbers[0], t.numbers[1], t.numbers[2], t.numbers[3], t.numbers[4],
                                        t.numbers[5], t.numbers[6]);
}

// The result is 0 whatever the outcome; a failed write shows only in the service's
// lastResult.
void writeRegisters(const HostCall &call, QModbusDataUnit::RegisterType type)
{
    script::modbusWrite(call.widgetName, type, call.widgetFunc, call.widgetParam);
}

// The first value read (0 .. 65535), or 0 when the read failed.
void readRegisters(const HostCall &call, QModbusDataUnit::RegisterType type, QVariant &result)
{
    // On failure the result is not assigned, so a script cannot tell a failed read from a register
    // that holds 0. Further values of a longer read are fetched with the readmodbus_ accessors.
    QList<quint16> values;
    if (script::modbusRead(call.widgetName, type, call.widgetFunc, call.widgetParam, &values) && !values.isEmpty())
        result = int(values.first());
}

// The values of the last synchronous read: another thread's read may replace them at any time.
QList<quint16> lastValues(const HostCall &call, bool *ok)
{
    *ok = false;
    QList<quint16> values;
    // The service is tested first, so nothing is flushed when there is none. A non-zero answer
    // from the flush gives up with ok still false, and the accessors then leave their result
    // alone.
    if (!service() || call.interpreter->flushSmallSegments(true) != 0)
        return {};
    *ok = script::modbusLastValues(&values);
    return values;
}

// The index counts from 0 within the last read and is not a register address. The raw value 0xFFFE
// gives -2 when signed and 65534 otherwise.
void read16(const HostCall &call, QVariant &result, bool isSigned)
{
    bool ok = false;
    const QList<quint16> values = lastValues(call, &ok);
    const int index = call.widgetParam.toInt();
    if (!ok || index < 0 || index >= values.size())
        return;
    result = isSigned ? int(qint16(values.at(index))) : int(values.at(index));
}

void read32(const HostCall &call, QVariant &result, bool isSigned)
{
    bool ok = false;
    const QList<quint16> values = lastValues(call, &ok);
    const int index = call.widgetParam.toInt();
    // A 32-bit value needs two neighbours, so the last index of the list is refused. The index
    // counts single registers: consecutive 32-bit values are at 0, 2, 4.
    if (!ok || index < 0 || index + 1 >= values.size())
        return;
    // The low word comes first: the registers 0x0001, 0x0002 give 0x00020001, or 131073. The cast
    // comes before the shift because a quint16 would be promoted to int, and a high word from
    // 0x8000 up would overflow it.
    const quint32 word = (quint32(values.at(index + 1)) << 16) | values.at(index);
    if (isSigned)
        result = int(qint32(word));
    else
        result = QVariant(uint(word));
}

} // namespace

namespace script {

// Reads decimal, or hexadecimal after "0x": " 12 " gives 12, "0x10" gives 16, and "010" gives 10,
// not octal 8. Anything unreadable or too large for int gives 0.
int modbusNumberText(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    const int value = trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? trimmed.mid(2).toInt(&ok, 16)
                                                                                  : trimmed.toInt(&ok, 10);
    return ok ? value : 0;
}

// False when there is no service; otherwise the service's own answer. `cancelled` is handed
// through unchanged.
bool modbusWrite(const QString &slave, int registerType, const QString &start, const QVariant &valueList,
                 const std::function<bool()> &cancelled)
{
    registerArgumentTypes();
    ModBusService *modbus = service();
    if (!modbus)
        return false;
    QList<quint16> values;
    // The cast keeps the low 16 bits: "-1" is sent as 65535 and "65537" as 1. An empty list text
    // still holds one part and so writes a single 0.
    for (const QString &part : listParts(valueList))
        values.append(quint16(modbusNumberText(part)));
    return modbus->writeRegisters(*tcpTool, modbusNumberText(slave), QModbusDataUnit::RegisterType(registerType),
                                  modbusNumberText(start), values, cancelled);
}

bool modbusRead(const QString &slave, int registerType, const QString &start, const QVariant &count,
                QList<quint16> *values, const std::function<bool()> &cancelled)
{
    registerArgumentTypes();
    // Cleared before the first way out, so a call that fails for lack of a service does not leave
    // the caller with old values.
    values->clear();
    ModBusService *modbus = service();
    if (!modbus)
        return false;
    const QString countText = count.toString();
    // Only the "0x" form goes through the text. Other counts use the variant's own conversion,
    // which also accepts a floating-point number such as 2.5, whose text would read as 0.
    const int size = countText.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? modbusNumberText(countText)
                                                                                    : count.toInt();
    // The mask limits the count to 16 bits: 65536 becomes 0 and -1 becomes 65535.
    return modbus->readRegisters(*tcpTool, modbusNumberText(slave), QModbusDataUnit::RegisterType(registerType),
                                 modbusNumberText(start), size & 0xFFFF, values, cancelled);
}

bool modbusLastValues(QList<quint16> *values)
{
    ModBusService *modbus = service();
    if (!modbus)
        return false;
    // Copied under the service's mutex because another thread may replace the list. The caller
    // then works on its own copy and needs no lock.
    std::lock_guard<std::mutex> lock(modbus->replyMutex);
    *values = modbus->readValues;
    return true;
}

} // namespace script

// Only holding registers and coils get a write built-in, since Modbus defines discrete inputs and
// input registers as read-only. The read built-ins differ only in the register type they pass.
void registerModbusBuiltins(HostFunctionTable &table)
{
    table.setBody(QStringLiteral("setDefaultRtu"), setDefaultRtu);
    table.setBody(QStringLiteral("setDefaultTcp"), setDefaultTcp);
    table.setBody(QStringLiteral("addRtuEndpoint"), addRtuEndpoint);
    table.setBody(QStringLiteral("addTcpEndpoint"), addTcpEndpoint);
    table.setBody(QStringLiteral("writeModbusHoldReg"), [](const HostCall &call, QVariant &) {
        writeRegisters(call, QModbusDataUnit::HoldingRegisters);
    });
    table.setBody(QStringLiteral("writeModbusCoil"), [](const HostCall &call, QVariant &) {
        writeRegisters(call, QModbusDataUnit::Coils);
    });
    table.setBody(QStringLiteral("readModbusHoldReg"), [](const HostCall &call, QVariant &result) {
        readRegisters(call, QModbusDataUnit::HoldingRegisters, result);
    });
    table.setBody(QStringLiteral("readModbusCoil"), [](const HostCall &call, QVariant &result) {
        readRegisters(call, QModbusDataUnit::Coils, result);
    });
    table.setBody(QStringLiteral("readModbusInputStatus"), [](const HostCall &call, QVariant &result) {
        readRegisters(call, QModbusDataUnit::DiscreteInputs, result);
    });
    table.setBody(QStringLiteral("readModbusInputReg"), [](const HostCall &call, QVariant &result) {
        readRegisters(call, QModbusDataUnit::InputRegisters, result);
    });
    // The readmodbus_ accessors send no request; they pick from what the last read left behind, so
    // a script has to read first.
    table.setBody(QStringLiteral("readmodbus_int16"),
                  [](const HostCall &call, QVariant &result) { read16(call, result, true); });
    table.setBody(QStringLiteral("readmodbus_uint16"),
                  [](const HostCall &call, QVariant &result) { read16(call, result, false); });
    table.setBody(QStringLiteral("readmodbus_int32"),
                  [](const HostCall &call, QVariant &result) { read32(call, result, true); });
    table.setBody(QStringLiteral("readmodbus_uint32"),
                  [](const HostCall &call, QVariant &result) { read32(call, result, false); });
}
