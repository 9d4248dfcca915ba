// Small file operations, folder listings into parameters and the command processor.
#include "script/builtins.h"

#include "interp/language/formexpressions.h"
#include "param/paramgroups.h"
#include "param/systemparam.h"
#include "platform/textfiles.h"
#include "script/constants.h"
#include "script/hostfunctiontable.h"
#include "script/texts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QUrl>
#include <algorithm>
#include <cstdlib>

namespace {

// Must hold before systemParam is indexed, because the numbers come straight from scripts.
bool validParam(int number) { return number >= ::kParamNumberMin && number <= ::kParamNumberMax; }

// The lines of a file from the last to the first, each whole with its line end, so a line
// of any length stays one line. The source is only read.
int reverseLines(const QString &sourcePath, const QString &targetPath)
{
    QFile source(sourcePath);
    // The source is opened first, so a missing one returns 1 before the target is created or
    // truncated.
    if (!source.open(QIODevice::ReadOnly))
        return 1;
    QFile target(targetPath);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    QVector<QByteArray> lines;
    // All lines are held in memory until the end is reached. A last line without a line end keeps
    // lacking it: "a\nb" is written as "ba\n".
    while (!source.atEnd()) {
        const QByteArray line = source.readLine();
        if (!line.isEmpty())
            lines.append(line);
    }
    std::for_each(lines.rbegin(), lines.rend(), [&target](const QByteArray &line) { target.write(line); });
    return 0;
}

// The text ends at the first zero byte, so the bytes "ab\0cd" give "ab". A file that cannot be
// opened gives an empty text, just as an empty file does.
QString readFileText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray content = file.readAll();
    const int nul = content.indexOf('\0');
    if (nul >= 0)
        content.truncate(nul);
    return QString::fromUtf8(content);
}

int lineCount(const QString &path)
{
    // The limit is set by the operator in a parameter item. It is widened to 64 bits before the
    // multiplication, so a large setting does not overflow int.
    const qint64 limitBytes = qint64(ParamHandle(::kDisplaySettingsParam, ::kFileSizeLimitItem).toInt())
                              * script::kLineCountLimitUnitBytes;
    return countTextLines(path, limitBytes);
}

// ".." is listed unless #n's title holds the listed folder: a title names the root above
// which the operator may not go. The unit's blank-separated patterns filter the files only.
QFileInfoList folderEntries(const QString &folder, const QString &title, const QString &patternText)
{
    // "." is left out in both cases. The title must match the folder character for character to
    // hide ".."; "/a" and "/a/" count as different.
    const QDir dir(folder);
    QDir::Filters folderFilter = QDir::Dirs | QDir::NoDot;
    if (title == folder)
        folderFilter |= QDir::NoDotDot;
    // Two separate listings keep the folders ahead of the files and let the patterns apply to
    // files alone.
    QFileInfoList entries = dir.entryInfoList(folderFilter, QDir::Name | QDir::IgnoreCase);
    // An empty text must become an empty list, which QDir takes as no filter; splitting it would
    // give one empty pattern instead. "*.nc *.txt" gives two patterns.
    const QStringList patterns = patternText.isEmpty() ? QStringList() : patternText.split(QLatin1Char(' '));
    entries += dir.entryInfoList(patterns, QDir::Files, QDir::Name | QDir::DirsFirst);
    return entries;
}

// The folder is read outside the table's lock; the items are written under one lock.
int listFolder(const QString &folder, int number)
{
    // -1 tells a missing folder from an empty one. Otherwise the answer is the number of entries,
    // ".." included where it is listed.
    if (!QFileInfo(folder).isDir())
        return -1;
    // Without a usable parameter the entries are only counted, with no root title and no patterns.
    if (!validParam(number))
        return folderEntries(folder, QString(), QString()).size();
    QString title;
    QString patternText;
    {
        // Held just long enough to copy the two texts, so that a slow disk does not block other
        // users of the table.
        std::lock_guard<std::mutex> lock(paramMutex);
        title = systemParam[number].title;
        patternText = systemParam[number].unit;
    }
    const QFileInfoList entries = folderEntries(folder, title, patternText);
    std::lock_guard<std::mutex> lock(paramMutex);
    SystemParamStruct &record = systemParam[number];
    // The group gets its new size before the items are written. The loop checks the sizes again,
    // so a group that ends up smaller than the listing is filled as far as it goes.
    resizeParamGroup(number, entries.size());
    for (int i = 0; i < entries.size() && i < record.item.size() && i < paramItemCount(record); ++i) {
        const QFileInfo &entry = entries.at(i);
        const bool isFolder = entry.isDir();
        record.item[i] = entry.fileName();
        record.itemtitle[i] = entry.absoluteFilePath();
        record.itemdesc[i] = entry.lastModified().toString(QString::fromUtf8(script::kFileTimeFormat));
        record.itemunit[i] = entry.suffix();
        record.itemmin[i] = 0.0;
        // The file size in bytes; folders show 0.
        record.itemmax[i] = isFolder ? 0.0 : double(entry.size());
        record.itemtype[i] = 1;
        // Marks the kind of entry: 1 for a folder, 0 for a file.
        record.itemversion[i] = isFolder ? 1 : 0;
        // Set on every pass, so the last entry written decides. An empty listing does not assign
        // it.
        record.value = entry.absolutePath();
    }
    // The full number of entries, even when the group took fewer.
    return entries.size();
}

