// The machine groups of a fresh table, listed group by group and compared with a listing
// written by hand from the group tables (data/machinegroups_fresh.txt).
#include "param/sequencetemplate.h"
#include "param/systemparam.h"
#include "machine/vorn1system.h"
#include "param/parselist.h"
#include "support/paramtable.h"

#include <QFile>
#include <QStringList>
#include <QTime>
#include <gtest/gtest.h>

namespace {

// Keeps a title that was never set apart from one set to empty text: a null string gives a dash,
// an empty one a pair of quotes.
QString quoted(const QString &text) { return text.isNull() ? QStringLiteral("-") : '"' + text + '"'; }

// Up to 15 significant digits without trailing zeros, so 90.0 is written as 90 and 0.1 as 0.1. The
// listing file has to use the same form.
QString number(double v) { return QString::number(v, 'g', 15); }

QString segmentText(const PARSELIST &segment)
{
    QStringList codes;
    for (qint32 code : segment.block.gCodes)
        codes << QString::number(code);
    // A default segment that is given the same G codes. It can then differ from the actual one
    // only in the remaining fields, which the listing sums up in one word.
    PARSELIST expected;
    std::copy(std::begin(segment.block.gCodes), std::end(segment.block.gCodes), std::begin(expected.block.gCodes));
    return QStringLiteral("segment gCodes=%1 rest=%2")
        .arg(codes.join(','), segment == expected ? QStringLiteral("default") : QStringLiteral("changed"));
}

QString sequenceText(const SEQUENCETEMPLATE &record)
{
    SEQUENCETEMPLATE expected;
    // The flag is printed by itself, so it is made equal before the rest is compared.
    expected.selected = record.selected;
    return QStringLiteral("sequence selected=%1 rest=%2")
        .arg(record.selected ? "true" : "false", record == expected ? "default" : "changed");
}

QString valueText(const QVariant &v)
{
    if (!v.isValid())
        return QStringLiteral("-");
    // The two record types are tested ahead of the switch because their ids are assigned at run
    // time and cannot be case labels.
    if (v.userType() == qMetaTypeId<PARSELIST>())
        return segmentText(v.value<PARSELIST>());
    if (v.userType() == qMetaTypeId<SEQUENCETEMPLATE>())
        return sequenceText(v.value<SEQUENCETEMPLATE>());
    switch (v.userType()) {
    // The prefix keeps types apart that would print alike: an int 0 gives int:0 and a double 0.0
    // gives real:0.
    case QMetaType::Int:
        return QStringLiteral("int:") + QString::number(v.toInt());
    case QMetaType::Double:
        return QStringLiteral("real:") + number(v.toDouble());
    case QMetaType::Bool:
        return QStringLiteral("bool:") + (v.toBool() ? "true" : "false");
    case QMetaType::QTime:
        return QStringLiteral("time:") + v.toTime().toString(QStringLiteral("hh:mm:ss.zzz"));
    // Any other type is listed by its type name alone, without the value.
    default:
        return QStringLiteral("other:") + v.typeName();
    }
}

// One item (or record field): only what is set; an item with nothing set is left out.
QString itemLine(const SystemParamStruct &r, const QString &label, int i, bool withValue)
{
    // The lists may differ in length. value(i) returns a default past the end of a list, which
    // counts as not set, so no index check is needed.
    QStringList parts;
    const QString title = r.itemtitle.value(i);
    if (!title.isNull())
        parts << quoted(title);
    if (r.itemtype.value(i) != 0)
        parts << QStringLiteral("type=%1").arg(r.itemtype.value(i));
    if (!r.itemunit.value(i).isNull())
        parts << QStringLiteral("unit=") + quoted(r.itemunit.value(i));
    // One non-zero limit is enough to print both, so 0 to 180 appears as limits=0,180.
    if (r.itemmin.value(i) != 0.0 || r.itemmax.value(i) != 0.0)
        parts << QStringLiteral("limits=%1,%2").arg(number(r.itemmin.value(i)), number(r.itemmax.value(i)));
    if (withValue && r.item.value(i).isValid())
        parts << QStringLiteral("value=") + valueText(r.item.value(i));
    if (r.itemversion.value(i) != 0)
        parts << QStringLiteral("version=%1").arg(r.itemversion.value(i));
    if (!r.itemdesc.value(i).isNull())
        parts << QStringLiteral("desc=") + quoted(r.itemdesc.value(i));
    // The null string tells groupListing() to skip the item. The joined parts are inserted last,
    // because a later arg() would take a %1 inside a title for a placeholder.
    return parts.isEmpty() ? QString() : QStringLiteral("  %1 %2 %3").arg(label).arg(i).arg(parts.join(' '));
}

QStringList groupListing(int n)
{
    // Takes no lock: tableListing() already holds paramMutex, which must not be locked twice by
    // one thread.
    const SystemParamStruct r = systemParam[n];
    const SystemParamStruct untouched;
    // A group counts as untouched only if its own fields have their defaults and both the item and
    // the title list are empty; it then takes a single line.
    if (r.value == untouched.value && r.title.isNull() && r.description.isNull() && r.type == 0
        && r.classify == 0 && r.item.isEmpty() && r.itemtitle.isEmpty())
        return {QStringLiteral("#%1 -").arg(n)};
    QString head = QStringLiteral("#%1 title=%2 value=%3 type=%4 classify=%5 items=%6 titles=%7")
                       .arg(n)
                       .arg(quoted(r.title), valueText(r.value))
                       .arg(r.type)
                       .arg(r.classify)
                       .arg(r.item.size())
                       .arg(r.itemtitle.size());
    if (!r.description.isNull())
        head += QStringLiteral(" description=") + quoted(r.description);
    QStringList lines{head};
    // In a group of type 9 the items are whole records and the titles describe the fields of a
    // record. The two are therefore listed separately, and the field lines carry no values.
    const bool recordList = r.type == 9;
    if (recordList) {
        for (int i = 0; i < r.item.size(); ++i)
            lines << QStringLiteral("  record %1 %2").arg(i).arg(valueText(r.item.at(i)));
    }
    // The longer list decides. With 1 item and 185 titles, 185 positions are visited and those
    // without anything set are dropped.
    const int count = std::max(r.item.size(), r.itemtitle.size());
    for (int i = 0; i < count; ++i) {
        const QString line = itemLine(r, recordList ? QStringLiteral("field") : QStringLiteral("item"), i, !recordList);
        if (!line.isNull())
            lines << line;
    }
    return lines;
}

// #300 to #361 and the controller groups #1010 to #1025, in number order.
QStringList tableListing()
{
    // Held across all groups, so the listing shows one state of the table.
    std::lock_guard<std::mutex> lock(paramMutex);
    QStringList lines;
    for (int n = 300; n <= 361; ++n)
        lines << groupListing(n);
    for (int n = 1010; n <= 1025; ++n)
        lines << groupListing(n);
    return lines;
}

QStringList expectedListing()
{
    QFile file(QStringLiteral(VORNV_TEST_DATA "/machinegroups_fresh.txt"));
    // A file that cannot be opened gives an empty list, which the test rejects before comparing
    // anything.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    // Lines are split at the newline only and not trimmed, so a carriage return or a changed
    // indent in the file makes a line differ.
    for (const QString &line : QString::fromUtf8(file.readAll()).split('\n')) {
        if (!line.isEmpty() && !line.startsWith(QLatin1String("//")))
            lines << line;
    }
    return lines;
}

// Only defineMachineGroups() runs between the reset and the listing, so the groups compared are
// the ones it writes.
TEST(MachineGroups, FreshTableMatchesTheHandWrittenListing)
{
    vornvtest::resetParamTable();
    machineSystem.defineMachineGroups();
    const QStringList actual = tableListing();
    const QStringList expected = expectedListing();
    ASSERT_FALSE(expected.isEmpty());
    const int common = std::min(actual.size(), expected.size());
    // Stops at the first difference, since one inserted line would shift all that follow. The
    // reported number starts at 0 and counts listing lines, not file lines: blank and comment
    // lines were left out.
    for (int i = 0; i < common; ++i)
        ASSERT_EQ(actual.at(i).toStdString(), expected.at(i).toStdString()) << "line " << i;
    // Catches extra or absent lines at the end, which the loop over the common length does not
    // reach.
    EXPECT_EQ(actual.size(), expected.size());
    vornvtest::resetParamTable();
}

} // namespace
