#include "app/machinebuiltinhooks.h"

#include "cam/axiscalibration.h"
#include "cam/surfacemesh.h"
#include "forms/qtcustomform.h"
#include "machine/machinebuiltins.h"
#include "machine/vorn1system.h"
#include "script/builtins.h"
#include "script/texts.h"
#include "script/hostfunctiontable.h"
#include "script/javascriptfile.h"
#include "script/modbuscalls.h"
#include "script/qtexecute.h"
#include "script/remotecalls.h"
#include "platform/threadcall.h"

#include <QCoreApplication>
#include <QTableWidget>
#include <QThread>

namespace {

// Work on GUI objects asked for by another thread: carried out there while the caller waits.
QVariant onGuiThread(const std::function<QVariant()> &work)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread())
        return work();
    QVariant result;
    // Program thread -> GUI thread; the program thread waits for the result.
    runOnThreadAndWait(application, [&] { result = work(); });
    return result;
}

// The parameter expressions in display form, joined as the extension script expects them.
QString expressionTexts(const QVariant &widgetParam)
{
    return hostExpressionTexts(widgetParam.toString()).join(QString::fromUtf8(script::kListSeparator));
}

// A table is refilled without the row-count check; the other rows are the script built-ins
// of the same names, on the sys dialog's form. Nothing while that dialog is closed.
QVariant runFormBuiltin(const QString &functionName, const QString &widgetName, const QString &widgetFunc,
                        const QVariant &widgetParam)
{
    QWidget *form = machineSystem.form.data();
    if (!form)
        return 0;
    if (functionName == QLatin1String("QTableWidget")) {
        auto *custom = qobject_cast<QtCustomForm *>(form);
        auto *table = form->findChild<QTableWidget *>(widgetName, Qt::FindChildrenRecursively);
        if (custom && table)
            custom->refreshTableWidget(table, false);
        return 0;
    }
    return hostFunctionTable().callWithForm(interpreter1, form, functionName, widgetName, widgetFunc, widgetParam);
}

} // namespace

void installMachineBuiltinHooks()
{
    MachineBuiltinHooks hooks;
    hooks.callRemoteParser = busCallRemoteParser;
    hooks.setRemoteParam = busSetRemoteParam;
    hooks.getRemoteParam = busGetRemoteParam;
    hooks.writeModbus = [](const QString &slave, int type, const QString &start, const QVariant &values,
                           const MachineBuiltinHooks::CancelCheck &cancelled) {
        return script::modbusWrite(slave, type, start, values, cancelled);
    };
    hooks.readModbus = [](const QString &slave, int type, const QString &start, const QVariant &count,
                          QList<quint16> *values, const MachineBuiltinHooks::CancelCheck &cancelled) {
        return script::modbusRead(slave, type, start, count, values, cancelled);
    };
    hooks.lastModbusValues = script::modbusLastValues;
    hooks.runExtensionScript = [](const QString &widgetName, const QString &widgetFunc, const QVariant &widgetParam) {
        return script::runExtendWidgetFunc(widgetName, widgetFunc, expressionTexts(widgetParam),
                                           script::ScriptEncoding::Latin1);
    };
    hooks.runParser = [](const QString &interpreterText, const QString &scriptKey) {
        onGuiThread([&] {
            runParserScript(interpreterText, machineSystem.interpreterNumber(), scriptKey);
            return QVariant();
        });
    };
    hooks.formBuiltin = [](const QString &functionName, const QString &widgetName, const QString &widgetFunc,
                           const QVariant &widgetParam) {
        return onGuiThread([&] { return runFormBuiltin(functionName, widgetName, widgetFunc, widgetParam); });
    };
    hooks.buildMeshFromFile = bulidMeshFromFile;
    hooks.axisCalib = [](int passes) { return axisCalibBuiltin(passes, true); };
    setMachineBuiltinHooks(hooks);
}
