// Question boxes and file dialogs of the scripts.
#include "script/builtins.h"

#include "param/systemparam.h"
#include "script/constants.h"
#include "script/hostfunctiontable.h"
#include "script/qtexecute.h"
#include "script/texts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

// What follows a Yes or a No beyond the returned number. The message box built-ins share
// questionBox and differ only in the pair they pass.
enum class YesAction { None, RunProgram };
enum class NoAction { None, RunNullProgram };

// Both ends are included. The functions below ask this before they build a ParamHandle from a
// script's number.
bool validParam(int number) { return number >= ::kParamNumberMin && number <= ::kParamNumberMax; }

// A box without a parent or title. Without a program path it offers OK only and answers 0.
void questionBox(const HostCall &call, QVariant &result, YesAction yes, NoAction no)
{
    const QString program = call.widgetParam.toString();
    QMessageBox box;
    box.setText(call.widgetName);
    box.setInformativeText(call.widgetFunc);
    if (program.isEmpty()) {
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.exec();
        return;
    }
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Enter answers Yes. Escape or closing the window counts as No in Qt, so a dismissed box takes
    // the branch below.
    box.setDefaultButton(QMessageBox::Yes);
    if (box.exec() == QMessageBox::Yes) {
        // With YesAction::None the program text is never run; being non-empty, it only turns the
        // box into a Yes/No question.
        if (yes == YesAction::RunProgram)
            requestMdiRun(program);
        result = 1;
        return;
    }
    if (no == NoAction::RunNullProgram)
        requestMdiRun(QString::fromUtf8(script::kNullProgram));
    result = 0;
}

// The folder of #n's value: the text before its last "/", the whole text without one, "."
// when that is empty.
QString startFolder(int number)
{
    // "/a/b/c.nc" gives "/a/b". "/c.nc" has its slash at 0, which leaves an empty text and so ".".
    // A number out of range also ends at ".".
    const QString value = validParam(number) ? ParamHandle(number).toString() : QString();
    const int slash = value.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash >= 0 ? value.left(slash) : value;
    return folder.isEmpty() ? QStringLiteral(".") : folder;
}

// A number out of range is dropped silently; the script still gets the path as the result.
void storeValue(int number, const QString &text)
{
    if (validParam(number))
        ParamHandle(number).store(text);
}

// The form of interpreter1 is the parent even when another interpreter makes the call.
QWidget *mainFormWindow() { return interpreter1.form.data(); }

void openFileName(const HostCall &call, QVariant &result)
{
    const int number = call.widgetParam.toInt();
    const QString path = QFileDialog::getOpenFileName(mainFormWindow(), QString::fromUtf8(script::kOpenFileCaption),
                                                      startFolder(number), call.widgetName);
    // An empty parameter argument means the path is only returned. Cancelling leaves #n as it was,
    // so an earlier choice survives, while the result becomes empty.
    if (!call.widgetParam.toString().isEmpty() && !path.isEmpty())
        storeValue(number, path);
    result = path;
}

void openMultFileName(const HostCall &call, QVariant &result)
{
    const int number = call.widgetParam.toInt();
    const QStringList paths = QFileDialog::getOpenFileNames(
        mainFormWindow(), QString::fromUtf8(script::kOpenFileCaption), startFolder(number), call.widgetName);
    // Cancelling leaves both #n and the result untouched.
    if (paths.isEmpty())
        return;
    // #n and the result hold all the paths as one text, which the script has to split at the list
    // separator.
    const QString joined = paths.join(QString::fromUtf8(script::kListSeparator));
    if (!call.widgetParam.toString().isEmpty())
        storeValue(number, joined);
    result = joined;
}

// A cancelled dialog stores the empty text too: scripts test #n for "no file chosen".
void saveFileName(const HostCall &call, QVariant &result)
{
    const int number = call.widgetParam.toInt();
    const QString path = QFileDialog::getSaveFileName(nullptr, QString::fromUtf8(script::kSaveFileCaption),
                                                      startFolder(number), call.widgetName);
    if (!call.widgetParam.toString().isEmpty())
        storeValue(number, path);
    result = path;
}

} // namespace

void registerDialogBuiltins(HostFunctionTable &table)
{
    table.setBody(QStringLiteral("messageBox"), [](const HostCall &call, QVariant &result) {
        questionBox(call, result, YesAction::RunProgram, NoAction::RunNullProgram);
    });
    // Reports 1 or 0 and leaves it to the script to act on the answer.
    table.setBody(QStringLiteral("messageBox1"), [](const HostCall &call, QVariant &result) {
        questionBox(call, result, YesAction::None, NoAction::None);
    });
    // Runs the program on Yes; a No is only reported.
    table.setBody(QStringLiteral("messageBox2"), [](const HostCall &call, QVariant &result) {
        questionBox(call, result, YesAction::RunProgram, NoAction::None);
    });
    table.setBody(QStringLiteral("openFileName"), &openFileName);
    table.setBody(QStringLiteral("openMultFileName"), &openMultFileName);
    table.setBody(QStringLiteral("saveFileName"), &saveFileName);
}
