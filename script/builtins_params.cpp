// Item lists, the machining file set and the parameter files, over the store's operations.
#include "script/builtins.h"

#include "param/exchangefiles.h"
#include "param/paramgroups.h"
#include "param/paramtextexport.h"
#include "param/projectfiles.h"
#include "param/settingsfiles.h"
#include "param/systemparam.h"
#include "platform/applicationfolder.h"
#include "script/constants.h"
#include "script/hostfunctiontable.h"
#include "script/texts.h"

#include <QFileDialog>
#include <utility>

namespace {

// QString::toInt reads base 10 and answers 0 when the text is empty or not a whole number: "12"
// gives 12, while "" and "0x10" both give 0. A caller can't tell a bad text from a real 0.
int decimal(const QString &text) { return text.toInt(); }

// Plain concatenation: no separator is inserted, so one must come from the end of the folder or
// the start of the text.
QString underApplicationFolder(const QString &text) { return applicationFolder() + text; }

// Empty parts are kept so that positions survive: two separators in a row give an empty string
// between them instead of moving later parts down. An empty text yields a list with one empty
// string, not an empty list.
QStringList listParts(const QVariant &value)
{
    return value.toString().split(QString::fromUtf8(script::kListSeparator), Qt::KeepEmptyParts);
}

// Blocks until the user answers. Cancelling returns an empty string, which the callers test before
// they touch a file.
QString saveDialog(const char *caption, const char *filter)
{
    return QFileDialog::getSaveFileName(nullptr, QString::fromUtf8(caption), applicationFolder(),
                                        QString::fromUtf8(filter));
}

QString openDialog(const char *caption, const char *filter)
{
    return QFileDialog::getOpenFileName(nullptr, QString::fromUtf8(caption), applicationFolder(),
                                        QString::fromUtf8(filter));
}

// The machine clears the 3D tool path and resets the request.
void requestToolPathClear()
{
    ParamHandle(kLayoutParam, ::kClearTrackItem).store(true);
}

// ---- The machining file set: #334's records and #362's parallel file names.

int entryCountLocked() { return systemParam[kMachiningSetParam].item.size(); }

// Removes the record and its file name under one lock, so no other holder of paramMutex sees the
// two lists out of step. An index outside the records changes nothing.
void deleteFileSetEntry(int index)
{
    // Taken before the range check, because the count could otherwise change before the removal.
    // entryCountLocked relies on this lock; taking the same std::mutex again on this thread would
    // deadlock.
    std::lock_guard<std::mutex> lock(paramMutex);
    if (index < 0 || index >= entryCountLocked())
        return;
    systemParam[kMachiningSetParam].item.remove(index);
    // The name list may be shorter than the record list, so its size gets a check of its own.
    QVector<QVariant> &names = systemParam[kMachiningFileNamesParam].item;
    if (index < names.size())
        names.remove(index);
}

// The caller must hold paramMutex and have checked both indexes against the records.
void swapEntries(int first, int second)
{
    QVector<QVariant> &records = systemParam[kMachiningSetParam].item;
    std::swap(records[first], records[second]);
    QVector<QVariant> &names = systemParam[kMachiningFileNamesParam].item;
    // Both callers pass the larger index as second, so this one test covers both name accesses.
    if (second < names.size())
        std::swap(names[first], names[second]);
}

// Returns where the entry ends up, so the script can keep pointing at it: index 2 swaps with 1 and
// returns 1. The first entry, a negative index or one past the end comes back unchanged.
int moveFileSetEntryUp(int index)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    if (index <= 0 || index >= entryCountLocked())
        return index;
    swapEntries(index - 1, index);
    return index - 1;
}

int moveFileSetEntryDown(int index)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    // The last entry has nothing below it: with 3 records only 0 and 1 can move, and 2 is returned
    // as it came. With no records the limit is -1, so every index is rejected.
    if (index < 0 || index >= entryCountLocked() - 1)
        return index;
    swapEntries(index, index + 1);
    return index + 1;
}

