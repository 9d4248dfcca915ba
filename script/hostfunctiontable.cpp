/*
 * Routes the functions that scripts call by name to bodies registered at run time. The constructor
 * lays down the rows; setBody and setSysFuncBody then attach bodies to them, so a name missing
 * from the arrays can't be registered. A call finds its row, fills a HostCall with the arguments
 * and, depending on the row's group, a form and a widget, and runs the body, which writes into a
 * result preset to 0. SysFunc leads on to a second list of rows, searched by widgetFunc. The
 * expression helpers at the end turn expression lists into display text.
 */
#include "script/hostfunctiontable.h"

#include "interp/language/formexpressions.h"
#include "script/qtexecute.h"
#include "script/texts.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QtDebug>

namespace {

// Rows 1-78 in test order; "SysFunc" (79) follows them.
const char *const kPlainNames[] = {
    "CreatMachineModelPart", "syncParts", "JavaScript", "readDxf", "dxfDrillInit", "dxfContourInit",
    "dxfCloseContourInit", "dxfDrill", "dxfContour", "dxfCloseContour", "dxfOuterCloseContour",
    "dxfInnerCloseContour", "dxfMilling", "bulidMeshFromFile", "AxisCalib", "drawline", "tac", "messageBox",
    "messageBox1", "messageBox2", "waitBox", "system", "currentTime", "newTime", "currentDateTime",
    "currentDateTimeString", "formatDateTime", "beep", "print", "stringReplace", "containsChinese",
    "readfile", "savefile", "appendfile", "filexist", "SplitString", "normalizeString", "isMatch", "dir",
    "disk", "delFileSetsItem", "fileSetsItemUp", "fileSetsItemDown", "openFileName", "openMultFileName",
    "saveFileName", "getFileName", "getFilePath", "getFileUrl", "getFileLineNum", "insertSystemParamItem",
    "removeSystemParamItem", "appendSystemParamItem", "pasteSystemParamItem", "systemParamToClipboard",
    "systemParamToFile", "systemParamToFile1", "readFram", "setFactoryPassword", "writeParamToSpiflash",
    "readParamToSpiflash", "readSpiflash", "sendNetMessage", "vibrate", "setDefaultRtu", "setDefaultTcp",
    "addRtuEndpoint", "addTcpEndpoint", "writeModbusHoldReg", "writeModbusCoil", "readModbusHoldReg",
    "readModbusCoil", "readModbusInputStatus", "readModbusInputReg", "readmodbus_int16", "readmodbus_uint16",
    "readmodbus_int32", "readmodbus_uint32",
};
const char kSysFuncName[] = "SysFunc";
const char kSetWidgetAttributeName[] = "setWidgetAttribute";
const char kPopMenuName[] = "PopMenu";
const char kSaveParamName[] = "saveParam";

// Kept apart from the plain names: a script reaches these only by calling SysFunc with the name in
// widgetFunc.
const char *const kSysFuncNames[] = {
    "saveParam", "saveParamBak", "parser", "ncParser", "ZipReader", "zipWriter", "saveAsMotionParam",
    "saveAsMotionParamTo", "saveAsEnvParam", "saveAsEnvParamTo", "saveAsHelpParam", "saveAsHelpParamTo",
    "saveAsBreakPointTo", "saveBreak", "saveBreakAndroid", "saveBreakTo", "saveParamItem", "saveMultParamItem",
    "saveMultParamItem1", "saveParamItemAs", "saveParamItemAs1", "readMotionParam", "readMotionParamFrom",
    "readEnvParam", "readEnvParamFrom", "readHelpParam", "readHelpParamFrom", "readBreakPointFrom", "readBreak",
    "readBreakAndroid", "readBreakFrom", "readParamItem", "readMultParamItem", "readMultParamItem1",
    "readParamItemFrom", "readParamItemFrom1", "ReloadSystemLib", "keyPress", "keyRelease",
};

// findChild also accepts classes derived from T, so the "QFrame" row finds a QLabel of that name
// too. It searches below the form at any depth, not the form itself, and returns null when nothing
// fits.
template <typename T>
QWidget *findWidget(QWidget *form, const QString &name)
{
    return form->findChild<T *>(name, Qt::FindChildrenRecursively);
}

struct WidgetClass {
    const char *name;
    QWidget *(*lookup)(QWidget *form, const QString &name);
};
// Rows 82-93; "PopMenu" (81) comes before them.
const WidgetClass kWidgetClasses[] = {
    {"Widget", &findWidget<QWidget>},
    {"Label", &findWidget<QLabel>},
    {"LineEdit", &findWidget<QLineEdit>},
    {"TabWidget", &findWidget<QTabWidget>},
    {"PlainTextEdit", &findWidget<QPlainTextEdit>},
    {"QTableWidget", &findWidget<QTableWidget>},
    {"QTreeWidget", &findWidget<QTreeWidget>},
    {"QMenuBar", &findWidget<QMenuBar>},
    {"QToolBar", &findWidget<QToolBar>},
    {"QStatusBar", &findWidget<QStatusBar>},
    {"QFrame", &findWidget<QFrame>},
    {"QScrollBar", &findWidget<QScrollBar>},
};

} // namespace

