// Clocks, the beep and the text functions of the scripts.
#include "script/builtins.h"

#include "param/paramgroups.h"
#include "param/systemparam.h"
#include "script/constants.h"
#include "script/hostfunctiontable.h"
#include "script/texts.h"

#include <QApplication>
#include <QDateTime>
#include <QRegularExpression>

namespace {

bool validParam(int number) { return number >= ::kParamNumberMin && number <= ::kParamNumberMax; }

// Pads to a width of 2 with zeros: 7 gives "07" and 12 stays "12". A sign counts towards the
// width, so -5 stays "-5".
QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// C++ division and remainder truncate, so a negative count keeps its sign in every field.
QString elapsedText(int seconds)
{
    // Whole days are dropped: 90061 seconds leave 3661, which is 1 hour, 1 minute and 1 second.
    const int s = seconds % script::kSecondsPerDay;
    const int hours = s / script::kSecondsPerHour;
    const int minutes = (s % script::kSecondsPerHour) / script::kSecondsPerMinute;
    const int rest = (s % script::kSecondsPerHour) % script::kSecondsPerMinute;
    return QString::fromUtf8(script::kElapsedTimeFormat).arg(twoDigits(hours), twoDigits(minutes), twoDigits(rest));
}

// The place after part i takes expression i while i is below both (parts - 1) and
// (expressions - 1): k expressions fill at most k - 1 places, as stored scripts expect.
QString printText(const QString &expressionList, const QString &format)
{
    const QStringList parts = format.split(QLatin1Char('%'), Qt::KeepEmptyParts);
    const QStringList values = hostExpressionTexts(expressionList);
    QString text;
    for (int i = 0; i < parts.size(); ++i) {
        text += parts.at(i);
        // The format "X%Y%" splits into X, Y and an empty last part. Three values a, b, c fill
        // both places and give "XaYb"; two values a, b fill only the first and give "XaY".
        if (i < parts.size() - 1 && i < values.size() - 1)
            text += values.at(i);
    }
    return text;
}

// With reverseCaret, a text that starts with ^ keeps the caret in front and has the rest turned
// round: "^ab1" becomes "^1BA". Other texts are only upper-cased.
QString normalized(const QString &text, bool reverseCaret)
{
    QString upper = text.toUpper();
    if (!reverseCaret || !upper.startsWith(QLatin1Char('^')))
        return upper;
    QString reversed = upper.mid(1);
    std::reverse(reversed.begin(), reversed.end());
    return QLatin1Char('^') + reversed;
}

void splitString(int number)
{
    if (!validParam(number))
        return;
    // Held over the resize as well, so resizeParamGroup must not lock paramMutex itself.
    std::lock_guard<std::mutex> lock(paramMutex);
    SystemParamStruct &record = systemParam[number];
    // Copied out before the resize, so the loop doesn't depend on what resizing does to the
    // record.
    const QString text = record.value.toString();
    resizeParamGroup(number, text.size());
    // "AB" puts "A" in item 0 and "B" in item 1. The second bound covers a group that ends up
    // smaller than the text.
    for (int i = 0; i < text.size() && i < record.item.size(); ++i)
        record.item[i] = QString(text.at(i));
}

// An invalid pattern answers false. A match anywhere in the subject is enough, so "b" matches
// "abc"; a pattern for the whole text needs its own anchors.
bool isMatch(const QString &pattern, const QString &subject)
{
    const QRegularExpression expression(pattern);
    return expression.isValid() && expression.match(subject).hasMatch();
}

} // namespace

void registerTextBuiltins(HostFunctionTable &table)
{
    table.setBody(QStringLiteral("currentTime"),
                  [](const HostCall &, QVariant &result) { result = QTime::currentTime(); });
    // This is midnight, a valid time; a default-constructed QTime would be invalid.
    table.setBody(QStringLiteral("newTime"), [](const HostCall &, QVariant &result) { result = QTime(0, 0, 0, 0); });
    table.setBody(QStringLiteral("currentDateTime"),
                  [](const HostCall &, QVariant &result) { result = QDateTime::currentDateTime(); });
    table.setBody(QStringLiteral("currentDateTimeString"), [](const HostCall &, QVariant &result) {
        result = QDateTime::currentDateTime().toString(QString::fromUtf8(script::kDateTimeTextFormat));
    });
    table.setBody(QStringLiteral("formatDateTime"), [](const HostCall &call, QVariant &result) {
        result = elapsedText(call.widgetParam.toInt());
    });
    table.setBody(QStringLiteral("beep"), [](const HostCall &, QVariant &) { QApplication::beep(); });
    table.setBody(QStringLiteral("print"), [](const HostCall &call, QVariant &result) {
        result = printText(call.widgetName, call.widgetParam.toString());
    });
    // Every occurrence of widgetName is replaced by widgetFunc, and the new text is the result.
    table.setBody(QStringLiteral("stringReplace"), [](const HostCall &call, QVariant &result) {
        result = call.widgetParam.toString().replace(call.widgetName, call.widgetFunc, Qt::CaseSensitive);
    });
    table.setBody(QStringLiteral("containsChinese"), [](const HostCall &call, QVariant &result) {
        // Static, so the pattern is compiled on the first call and reused afterwards.
        static const QRegularExpression chinese(QString::fromUtf8(script::kChinesePattern));
        result = call.widgetParam.toString().contains(chinese) ? 1 : 0;
    });
    table.setBody(QStringLiteral("SplitString"),
                  [](const HostCall &call, QVariant &) { splitString(call.widgetParam.toInt()); });
    table.setBody(QStringLiteral("normalizeString"), [](const HostCall &call, QVariant &result) {
        // Any non-empty widgetName turns the reversal on; its content doesn't matter.
        result = normalized(call.widgetParam.toString(), !call.widgetName.isEmpty());
    });
    table.setBody(QStringLiteral("isMatch"), [](const HostCall &call, QVariant &result) {
        result = isMatch(call.widgetParam.toString(), call.widgetName);
    });
}
