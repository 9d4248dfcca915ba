/*
 * Checks the built-ins that format, search and split text or give the time, mostly by comparing
 * the result of one call with a fixed value. Functions without side effects share one table of
 * cases. Those that depend on the clock are checked by kind, range or pattern, and SplitString is
 * judged by the record it rewrites.
 */
#include "builtinsfixture.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

using builtinstest::BuiltinsTest;

// Arguments and result of one call; the role of each argument depends on the function. For
// stringReplace they are the text to find, its replacement and the subject, for isMatch the
// subject, nothing and the pattern.
struct TextCase {
    const char *name;
    const char *func;
    const char *widgetName;
    const char *widgetFunc;
    QVariant widgetParam;
    QVariant expected;
};

TEST_F(BuiltinsTest, TextFunctionsAsATable)
{
    // 3725 seconds is 1 h, 2 min and 5 s; 90000 is a day plus 3600, and the day is dropped. A
    // negative value keeps its sign in each part and loses the padding. For print, "1<<2<<3" holds
    // three expressions but fills two places, so the 3 is unused and the third % vanishes:
    // "a%b%c%d" becomes "a1b2cd". A trailing "<<" ends the last expression, so it is placed as
    // well, while a lone "7" fills nothing.
    const TextCase cases[] = {
        {"elapsed time", "formatDateTime", "", "", 3725, QStringLiteral("01:02:05")},
        {"a whole day wraps", "formatDateTime", "", "", 86400, QStringLiteral("00:00:00")},
        {"a day and an hour", "formatDateTime", "", "", 90000, QStringLiteral("01:00:00")},
        {"negative keeps its sign", "formatDateTime", "", "", -3725, QStringLiteral("-1:-2:-5")},
        {"latin only", "containsChinese", "", "", QStringLiteral("abc XYZ"), 0},
        {"one ideograph", "containsChinese", "", "", QStringLiteral("ab中"), 1},
        {"caret reversed", "normalizeString", "x", "", QStringLiteral("^abc"), QStringLiteral("^CBA")},
        {"caret kept without switch", "normalizeString", "", "", QStringLiteral("^abc"), QStringLiteral("^ABC")},
        {"no caret", "normalizeString", "x", "", QStringLiteral("a^b"), QStringLiteral("A^B")},
        {"replace every occurrence", "stringReplace", "ab", "X", QStringLiteral("abcabAB"), QStringLiteral("XcXAB")},
        {"match anywhere", "isMatch", "G0 X12.5", "", QStringLiteral("X\\d+\\.\\d"), true},
        {"no match", "isMatch", "G0 Y1", "", QStringLiteral("^X"), false},
        {"invalid pattern", "isMatch", "((", "", QStringLiteral("(("), false},
        {"k expressions fill k-1 places", "print", "1<<2<<3", "", QStringLiteral("a%b%c%d"), QStringLiteral("a1b2cd")},
        {"trailing separator fills all", "print", "1<<2<<", "", QStringLiteral("a%b%c"), QStringLiteral("a1b2c")},
        {"more places than expressions", "print", "7", "", QStringLiteral("x%y%z"), QStringLiteral("xyz")},
    };
    for (const TextCase &row : cases) {
        const QVariant result = call(QString::fromUtf8(row.func), QString::fromUtf8(row.widgetName),
                                     QString::fromUtf8(row.widgetFunc), row.widgetParam);
        EXPECT_EQ(result, row.expected) << row.name << ": " << result.toString().toStdString();
    }
}

TEST_F(BuiltinsTest, PrintFillsPlacesWithParameterValues)
{
    // The list below ends in "<<", so both places are filled: the first from this parameter, the
    // second from 1+2.
    ParamHandle(500).store(QStringLiteral("G54"));
    EXPECT_EQ(call(QStringLiteral("print"), QStringLiteral("#500<<1+2<<"), QString(), QStringLiteral("[%|%]")),
              QVariant(QStringLiteral("[G54|3]")));
}

TEST_F(BuiltinsTest, ClocksGiveTheirKinds)
{
    EXPECT_EQ(call(QStringLiteral("currentTime")).type(), QVariant::Time);
    EXPECT_EQ(call(QStringLiteral("newTime")), QVariant(QTime(0, 0, 0, 0)));
    // One second is taken off so that a result cut to whole seconds still does not count as
    // earlier.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const QVariant now = call(QStringLiteral("currentDateTime"));
    ASSERT_EQ(now.type(), QVariant::DateTime);
    EXPECT_GE(now.toDateTime(), before);
    const QString text = call(QStringLiteral("currentDateTimeString")).toString();
    // Anchored at both ends, so extra text such as milliseconds or a zone would fail.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(text).hasMatch())
        << text.toStdString();
    EXPECT_EQ(call(QStringLiteral("beep")), QVariant(0));
}

TEST_F(BuiltinsTest, SplitStringMakesOneItemPerCharacter)
{
    // Three characters, the middle one outside Latin, so splitting by encoded bytes would give
    // more than three items.
    ParamHandle(500).store(QStringLiteral("X中1"));
    EXPECT_EQ(call(QStringLiteral("SplitString"), QString(), QString(), 500), QVariant(0));
    std::lock_guard<std::mutex> lock(paramMutex);
    const SystemParamStruct &record = systemParam[500];
    ASSERT_EQ(record.item.size(), 3);
    // The description list has to keep the same length as the item list.
    EXPECT_EQ(record.itemdesc.size(), 3);
    EXPECT_EQ(record.item[1], QVariant(QStringLiteral("中")));
    EXPECT_EQ(record.item[2], QVariant(QStringLiteral("1")));
}

TEST_F(BuiltinsTest, SplitStringOutsideTheTableChangesNothing)
{
    EXPECT_EQ(call(QStringLiteral("SplitString"), QString(), QString(), 10000), QVariant(0));
    EXPECT_EQ(call(QStringLiteral("SplitString"), QString(), QString(), -1), QVariant(0));
}

} // namespace
