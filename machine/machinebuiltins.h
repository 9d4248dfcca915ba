#pragma once
// What the machine interpreter's built-ins, remote calls and dialogs need of the levels above
// it (the bus client, the Modbus service, the script engine, the forms, the measured surface
// and the calibration). The shell installs them at start-up; a missing hook gives the
// failure value of its row.
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>

struct MachineBuiltinHooks {
    // The bus client, with the statements' argument lists; blocking calls on the caller's thread.
    std::function<int(const QVariantList &arguments)> callRemoteParser;
    std::function<int(const QVariantList &arguments)> setRemoteParam;
    std::function<QVariant(const QVariantList &arguments)> getRemoteParam;

    // Synchronous Modbus requests on endpoint 0 with the built-ins' texts; each waits at most
    // the client time-out plus a margin and ends at once when `cancelled` turns true.
    using CancelCheck = std::function<bool()>;
    std::function<bool(const QString &slave, int registerType, const QString &start, const QVariant &valueList,
                       const CancelCheck &cancelled)>
        writeModbus;
    std::function<bool(const QString &slave, int registerType, const QString &start, const QVariant &count,
                       QList<quint16> *values, const CancelCheck &cancelled)>
        readModbus;
    // The values of the last read; false without the service.
    std::function<bool(QList<quint16> *values)> lastModbusValues;

    // "JavaScript": the parameter expressions evaluated and joined, then the extension script.
    std::function<QVariant(const QString &widgetName, const QString &widgetFunc, const QVariant &widgetParam)>
        runExtensionScript;

    // Carried out on the GUI thread while the caller waits: "SysFunc" "parser" (interpreter
    // text, script key) and the widget built-ins on the sys dialog's form.
    std::function<void(const QString &interpreterText, const QString &scriptKey)> runParser;
    std::function<QVariant(const QString &functionName, const QString &widgetName, const QString &widgetFunc,
                           const QVariant &widgetParam)>
        formBuiltin;

    // The measured surface from a point file (1, or 0 when it cannot be opened) and the axis
    // calibration with its number of search passes (0).
    std::function<int(const QString &path)> buildMeshFromFile;
    std::function<int(int passes)> axisCalib;
};

// Any thread; a call in progress keeps the hooks it started with.
void setMachineBuiltinHooks(MachineBuiltinHooks hooks);
MachineBuiltinHooks machineBuiltinHooks();
