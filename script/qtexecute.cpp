#include "script/qtexecute.h"

#include "platform/applicationfolder.h"
#include "param/paramread.h"
#include "param/paramwrite.h"
#include "script/constants.h"
#include "script/hostfunctiontable.h"
#include "script/texts.h"

#include <QProcess>
#include <QStringList>

using namespace gcode;

namespace {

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

// Arguments from parameter #number: itemdesc followed by the item's text, for every item
// whose itemversion equals itemNumber, in item order.
QStringList argumentsFromParam(int number, int itemNumber)
{
    QStringList arguments;
    std::lock_guard<std::mutex> lock(paramMutex);
    const SystemParamStruct &record = systemParam[number];
    for (int i = 0; i < record.item.size() && i < record.itemversion.size(); ++i) {
        if (record.itemversion.at(i) == itemNumber)
            arguments << record.itemdesc.value(i) + record.item.at(i).toString();
    }
    return arguments;
}

} // namespace

QTExecute::QTExecute(QObject *parent) : GExecute(parent)
{
    setUpStatusParam();
}

QTExecute::~QTExecute() = default;

// The run flags of a script interpreter are the items of its own status parameter, so a
// script's flags never touch the machine's #319.
void QTExecute::setUpStatusParam()
{
    const int number = interpreterNumber();
    const int param = script::kStatusParamBase + number;
    if (param < ::kParamNumberMin || param > ::kParamNumberMax)
        return;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        SystemParamStruct &record = systemParam[param];
        record.value = QVariant(script::kStatusParamValue);
        record.title = QString::fromUtf8(script::kStatusParamTitle).arg(number);
        record.classify = script::kStatusParamClassify;
        record.channel = number;
        record.type = script::kStatusParamType;
        record.item = QVector<QVariant>(script::kRunFlagCount, QVariant(false));
    }
    bindRunFlags(param);
}

int QTExecute::runScript(const QString &path)
{
    if (busy)
        return 0;
    busy = true;

    resetRunPosition(path);
    executeMode = 0;
    parseFile(path, 0);

    resetRunPosition(path);
    executeMode = 1;
    resetProgramIndex();
    parseFile(path, 0);

    clearProgramIndex();
    busy = false;
    return 1;
}

// The script is the file being read: programs and labels are indexed under its path, calls
// inside it find it again and errors name it.
void QTExecute::resetRunPosition(const QString &path)
{
    resetReadPosition(path);
    currentProgram = 0;
    activeProgram = 0;
}

int QTExecute::executeStatement(int type)
{
    int result = ResultDone;
    switch (type) {
    case StatementAssignment:
        result = setVariable(statementTarget, statementValue);
        break;
    case StatementDialog:
        result = showDialog(statementArgs.value(0).toString());
        break;
    case StatementDebug:
        ParamHandle(kDebugValueParam).store(statementValue);
        break;
    default:
        break;
    }
    if (result > 0)
        stopAtError(result);
    return result;
}

void QTExecute::stopAtError(int code)
{
    reportError(code, mainLineStart, statementPosition, currentFilePath());
    scanner->seekTo(-1);
    scanner->resetPosition();
}

int QTExecute::setVariable(const MacroReference &target, const QVariant &value)
{
    QVariant stored = value;
    setParamAttribute(paramReference(target), stored, 0, 0);
    return 0;
}

int QTExecute::getVariable(const MacroReference &source, QVariant &value)
{
    value = getParamAttribute(paramReference(source), 0, 0, ParamFormatRaw);
    return 0;
}

// The program is started directly with its argument list, never through a shell, so no
// argument text is ever read as a command. Its output is discarded rather than buffered
// for ever, and the process object goes once the program has ended or failed to start.
QVariant QTExecute::system(const QVariantList &arguments)
{
    const QString program = arguments.value(0).toString();
    const QVariant argumentValue = arguments.value(1);
    QStringList list;
    if (argumentValue.type() == QVariant::String) {
        list = argumentValue.toString().split(QString::fromUtf8(script::kListSeparator), Qt::KeepEmptyParts);
    } else {
        const int number = argumentValue.toInt();
        if (number < ::kParamNumberMin || number > ::kParamNumberMax)
            return QVariant(0);
        list = argumentsFromParam(number, arguments.value(2).toInt());
    }
    auto *process = new QProcess(this);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
            &QObject::deleteLater);
    connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    process->start(program, list, QIODevice::ReadWrite);
    return QVariant(0);
}

int QTExecute::showDialog(const QString &path)
{
    formPath = applicationFolder() + path;
    formRequest = true;
    return 0;
}

QVariant QTExecute::widgetFunc(const QString &functionName, const QString &widgetName,
                               const QString &widgetFunction, const QVariant &widgetParam)
{
    return hostFunctionTable().call(*this, functionName, widgetName, widgetFunction, widgetParam);
}