HostFunctionTable::HostFunctionTable()
{
    for (const char *name : kPlainNames)
        rows.append(Row{QLatin1String(name), RowGroup::Plain, nullptr, {}});
    rows.append(Row{QLatin1String(kSysFuncName), RowGroup::SysFunc, nullptr, {}});
    rows.append(Row{QLatin1String(kSetWidgetAttributeName), RowGroup::MainForm, nullptr, {}});
    rows.append(Row{QLatin1String(kPopMenuName), RowGroup::Form, nullptr, {}});
    for (const WidgetClass &widgetClass : kWidgetClasses)
        rows.append(Row{QLatin1String(widgetClass.name), RowGroup::Form, widgetClass.lookup, {}});
    for (const char *name : kSysFuncNames)
        sysFuncRows.append(Row{QLatin1String(name), RowGroup::Plain, nullptr, {}});
    // An empty lambda still counts as a body, so saveParam answers 0 without the missing-function
    // warning.
    setSysFuncBody(QLatin1String(kSaveParamName), [](const HostCall &, QVariant &) {});
}

// SysFunc is added at the end, as in the constructor; setWidgetAttribute is not part of this list.
QStringList HostFunctionTable::plainNames()
{
    QStringList names;
    for (const char *name : kPlainNames)
        names << QLatin1String(name);
    names << QLatin1String(kSysFuncName);
    return names;
}

QStringList HostFunctionTable::sysFuncNames()
{
    QStringList names;
    for (const char *name : kSysFuncNames)
        names << QLatin1String(name);
    return names;
}

// Keeps the constructor's order, PopMenu first and then the widget classes.
QStringList HostFunctionTable::formNames()
{
    QStringList names{QLatin1String(kPopMenuName)};
    for (const WidgetClass &widgetClass : kWidgetClasses)
        names << QLatin1String(widgetClass.name);
    return names;
}

// Searches the rows of every group, so bodies can be attached to form rows while no form is open.
// The pointer holds only as long as rows isn't changed.
HostFunctionTable::Row *HostFunctionTable::findRow(const QString &func)
{
    for (Row &row : rows)
        if (row.name == func)
            return &row;
    return nullptr;
}

// The rows in order; the form rows, which close the table, take part only while the running
// interpreter has a form.
const HostFunctionTable::Row *HostFunctionTable::findRow(const QString &func, bool withForm) const
{
    for (const Row &row : rows) {
        // Stopping here relies on the form rows being last: a row of another group added after
        // PopMenu would not be found without a form.
        if (row.group == RowGroup::Form && !withForm)
            break;
        if (row.name == func)
            return &row;
    }
    return nullptr;
}

bool HostFunctionTable::setBody(const QString &func, HostBody body)
{
    Row *row = findRow(func);
    // A body on the SysFunc row itself would never run, because callWithForm passes such calls on
    // to sysFuncRows, so it is refused here.
    if (!row || row->group == RowGroup::SysFunc)
        return false;
    row->body = std::move(body);
    return true;
}