// These bodies go into top-level rows, so widgetName, widgetFunc and widgetParam are all free for
// arguments. Each name must match a row the table already has, since setBody adds none and its
// false result isn't looked at.
void registerItemListBuiltins(HostFunctionTable &table)
{
    // The body leaves result alone, so the script gets the preset 0. An argument that doesn't
    // convert to a number is passed on as 0.
    table.setBody(QStringLiteral("insertSystemParamItem"), [](const HostCall &call, QVariant &) {
        insertSystemParamItem(decimal(call.widgetName), decimal(call.widgetFunc), call.widgetParam.toInt());
    });
    table.setBody(QStringLiteral("removeSystemParamItem"), [](const HostCall &call, QVariant &) {
        removeSystemParamItem(decimal(call.widgetName), decimal(call.widgetFunc), call.widgetParam.toInt());
    });
    table.setBody(QStringLiteral("appendSystemParamItem"),
                  [](const HostCall &call, QVariant &) { appendSystemParamItem(decimal(call.widgetName)); });
    table.setBody(QStringLiteral("pasteSystemParamItem"), [](const HostCall &call, QVariant &) {
        pasteSystemParamItem(decimal(call.widgetName), decimal(call.widgetFunc), call.widgetParam.toInt());
    });
    table.setBody(QStringLiteral("systemParamToClipboard"), [](const HostCall &call, QVariant &) {
        systemParamToClipboard(decimal(call.widgetName), decimal(call.widgetFunc), call.widgetParam.toInt());
    });
    table.setBody(QStringLiteral("systemParamToFile"), [](const HostCall &call, QVariant &) {
        systemParamToFile(decimal(call.widgetName), decimal(call.widgetFunc),
                          underApplicationFolder(call.widgetParam.toString()));
    });
    // Differs from systemParamToFile only in the path, which is used as the script gives it,
    // without the application folder in front.
    table.setBody(QStringLiteral("systemParamToFile1"), [](const HostCall &call, QVariant &) {
        systemParamToFile(decimal(call.widgetName), decimal(call.widgetFunc), call.widgetParam.toString());
    });
    table.setBody(QStringLiteral("delFileSetsItem"),
                  [](const HostCall &call, QVariant &) { deleteFileSetEntry(call.widgetParam.toInt()); });
    table.setBody(QStringLiteral("fileSetsItemUp"), [](const HostCall &call, QVariant &result) {
        result = moveFileSetEntryUp(call.widgetParam.toInt());
    });
    table.setBody(QStringLiteral("fileSetsItemDown"), [](const HostCall &call, QVariant &result) {
        result = moveFileSetEntryDown(call.widgetParam.toInt());
    });
}

// ---- Parameter files. Each kind has a dialog variant and one at a path; the dialog ones run
// only when a file was chosen, the path ones only when W is not empty.

using PathOperation = bool (*)(const QString &path);

// Builds a body that runs later, so the lambda copies its captures. For caption and filter only
// the pointers are copied: the strings must outlive the table, as string constants do. The
// operation's bool is dropped, so the script gets 0 whether the save worked, failed or was
// cancelled.
HostBody savedThroughDialog(const char *caption, const char *filter, PathOperation operation)
{
    return [caption, filter, operation](const HostCall &, QVariant &) {
        const QString path = saveDialog(caption, filter);
        if (!path.isEmpty())
            operation(path);
    };
}

HostBody readThroughDialog(const char *caption, const char *filter, PathOperation operation)
{
    return [caption, filter, operation](const HostCall &, QVariant &) {
        const QString path = openDialog(caption, filter);
        if (!path.isEmpty())
            operation(path);
    };
}

HostBody atApplicationPath(PathOperation operation)
{
    return [operation](const HostCall &call, QVariant &) {
        // The script's own text is tested before the folder is put in front; the joined path would
        // hold the folder even for an empty name.
        if (!call.widgetName.isEmpty())
            operation(underApplicationFolder(call.widgetName));
    };
}

