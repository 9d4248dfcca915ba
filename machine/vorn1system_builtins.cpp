// The built-in functions of part programs on the machine interpreter. Rows are tested in
// table order; unknown names give 0. Rows that need the levels above the machine (Modbus,
// the script engine, forms, the measured surface, the calibration) go through the hooks the
// shell installs; a missing hook gives the row's failure value with one warning.
#include "machine/vorn1system.h"

#include "machine/machinebuiltins.h"
#include "param/paramnumbers.h"
#include "param/systemparam.h"
#include "platform/textfiles.h"

#include <QApplication>
#include <QFileInfo>
#include <QSet>
#include <QTime>
#include <mutex>

using namespace machine;

namespace {

struct BuiltinCall {
    VORN1System &machine;
    const QString &functionName;
    const QString &widgetName;
    const QString &widgetFunc;
    const QVariant &widgetParam;
};

using BuiltinBody = QVariant (*)(const BuiltinCall &call);

// One warning per missing hook and name.
void warnMissingHook(const QString &functionName)
{
    static std::mutex warnedMutex;
    static QSet<QString> warned;
    std::lock_guard<std::mutex> lock(warnedMutex);
    if (!warned.contains(functionName)) {
        warned.insert(functionName);
        qWarning("VORN1System: built-in %s is not available here", qPrintable(functionName));
    }
}

// The row's hook with its arguments, or one warning and the failure value.
template <typename Hook, typename... Args>
QVariant throughHook(const BuiltinCall &call, const Hook &hook, const QVariant &failure, const Args &...args)
{
    if (!hook) {
        warnMissingHook(call.functionName);
        return failure;
    }
    return hook(args...);
}

QVariant javaScript(const BuiltinCall &call)
{
    return throughHook(call, machineBuiltinHooks().runExtensionScript, -1, call.widgetName, call.widgetFunc,
                       call.widgetParam);
}

QVariant buildMeshFromFile(const BuiltinCall &call)
{
    return throughHook(call, machineBuiltinHooks().buildMeshFromFile, 0, call.widgetParam.toString());
}

QVariant axisCalib(const BuiltinCall &call)
{
    return throughHook(call, machineBuiltinHooks().axisCalib, 0, call.widgetParam.toInt());
}

QVariant fileLineCount(const BuiltinCall &call)
{
    const qint64 limitBytes =
        qint64(ParamHandle(kDisplaySettingsParam, kFileSizeLimitItem).toInt()) * kLineCountLimitUnitBytes;
    return countTextLines(call.widgetParam.toString(), limitBytes);
}

// The title is the one place the text is kept; the next call overwrites it.
QVariant toText(const BuiltinCall &call)
{
    const QString text = call.widgetParam.toString();
    std::lock_guard<std::mutex> lock(paramMutex);
    systemParam[kToStringTextParam].title = text;
    return text;
}

QVariant beep(const BuiltinCall &)
{
    // Program thread -> GUI thread; not waited for.
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QApplication::beep(); }, Qt::QueuedConnection);
    return 0;
}

// A failed request, or no Modbus service at all, ends the run: termination, error 41 at the
// next statement. The wait gives up at once when the run is terminated meanwhile.
MachineBuiltinHooks::CancelCheck runEnded(VORN1System &machine)
{
    return [&machine] { return machine.runFlagOn(kRunTerminatedItem) || machine.workerStop.load(); };
}

QVariant modbusWrite(const BuiltinCall &call, int registerType)
{
    if (call.machine.flushSmallSegments(true) != 0)
        return 0;
    const MachineBuiltinHooks hooks = machineBuiltinHooks();
    if (!hooks.writeModbus)
        warnMissingHook(call.functionName);
    if (!hooks.writeModbus
        || !hooks.writeModbus(call.widgetName, registerType, call.widgetFunc, call.widgetParam,
                              runEnded(call.machine)))
        call.machine.setRunFlag(kRunTerminatedItem, true);
    return 0;
}

QVariant modbusRead(const BuiltinCall &call, int registerType)
{
    if (call.machine.flushSmallSegments(true) != 0)
        return 0;
    const MachineBuiltinHooks hooks = machineBuiltinHooks();
    if (!hooks.readModbus)
        warnMissingHook(call.functionName);
    QList<quint16> values;
    if (!hooks.readModbus
        || !hooks.readModbus(call.widgetName, registerType, call.widgetFunc, call.widgetParam, &values,
                             runEnded(call.machine))) {
        call.machine.setRunFlag(kRunTerminatedItem, true);
        return 0;
    }
    return values.isEmpty() ? 0 : int(values.first());
}