bool HostFunctionTable::setSysFuncBody(const QString &subName, HostBody body)
{
    for (Row &row : sysFuncRows) {
        if (row.name == subName) {
            row.body = std::move(body);
            return true;
        }
    }
    return false;
}

// A row without its body answers the preset int 0 and says so once, so a script's "success"
// is never faked silently.
bool HostFunctionTable::runBody(const QString &name, const HostBody &body, const HostCall &call, QVariant &result)
{
    // result is left as it was, and warnedNames limits the warning to one per name for the life of
    // the table.
    if (!body) {
        if (!warnedNames.contains(name)) {
            warnedNames.insert(name);
            qWarning().noquote() << QString::fromUtf8(script::kHostFunctionMissing).arg(name);
        }
        return false;
    }
    body(call, result);
    return true;
}

// Uses the interpreter's own form; callWithForm takes the form from its caller instead, and null
// hides the form rows.
QVariant HostFunctionTable::call(QTExecute &interpreter, const QString &func, const QString &widgetName,
                                 const QString &widgetFunc, const QVariant &widgetParam)
{
    return callWithForm(interpreter, interpreter.form.data(), func, widgetName, widgetFunc, widgetParam);
}

QVariant HostFunctionTable::callWithForm(QTExecute &interpreter, QWidget *form, const QString &func,
                                         const QString &widgetName, const QString &widgetFunc,
                                         const QVariant &widgetParam)
{
    // A function name without a row returns this 0 with no warning; the warning is for rows that
    // lack a body.
    QVariant result(0);
    const Row *row = findRow(func, form != nullptr);
    if (!row)
        return result;
    HostCall call{&interpreter, func, widgetName, widgetFunc, widgetParam, nullptr, nullptr};
    switch (row->group) {
    case RowGroup::Plain:
        runBody(row->name, row->body, call, result);
        break;
    case RowGroup::SysFunc:
        // A widgetFunc that matches no row also ends in 0 without a warning. A matching row is
        // reported under its joined name, such as "SysFunc/keyPress".
        for (const Row &sub : qAsConst(sysFuncRows)) {
            if (sub.name == widgetFunc) {
                runBody(row->name + QLatin1Char('/') + sub.name, sub.body, call, result);
                break;
            }
        }
        break;
    case RowGroup::MainForm:
        // The form comes from interpreter1 whichever interpreter makes the call, and the form
        // argument is not used.
        call.form = interpreter1.form.data();
        runBody(row->name, row->body, call, result);
        break;
    case RowGroup::Form:
        call.form = form;
        // form can't be null here, since findRow hides the form rows without one. call.widget
        // stays null for PopMenu, which has no lookup, and when no child has the name, so bodies
        // must expect null.
        if (row->body && row->lookup)
            call.widget = row->lookup(form, widgetName);
        runBody(row->name, row->body, call, result);
        break;
    }
    return result;
}

HostFunctionTable &hostFunctionTable()
{
    // Created on the first call and shared by all callers. C++ guards only this initialisation
    // between threads, not later use of the table.
    static HostFunctionTable table;
    return table;
}

// Gives one text per parsed expression, in list order, each formatted at 0, 0 with
// ParamFormatDisplay.
QStringList hostExpressionTexts(const QString &listText)
{
    const FormExpressions expressions(FormExpressions::fixedOperatorPrecedence());
    QList<QVariant> compiled;
    expressions.parseExpressionList(listText, compiled);
    QStringList texts;
    for (const QVariant &expression : qAsConst(compiled))
        texts << FormExpressions::formatBinding(expression, 0, 0, ParamFormatDisplay).toString();
    return texts;
}

// Parses like hostExpressionTexts but formats the whole list into a single string.
QString hostExpressionText(const QString &listText)
{
    const FormExpressions expressions(FormExpressions::fixedOperatorPrecedence());
    QList<QVariant> compiled;
    expressions.parseExpressionList(listText, compiled);
    return FormExpressions::formatBindingList(compiled, 0, 0);
}
