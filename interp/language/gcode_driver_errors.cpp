// The central error reporter: the last error goes into #9997 with its text from #9049.
#include "interp/language/gcode_driver.h"
#include "interp/language/languagetexts.h"

#include <mutex>

using namespace gcode;

// The program thread, the link thread and the GUI thread all report: the record and the
// driver's copy of the arguments change together under the parameter lock. The file name is
// copied, so the table never shares a text buffer with a string the calling thread keeps.
void gcode_driver::reportError(int code, int line, qint64 position, const QString &callerFile)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    const QString file(callerFile.constData(), callerFile.size());  // released under the lock
    const QVector<QVariant> &texts = systemParam[kErrorTextParam].item;
    QString text;
    if (code >= 0 && code < texts.size())
        text = texts.at(code).toString();
    else if (code != ErrorClear)
        text = QString::fromUtf8(kUnknownErrorText).arg(code);  // named, never dropped

    if (code == ErrorClear)
        writeLastErrorLocked(QStringLiteral(" "), QString(), -1);
    else if (!text.isEmpty() && !file.isEmpty())
        writeLastErrorLocked(QStringLiteral("[%2:%3]:%1").arg(text, file, QString::number(line + 1)),
                             file, line + 1);
    else if (!text.isEmpty() && code == ErrorModbusSlave)
        writeLastErrorLocked(QStringLiteral("%1 Slave address:%2").arg(text, QString::number(line)),
                             QString(), -1);
    else if (!text.isEmpty())
        writeLastErrorLocked(text, QString(), -1);

    lastErrorLine = line;
    lastErrorPosition = position;
    lastErrorFile = file;
    lastErrorCode = code;
}

// Item 0 holds the file or " ", item 1 the 1-based line or -1; a record with fewer than two
// items is grown to two, so the three writes always land together.
void gcode_driver::writeLastErrorLocked(const QString &message, const QString &file, int line)
{
    SystemParamStruct &record = systemParam[kLastErrorParam];
    if (record.item.size() < kLastErrorItemCount)
        record.item.resize(kLastErrorItemCount);
    record.value = QVariant(message);
    record.item[0] = QVariant(file.isEmpty() ? QStringLiteral(" ") : file);
    record.item[1] = QVariant(line);
}

void gcode_driver::parserError(const QString &message)
{
    const QString file = currentFilePath();
    if (message == QLatin1String("syntax error"))
        reportError(ErrorSyntax, mainLine, position, file);
    else if (message == QLatin1String("memory exhausted"))
        reportError(ErrorParserStack, mainLine, position, file);
}