void listDrives(int number)
{
    const QFileInfoList drives = QDir::drives();
    if (drives.isEmpty() || !validParam(number))
        return;
    std::lock_guard<std::mutex> lock(paramMutex);
    SystemParamStruct &record = systemParam[number];
    // Only itemtitle is written below. Going through size 0 first keeps the other fields of an
    // earlier listing from staying beside the new titles.
    resizeParamGroup(number, 0);
    resizeParamGroup(number, drives.size());
    for (int i = 0; i < drives.size() && i < record.itemtitle.size(); ++i)
        record.itemtitle[i] = drives.at(i).absoluteFilePath();
}

QString shellQuoted(const QString &text)
{
    QString quoted = text;
    // A single quote cannot be escaped inside single quotes, so each one closes the quoting, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'. An empty text becomes '', which
    // still counts as one argument.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The script's literal parts are shell syntax; a part computed from the parameter table is
// data and goes to the shell as one quoted word, whatever it holds.
QString commandLine(const QString &expressionList)
{
    const FormExpressions expressions(FormExpressions::fixedOperatorPrecedence());
    QList<QVariant> compiled;
    expressions.parseExpressionList(expressionList, compiled);
    QString line;
    for (const QVariant &expression : qAsConst(compiled)) {
        const QString text = FormExpressions::formatBinding(expression, 0, 0, ParamFormatDisplay).toString();
        // A valid firstParamItem means the expression reads a parameter. A literal part "ls "
        // followed by a parameter holding "a b" gives ls 'a b', so the command sees one name and
        // not two.
        line += FormExpressions::firstParamItem(expression).isValid() ? shellQuoted(text) : text;
    }
    // Works on the whole line, not just on paths; where "/" is the native separator it changes
    // nothing.
    return QDir::toNativeSeparators(line);
}

int runCommandLine(const QString &expressionList)
{
    const QByteArray line = commandLine(expressionList).toUtf8();
    // Blocks the calling thread until the command has ended. The raw status is returned: on POSIX
    // systems an exit code of 1 arrives as 256.
    return std::system(line.constData());
}

} // namespace

void registerFileBuiltins(HostFunctionTable &table)
{
    table.setBody(QStringLiteral("tac"), [](const HostCall &call, QVariant &result) {
        result = reverseLines(call.widgetName, call.widgetFunc);
    });
    table.setBody(QStringLiteral("readfile"),
                  [](const HostCall &call, QVariant &result) { result = readFileText(call.widgetName); });
    table.setBody(QStringLiteral("savefile"), [](const HostCall &call, QVariant &result) {
        result = writeTextFile(call.widgetName, call.widgetParam.toString(), false);
    });
    // Unlike savefile, which takes its path as written, this evaluates the name as an expression
    // first. The last argument selects appending.
    table.setBody(QStringLiteral("appendfile"), [](const HostCall &call, QVariant &result) {
        result = writeTextFile(hostExpressionText(call.widgetName), call.widgetParam.toString(), true);
    });
    // A folder of that name answers false.
    table.setBody(QStringLiteral("filexist"), [](const HostCall &call, QVariant &result) {
        result = QFileInfo(hostExpressionText(call.widgetName)).isFile();
    });
    table.setBody(QStringLiteral("getFileName"), [](const HostCall &call, QVariant &result) {
        result = QFileInfo(call.widgetParam.toString()).fileName();
    });
    // A relative path is completed from the current directory; the file need not exist.
    table.setBody(QStringLiteral("getFilePath"), [](const HostCall &call, QVariant &result) {
        result = QFileInfo(call.widgetParam.toString()).absolutePath();
    });
    table.setBody(QStringLiteral("getFileUrl"), [](const HostCall &call, QVariant &result) {
        result = call.widgetName.isEmpty() ? QString() : QUrl(call.widgetName, QUrl::TolerantMode).toLocalFile();
    });
    table.setBody(QStringLiteral("getFileLineNum"), [](const HostCall &call, QVariant &result) {
        result = lineCount(call.widgetParam.toString());
    });
    table.setBody(QStringLiteral("dir"), [](const HostCall &call, QVariant &result) {
        result = listFolder(call.widgetName, call.widgetParam.toInt());
    });
    table.setBody(QStringLiteral("disk"), [](const HostCall &call, QVariant &) { listDrives(call.widgetParam.toInt()); });
    table.setBody(QStringLiteral("system"), [](const HostCall &call, QVariant &result) {
        result = runCommandLine(call.widgetParam.toString());
    });
}