// SysFunc bodies are picked by widgetFunc, which leaves only widgetName and widgetParam for
// arguments. The dialog and path variants of a kind share one operation, so a change to it affects
// both.
void registerExchangeFileBuiltins(HostFunctionTable &table)
{
    using namespace script;
    table.setSysFuncBody(QStringLiteral("saveParamBak"),
                         [](const HostCall &call, QVariant &) { saveParamBak(call.widgetParam.toBool()); });
    table.setSysFuncBody(QStringLiteral("saveAsMotionParam"),
                         savedThroughDialog(kSaveMotionCaption, kMotionFilter, &saveAsMotionParamTo));
    table.setSysFuncBody(QStringLiteral("saveAsMotionParamTo"), atApplicationPath(&saveAsMotionParamTo));
    table.setSysFuncBody(QStringLiteral("saveAsEnvParam"),
                         savedThroughDialog(kSaveEnvCaption, kEnvFilter, &saveAsEnvParamTo));
    table.setSysFuncBody(QStringLiteral("saveAsEnvParamTo"), atApplicationPath(&saveAsEnvParamTo));
    table.setSysFuncBody(QStringLiteral("saveAsHelpParam"),
                         savedThroughDialog(kSaveHelpCaption, kHelpFilter, &saveAsHelpParamTo));
    table.setSysFuncBody(QStringLiteral("saveAsHelpParamTo"), atApplicationPath(&saveAsHelpParamTo));
    table.setSysFuncBody(QStringLiteral("readMotionParam"),
                         readThroughDialog(kLoadMotionCaption, kMotionFilter, &readMotionParamFrom));
    table.setSysFuncBody(QStringLiteral("readMotionParamFrom"), atApplicationPath(&readMotionParamFrom));
    table.setSysFuncBody(QStringLiteral("readEnvParam"),
                         readThroughDialog(kLoadEnvCaption, kEnvFilter, &readEnvParamFrom));
    table.setSysFuncBody(QStringLiteral("readEnvParamFrom"), atApplicationPath(&readEnvParamFrom));
    table.setSysFuncBody(QStringLiteral("readHelpParam"),
                         readThroughDialog(kLoadHelpCaption, kHelpFilter, &readHelpParamFrom));
    table.setSysFuncBody(QStringLiteral("readHelpParamFrom"), atApplicationPath(&readHelpParamFrom));
    table.setSysFuncBody(QStringLiteral("saveBreakAndroid"),
                         savedThroughDialog(kSaveProjectCaption, kAndroidProjectFilter, &writeBreakAndroidFile));
    // Written out instead of using readThroughDialog, because the tool path request has to follow
    // the read.
    table.setSysFuncBody(QStringLiteral("readBreakAndroid"), [](const HostCall &, QVariant &) {
        const QString path = openDialog(kOpenProjectCaption, kAndroidProjectFilter);
        if (path.isEmpty())
            return;
        readBreakAndroidFile(path);
        requestToolPathClear();
    });
}

// Break points and machining projects pass their success back to the script.
void registerProjectFileBuiltins(HostFunctionTable &table)
{
    using namespace script;
    table.setSysFuncBody(QStringLiteral("saveAsBreakPointTo"), [](const HostCall &call, QVariant &result) {
        if (!call.widgetName.isEmpty())
            result = saveAsBreakPointTo(underApplicationFolder(call.widgetName)) ? 1 : 0;
    });
    // readBreakPointFrom answers with a status, not a bool: only BreakPointRead becomes 1, and
    // every other outcome becomes 0.
    table.setSysFuncBody(QStringLiteral("readBreakPointFrom"), [](const HostCall &call, QVariant &result) {
        if (!call.widgetName.isEmpty())
            result = readBreakPointFrom(underApplicationFolder(call.widgetName)) == BreakPointRead ? 1 : 0;
    });
    // result starts at 0, so a cancelled dialog and a failed save look the same to the script. The
    // dialog variant passes false as the first argument, the path variant below passes true.
    table.setSysFuncBody(QStringLiteral("saveBreak"), [](const HostCall &, QVariant &result) {
        const QString path = saveDialog(kSaveProjectCaption, kProjectFilter);
        if (!path.isEmpty())
            result = saveBreakTo(false, path) ? 1 : 0;
    });
    table.setSysFuncBody(QStringLiteral("saveBreakTo"), [](const HostCall &call, QVariant &result) {
        if (!call.widgetName.isEmpty())
            result = saveBreakTo(true, underApplicationFolder(call.widgetName)) ? 1 : 0;
    });
    table.setSysFuncBody(QStringLiteral("readBreak"), [](const HostCall &, QVariant &result) {
        const QString path = openDialog(kOpenProjectCaption, kProjectFilter);
        if (path.isEmpty())
            return;
        result = readBreakFrom(false, path) ? 1 : 0;
        // The request comes after the read has returned, and is made for a result of 0 as well as
        // 1. A cancelled dialog has returned earlier and leaves the tool path alone.
        requestToolPathClear();
    });
    table.setSysFuncBody(QStringLiteral("readBreakFrom"), [](const HostCall &call, QVariant &result) {
        if (call.widgetName.isEmpty())
            return;
        result = readBreakFrom(true, underApplicationFolder(call.widgetName)) ? 1 : 0;
        requestToolPathClear();
    });
}

