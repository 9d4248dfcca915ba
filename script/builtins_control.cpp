// "SysFunc" script control: other scripts and programs, zip archives, the machine
// interpreter's library and synthetic keys.
#include "script/builtins.h"

#include "machine/vorn1system.h"
#include "param/runmode.h"
#include "param/systemparam.h"
#include "platform/applicationfolder.h"
#include "script/constants.h"
#include "script/hostfunctiontable.h"
#include "script/qtexecute.h"
#include "script/texts.h"
#include "script/zipextract.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <private/qzipwriter_p.h>

namespace {

// An explicit other interpreter by number (3 for anything but 1 and 2); otherwise the
// partner: interpreter2 for interpreter1, interpreter1 for the others.
QTExecute &parserTarget(const QString &targetText, int running)
{
    const int target = targetText.toInt();
    if (!targetText.isEmpty() && target != running) {
        if (target == 1)
            return interpreter1;
        if (target == 2)
            return interpreter2;
        return interpreter3;
    }
    return running == 1 ? interpreter2 : interpreter1;
}

// Every named file lands in the archive's root under its bare name; missing files are skipped.
void writeZipArchive(const QString &archivePath, const QVariant &names)
{
    QZipWriter writer(archivePath, QIODevice::WriteOnly);
    const QStringList list = names.toString().split(QString::fromUtf8(script::kListSeparator), Qt::KeepEmptyParts);
    for (const QString &name : list) {
        QFile source(applicationFolder() + name);
        if (!QFileInfo(source).isFile() || !source.open(QIODevice::ReadOnly))
            continue;
        writer.addFile(name.mid(name.lastIndexOf(QLatin1Char('/')) + 1), source.readAll());
    }
    writer.close();
}

// The library is the program thread's index: replacing it while a run is requested or under
// way would pull it from under the running program, so the reload waits for a later call.
void reloadSystemLibrary()
{
    if (ParamHandle(kRunFlagsParam, kRunRequestItem).toBool())
        return;
    machineSystem.clearProgramIndex();
    const char *folder = runMode == kContainerMode ? script::kContainerScriptFolder : script::kScriptFolder;
    const QString root = applicationFolder() + QString::fromUtf8(folder);
    ParamHandle(::kLibraryPathParam).store(root + QLatin1Char('/'));
    machineSystem.loadLibraryPrograms(root);
}

void sendKey(QEvent::Type type, const HostCall &call)
{
    // A text that names no key gives the code 0, not Qt's "unknown key".
    const QKeySequence sequence(call.widgetName, QKeySequence::NativeText);
    int code = sequence.isEmpty() ? 0 : int(sequence[0]);
    if ((code & ~int(Qt::KeyboardModifierMask)) == Qt::Key_unknown)
        code = 0;
    QWidget *receiver = QApplication::focusWidget();
    if (!receiver)
        receiver = interpreter1.form.data();
    if (!receiver)
        return;
    QKeyEvent event(type, code, Qt::NoModifier, call.widgetParam.toString(), false, 1);
    QApplication::sendEvent(receiver, &event);
}

} // namespace

// A key that leaves the application folder runs nothing; a busy target drops the request.
void runParserScript(const QString &targetText, int running, const QString &scriptKey)
{
    QTExecute &target = parserTarget(targetText, running);
    const QString path = applicationFilePath(scriptKey);
    if (!path.isEmpty())
        target.runScript(path);
}

void registerControlBuiltins(HostFunctionTable &table)
{
    table.setSysFuncBody(QStringLiteral("parser"), [](const HostCall &call, QVariant &) {
        runParserScript(call.widgetName, call.interpreter->interpreterNumber(), call.widgetParam.toString());
    });
    table.setSysFuncBody(QStringLiteral("ncParser"),
                         [](const HostCall &call, QVariant &) { requestMdiRun(call.widgetParam.toString()); });
    table.setSysFuncBody(QStringLiteral("ZipReader"), [](const HostCall &call, QVariant &result) {
        result = extractZipArchive(call.widgetName, call.widgetParam.toString());
    });
    table.setSysFuncBody(QStringLiteral("zipWriter"),
                         [](const HostCall &call, QVariant &) { writeZipArchive(call.widgetName, call.widgetParam); });
    table.setSysFuncBody(QStringLiteral("ReloadSystemLib"), [](const HostCall &, QVariant &) { reloadSystemLibrary(); });
    table.setSysFuncBody(QStringLiteral("keyPress"),
                         [](const HostCall &call, QVariant &) { sendKey(QEvent::KeyPress, call); });
    table.setSysFuncBody(QStringLiteral("keyRelease"),
                         [](const HostCall &call, QVariant &) { sendKey(QEvent::KeyRelease, call); });
}
