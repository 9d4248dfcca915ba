// Table and tree descriptions: the braced parts, the header part and the table tags.
#include "forms/formdescriptions.h"

#include <QRegularExpression>
#include <QVector>

namespace {

const QRegularExpression &placeholderPattern()
{
    // A part ends at the first "}", so braces cannot be nested.
    static const QRegularExpression pattern(QStringLiteral("\\{([^\\}]*)\\}"));
    return pattern;
}

const QRegularExpression &headerPartPattern()
{
    static const QRegularExpression pattern(QStringLiteral("-(((attr)|(属性))|(((header)|(标题))))(:|：)?"));
    return pattern;
}
// Group 2 takes part for either spelling of attr and stays unset for a header part.
constexpr int kAttrGroup = 2;

const QRegularExpression &callArgumentsPattern()
{
    // The title cannot contain ")". A second field that is not a number is taken as the visible
    // text: "(A),x" gives a 200 pixel stretching column with visible "x".
    static const QRegularExpression pattern(QStringLiteral("(\\(([^\\)]+)\\))(,(\\d+))?(,(\\d+))?(,(.+))?"));
    return pattern;
}

const QRegularExpression &tableTagPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        "-(((rows)|(行))(:|：)?|((serial)|(序号))(:|：)?(\\d*)|((interval)|(间隔))(:|：)?(\\d*)"
        "|((column)|(列))(:|：)?|((filter)|(过滤器))(:|：)?|((nodenum)|(结点数))(:|：)?"
        "|((nodeserial)|(结点序号))(:|：)?(\\d*)|((nodeinterval)|(结点间隔))(:|：)?(\\d*)"
        "|((nodetitle)|(结点标题))(:|：)?|((nodefilter)|(结点过滤器))(:|：)?)"));
    return pattern;
}

// Capture groups of the table tag pattern: the tag, and the digits of the three that carry them.
enum TableTag : int {
    // Each value is the group around both spellings of a tag and depends on the bracket count of
    // the pattern. The name must follow the "-" directly, so "-nodeserial5" cannot match as
    // serial.
    TableRows = 2,
    TableSerial = 6,
    TableInterval = 11,
    TableColumn = 16,
    TableFilter = 20,
    TableNodeNum = 24,
    TableNodeSerial = 28,
    TableNodeInterval = 33,
    TableNodeTitle = 38,
    TableNodeFilter = 42,
};
constexpr int kTableTags[] = {TableRows, TableSerial, TableInterval, TableColumn, TableFilter,
                              TableNodeNum, TableNodeSerial, TableNodeInterval, TableNodeTitle, TableNodeFilter};

int digitsGroup(int tag)
{
    switch (tag) {
    case TableSerial: return 10;
    case TableInterval: return 15;
    case TableNodeSerial: return 32;
    case TableNodeInterval: return 37;
    default: return -1;
    }
}

// Every match of `pattern` in order, each search starting where the previous match ended.
QVector<QRegularExpressionMatch> allMatches(const QRegularExpression &pattern, const QString &text)
{
    QVector<QRegularExpressionMatch> matches;
    int offset = 0;
    while (offset < text.size()) {
        QRegularExpressionMatch m = pattern.match(text, offset);
        if (!m.hasMatch())
            break;
        // Moves on by at least one character, so a pattern that can match nothing would not loop
        // forever.
        offset = qMax(m.capturedEnd(), offset + 1);
        matches.append(m);
    }
    return matches;
}

// The segment of match i: from its end to the start of the next match or the end of the text.
QString segmentAfter(const QVector<QRegularExpressionMatch> &matches, int i, const QString &text)
{
    const int start = matches.at(i).capturedEnd();
    const int end = i + 1 < matches.size() ? matches.at(i + 1).capturedStart() : text.size();
    return text.mid(start, end - start);
}

int intervalOf(const QString &digits)
{
    // Missing digits read as 0 and become 1, the same as a written 0.
    const int interval = digits.toInt();
    return interval == 0 ? 1 : interval;
}

} // namespace

bool FormDescriptions::expandPlaceholders(const QString &text, WidgetAttributeStruct &record) const
{
    // "{-header(A),80-header(B)}{-rows(3)}" gives two headers, a column count of 2 and one table
    // with two empty column records. `working` is carried from one table part to the next.
    TableAttributeStruct working;
    bool found = false;
    bool headerDone = false;
    for (const QRegularExpressionMatch &m : allMatches(placeholderPattern(), text)) {
        found = true;
        const QString part = m.captured(1);
        // An empty "{}" makes the result true but is neither the header part nor a table.
        if (part.isEmpty())
            continue;
        if (!headerDone) {
            headerDone = true;
            parseHeaderAttributes(part, record);
            record.columnCount = record.headers.size();
            for (int column = 0; column < record.columnCount; ++column)
                working.columns.append(WidgetAttributeStruct());
            continue;
        }
        parseTableSpec(part, &working);
        record.tables.append(working);
        // `columns` survives this, so a table inherits the column bindings of the one before it
        // unless its own column tags replace them.
        working.resetTableDescription();
    }
    return found;
}