// The variants whose names end in 1 take the path as given; their counterparts put the application
// folder in front. None of these bodies sets result, so the script gets 0 from each.
void registerItemFileBuiltins(HostFunctionTable &table)
{
    using namespace script;
    table.setSysFuncBody(QStringLiteral("saveParamItem"), [](const HostCall &call, QVariant &) {
        const QString path = saveDialog(kSaveItemCaption, kItemFilter);
        if (!path.isEmpty())
            saveParamItemAs(path, call.widgetParam.toInt());
    });
    table.setSysFuncBody(QStringLiteral("saveMultParamItem"), [](const HostCall &call, QVariant &) {
        if (!call.widgetName.isEmpty())
            writeMultParamItemFile(underApplicationFolder(call.widgetName), listParts(call.widgetParam));
    });
    table.setSysFuncBody(QStringLiteral("saveMultParamItem1"), [](const HostCall &call, QVariant &) {
        if (!call.widgetName.isEmpty())
            writeMultParamItemFile(call.widgetName, listParts(call.widgetParam));
    });
    table.setSysFuncBody(QStringLiteral("saveParamItemAs"), [](const HostCall &call, QVariant &) {
        if (!call.widgetName.isEmpty())
            saveParamItemAs(underApplicationFolder(call.widgetName), call.widgetParam.toInt());
    });
    table.setSysFuncBody(QStringLiteral("saveParamItemAs1"), [](const HostCall &call, QVariant &) {
        if (!call.widgetName.isEmpty())
            saveParamItemAs(call.widgetName, call.widgetParam.toInt());
    });
    table.setSysFuncBody(QStringLiteral("readParamItem"), [](const HostCall &call, QVariant &) {
        const QString path = openDialog(kLoadItemCaption, kItemFilter);
        if (!path.isEmpty())
            readParamItemFrom(path, call.widgetParam.toInt());
    });
    table.setSysFuncBody(QStringLiteral("readMultParamItem"), atApplicationPath(&readMultParamItemFile));
    // Can't share atApplicationPath with the row above, which would put the application folder in
    // front of the path.
    table.setSysFuncBody(QStringLiteral("readMultParamItem1"), [](const HostCall &call, QVariant &) {
        if (!call.widgetName.isEmpty())
            readMultParamItemFile(call.widgetName);
    });
    table.setSysFuncBody(QStringLiteral("readParamItemFrom"), [](const HostCall &call, QVariant &) {
        if (!call.widgetName.isEmpty())
            readParamItemFrom(underApplicationFolder(call.widgetName), call.widgetParam.toInt());
    });
    table.setSysFuncBody(QStringLiteral("readParamItemFrom1"), [](const HostCall &call, QVariant &) {
        if (!call.widgetName.isEmpty())
            readParamItemFrom(call.widgetName, call.widgetParam.toInt());
    });
}

} // namespace

// Attaches bodies to rows that the table's constructor has made. The four groups fill different
// names, so their order is free; with a repeated name the later body would replace the earlier
// one.
void registerParamBuiltins(HostFunctionTable &table)
{
    registerItemListBuiltins(table);
    registerExchangeFileBuiltins(table);
    registerProjectFileBuiltins(table);
    registerItemFileBuiltins(table);
}
