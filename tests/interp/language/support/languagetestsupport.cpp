/*
 * Lets a test pull tokens straight from the scanner and compare them as text. startScan must come
 * first, since dumpTokens reads on from wherever the driver stands and prints the counters as each
 * yylex call leaves them. ParamRecordGuard shares none of this: it holds a copy of one systemParam
 * record for its lifetime.
 */
#include "languagetestsupport.h"

#include "interp/language/gcode_tokens.h"

#include <mutex>

namespace langtest {

void startScan(gcode_driver &driver, const QString &path)
{
    driver.inMainFile = true;
    driver.fileLine = driver.fileLineStart = 0;
    driver.mainLine = driver.mainLineStart = 0;
    driver.position = driver.statementPosition = 0;
    driver.scanner->openInput(path);
    driver.scanner->resetPosition();
    driver.scanner->seekTo(0);
}

QString describeValue(const QVariant &value)
{
    switch (int(value.type())) {
    case QVariant::Invalid: return QStringLiteral("-");
    // The type prefix keeps equal numbers apart: integer 5 gives i:5, double 5 gives d:5.
    case QVariant::Int: return QStringLiteral("i:%1").arg(value.toInt());
    case QVariant::Double: return QStringLiteral("d:%1").arg(value.toDouble(), 0, 'g', 17);
    case QVariant::String: {
        QString text = value.toString();
        // Backslashes go first; later, the ones added for \n, \r, \t and quotes would be doubled.
        text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
        text.replace(QLatin1Char('\t'), QLatin1String("\\t"));
        text.replace(QLatin1Char('"'), QLatin1String("\\\""));
        return QStringLiteral("s:\"%1\"").arg(text);
    }
    default: return QStringLiteral("?:%1").arg(value.toString());
    }
}

QStringList dumpTokens(gcode_driver &driver, int maxTokens)
{
    QStringList lines;
    for (int count = 0; count < maxTokens; ++count) {
        QVariant value;
        const int token = driver.scanner->yylex(&value, &driver);
        lines << QStringLiteral("%1 %2 pos=%3 stmt=%4 file=%5/%6 main=%7/%8")
                     .arg(QString::fromLatin1(gcode_token::tokenName(token)), describeValue(value))
                     .arg(driver.position)
                     .arg(driver.statementPosition)
                     .arg(driver.fileLine)
                     .arg(driver.fileLineStart)
                     .arg(driver.mainLine)
                     .arg(driver.mainLineStart);
        // The end token's line is already added, so a dump without it was cut off by maxTokens.
        if (token == gcode_token::EndOfInput)
            break;
    }
    return lines;
}

ParamRecordGuard::ParamRecordGuard(int number) : number(number)
{
    // Locked for the copy only, so the guarded scope can take paramMutex itself.
    std::lock_guard<std::mutex> lock(paramMutex);
    saved = systemParam[number];
}

ParamRecordGuard::~ParamRecordGuard()
{
    std::lock_guard<std::mutex> lock(paramMutex);
    systemParam[number] = saved;
}

} // namespace langtest