void FormDescriptions::parseHeaderAttributes(const QString &text, WidgetAttributeStruct &record) const
{
    record.headers.clear();
    const QVector<QRegularExpressionMatch> matches = allMatches(headerPartPattern(), text);
    for (int i = 0; i < matches.size(); ++i) {
        const QString segment = segmentAfter(matches, i, text);
        // A header tag without any text adds no column.
        if (segment.isEmpty())
            continue;
        if (matches.at(i).capturedStart(kAttrGroup) >= 0) {
            // Headers collected so far survive, since reset() leaves them alone; the attr part may
            // therefore stand before, between or after the header parts.
            record.reset();
            parseWidgetAttributes(segment, &record);
        } else {
            HeaderStruct header;
            parseCallArguments(segment, header);
            // Text without a bracketed title still adds a column, with the default values of
            // HeaderStruct.
            record.headers.append(header);
        }
    }
}

// (title)[,width[,mode[,visible]]]. Without a width the column stretches at 200 pixels; with
// a width and no mode it is fixed, or sized to its contents when the width is below 1.
void FormDescriptions::parseCallArguments(const QString &text, HeaderStruct &header) const
{
    const QRegularExpressionMatch m = callArgumentsPattern().match(text);
    if (!m.hasMatch())
        return;
    header.title = m.captured(2);
    if (m.capturedLength(4) > 0) {
        header.width = m.capturedRef(4).toInt();
        if (m.capturedLength(6) > 0) {
            const int mode = m.capturedRef(6).toInt();
            // A mode above 3 is read as 0, interactive.
            header.resizeMode = mode >= 0 && mode <= 3 ? mode : 0;
        } else {
            header.resizeMode = header.width < 1 ? 3 : 2;
        }
    } else {
        header.width = 200;
        header.resizeMode = 1;
    }
    header.visible = m.capturedLength(8) > 0 ? m.captured(8) : QStringLiteral("1");
}

void FormDescriptions::applyTableTag(int tag, const QString &digits, const QString &text, TableAttributeStruct &spec,
                                     int &columnTag) const
{
    // The first switch settles the tags that take digits or a column and returns; the rest need a
    // text, so a bare -rows keeps the value already in `spec`.
    switch (tag) {
    case TableSerial:
        spec.serial = digits.toInt();
        return;
    case TableInterval:
        spec.interval = intervalOf(digits);
        return;
    case TableNodeSerial:
        spec.nodeSerial = digits.toInt();
        return;
    case TableNodeInterval:
        spec.nodeInterval = intervalOf(digits);
        return;
    case TableColumn: {
        // Counts every column tag, even one that has no text or lies beyond the headers.
        // "-column-column-T(a)" leaves column 0 as it was and binds column 1.
        const int k = columnTag++;
        WidgetAttributeStruct column;
        // Parsing into a fresh record replaces the column as a whole, and text without any widget
        // tag leaves the old one in place.
        if (!text.isEmpty() && k < spec.columns.size() && parseWidgetAttributes(text, &column))
            spec.columns[k] = column;
        return;
    }
    default:
        break;
    }
    if (text.isEmpty())
        return;
    switch (tag) {
    case TableRows:
        expressions.compileExpression(text, spec.rows);
        break;
    case TableFilter:
        expressions.compileExpression(text, spec.filter);
        break;
    case TableNodeNum:
        expressions.compileExpression(text, spec.nodeNum);
        break;
    case TableNodeFilter:
        expressions.compileExpression(text, spec.nodeFilter);
        break;
    case TableNodeTitle: {
        ParamListStruct title;
        expressions.parseExpressionList(text, title.items);
        // Appended, so each nodetitle tag with text adds one more list.
        spec.nodeTitle.append(title);
        break;
    }
    default:
        break;
    }
}

// The text of a tag is its whole segment, without looking for brackets.
bool FormDescriptions::parseTableSpec(const QString &text, TableAttributeStruct *spec) const
{
    if (!spec)
        return false;
    const QVector<QRegularExpressionMatch> matches = allMatches(tableTagPattern(), text);
    // Column tags are numbered within one description; the count starts again for the next.
    int columnTag = 0;
    for (int i = 0; i < matches.size(); ++i) {
        const QRegularExpressionMatch &m = matches.at(i);
        int tag = -1;
        for (int group : kTableTags) {
            if (m.capturedStart(group) >= 0) {
                tag = group;
                break;
            }
        }
        const int digits = digitsGroup(tag);
        // Widget tags such as -T are not in the table pattern, so they stay in the segment of
        // their column tag and reach parseWidgetAttributes.
        applyTableTag(tag, digits >= 0 ? m.captured(digits) : QString(), segmentAfter(matches, i, text), *spec,
                      columnTag);
    }
    return !matches.isEmpty();
}