// Value `index` (and index + 1 for 32 bits, as the high word) of the last read; an index
// out of range ends the run as a failed request does.
QVariant lastReadValue(const BuiltinCall &call, int words, bool isSigned)
{
    if (call.machine.flushSmallSegments(true) != 0)
        return 0;
    const MachineBuiltinHooks hooks = machineBuiltinHooks();
    QList<quint16> values;
    if (hooks.lastModbusValues)
        hooks.lastModbusValues(&values);
    const int index = call.widgetParam.toInt();
    if (index < 0 || index + words > values.size()) {
        call.machine.setRunFlag(kRunTerminatedItem, true);
        return 0;
    }
    if (words == 1)
        return isSigned ? int(qint16(values.at(index))) : int(values.at(index));
    const quint32 word = (quint32(values.at(index + 1)) << 16) | values.at(index);
    return isSigned ? QVariant(int(qint32(word))) : QVariant(uint(word));
}

QVariant sysFunc(const BuiltinCall &call)
{
    if (call.widgetFunc != QLatin1String("parser"))
        return 0;
    const MachineBuiltinHooks hooks = machineBuiltinHooks();
    if (!hooks.runParser) {
        warnMissingHook(call.functionName);
        return 0;
    }
    hooks.runParser(call.widgetName, call.widgetParam.toString());
    return 0;
}

// The widget rows act on the sys dialog's form; each takes only the methods named here.
QVariant formBuiltin(const BuiltinCall &call, std::initializer_list<const char *> methods)
{
    bool known = false;
    for (const char *method : methods)
        known = known || call.widgetFunc == QLatin1String(method);
    if (!known)
        return 0;
    return throughHook(call, machineBuiltinHooks().formBuiltin, 0, call.functionName, call.widgetName,
                       call.widgetFunc, call.widgetParam);
}

struct BuiltinRow {
    const char *name;
    BuiltinBody body;
};

const BuiltinRow kBuiltinRows[] = {
    {"JavaScript", javaScript},
    {"bulidMeshFromFile", buildMeshFromFile},
    {"AxisCalib", axisCalib},
    {"getFileLineNum", fileLineCount},
    {"toString", toText},
    {"currentTime", [](const BuiltinCall &) { return QVariant(QTime::currentTime()); }},
    {"newTime", [](const BuiltinCall &) { return QVariant(QTime(0, 0, 0, 0)); }},
    {"beep", beep},
    {"writeModbusHoldReg", [](const BuiltinCall &call) { return modbusWrite(call, kModbusHoldingRegisters); }},
    {"writeModbusCoil", [](const BuiltinCall &call) { return modbusWrite(call, kModbusCoils); }},
    {"readModbusHoldReg", [](const BuiltinCall &call) { return modbusRead(call, kModbusHoldingRegisters); }},
    {"readModbusCoil", [](const BuiltinCall &call) { return modbusRead(call, kModbusCoils); }},
    {"readModbusInputStatus", [](const BuiltinCall &call) { return modbusRead(call, kModbusDiscreteInputs); }},
    {"readModbusInputReg", [](const BuiltinCall &call) { return modbusRead(call, kModbusInputRegisters); }},
    {"readmodbus_int16", [](const BuiltinCall &call) { return lastReadValue(call, 1, true); }},
    {"readmodbus_uint16", [](const BuiltinCall &call) { return lastReadValue(call, 1, false); }},
    {"readmodbus_int32", [](const BuiltinCall &call) { return lastReadValue(call, 2, true); }},
    {"readmodbus_uint32", [](const BuiltinCall &call) { return lastReadValue(call, 2, false); }},
    {"SysFunc", sysFunc},
    {"savefile",
     [](const BuiltinCall &call) { return QVariant(writeTextFile(call.widgetName, call.widgetParam.toString(), false)); }},
    {"appendfile",
     [](const BuiltinCall &call) { return QVariant(writeTextFile(call.widgetName, call.widgetParam.toString(), true)); }},
    {"getFileName", [](const BuiltinCall &call) { return QVariant(QFileInfo(call.widgetParam.toString()).fileName()); }},
    {"Widget", [](const BuiltinCall &call) { return formBuiltin(call, {"tag"}); }},
    {"Label", [](const BuiltinCall &call) { return formBuiltin(call, {"setMovie", "playMovie", "stopMovie"}); }},
    {"PlainTextEdit",
     [](const BuiltinCall &call) { return formBuiltin(call, {"insertText", "clear", "appendHtml", "plainText"}); }},
    {"QTableWidget", [](const BuiltinCall &call) { return formBuiltin(call, {"refresh"}); }},
    {"QTreeWidget", [](const BuiltinCall &call) { return formBuiltin(call, {"refresh"}); }},
};

} // namespace

QVariant VORN1System::widgetFunc(const QString &functionName, const QString &widgetName,
                                 const QString &widgetFunction, const QVariant &widgetParam)
{
    for (const BuiltinRow &row : kBuiltinRows) {
        if (functionName == QLatin1String(row.name))
            return row.body(BuiltinCall{*this, functionName, widgetName, widgetFunction, widgetParam});
    }
    return 0;
}
