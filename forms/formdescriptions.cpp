// Widget tags, event texts and the choice of a widget's active parameter list.
#include "forms/formdescriptions.h"

#include <QRegularExpression>

namespace {

// Capture groups of the tag pattern that tell the tags apart.
enum TagGroup : int {
    // The numbers count the opening brackets of tagPattern(); adding or removing a group there
    // shifts them. For "-C3,1" group 8 holds "3" and group 10 holds "1".
    TagVisible = 2,
    TagVisibleDigits = 4,
    TagDynamic = 5,
    TagCondition = 6,
    TagConditionId = 8,
    TagConditionTarget = 10,
    TagParamList = 11,
    TagParamListDigits = 13,
    TagEvent = 14,
    TagDisable = 15,
    TagDisableDigits = 17,
    TagReadOnly = 18,
    TagReadOnlyDigits = 20,
    TagSmartInput = 21,
    TagNone = -1,
};

const QRegularExpression &tagPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        "-((([vV]|可视条件)(\\d*))|([Dd]|动态)|(([Cc]|条件)(\\d*)(,(\\d+))?)|(([Tt]|参数)(\\d*))|([Aa]|事件)"
        "|(([eE]|禁用条件)(\\d+))|(([rR]|只读条件)(\\d+))|([kK]|智能输入))(:|：)?"));
    return pattern;
}

const QRegularExpression &eventPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("([^:.]+)(\\.([^:]+))?(:([^:]+))?(\\[(\\d+)\\])((\\().*)?"));
    return pattern;
}

int matchedTag(const QRegularExpressionMatch &m)
{
    // The alternatives exclude each other, so one of these groups took part; a group that did not
    // has a start of -1.
    for (int group : {TagVisible, TagDynamic, TagCondition, TagParamList, TagEvent, TagDisable, TagReadOnly,
                      TagSmartInput})
        if (m.capturedStart(group) >= 0)
            return group;
    return TagNone;
}

bool bearsText(int tag) { return tag == TagCondition || tag == TagParamList || tag == TagEvent; }

int digitsOr(const QRegularExpressionMatch &m, int group, int absent)
{
    return m.capturedLength(group) > 0 ? m.capturedRef(group).toInt() : absent;
}

// The effect of a tag itself; a text-bearing tag only notes its digits in the working record.
void applyTag(const QRegularExpressionMatch &m, int tag, WidgetAttributeStruct &record, ConditionStruct &condition,
              ParamListStruct &list)
{
    switch (tag) {
    case TagVisible:
        // -2 marks a -v without digits. The conditions may still follow, so parseWidgetAttributes
        // turns the mark into an index only at the end, which gives -1 when there are no
        // conditions.
        record.visibleCondition = digitsOr(m, TagVisibleDigits, -2);
        break;
    case TagDynamic:
        record.dynamic = true;
        break;
    case TagCondition:
        // Both fields are rewritten for each C tag, so a target does not leak from one condition
        // into the next: "-C3" after "-C2,1" has target -1.
        condition.id = digitsOr(m, TagConditionId, -1);
        condition.target = digitsOr(m, TagConditionTarget, -1);
        break;
    case TagParamList:
        list.number = digitsOr(m, TagParamListDigits, 0);
        break;
    case TagDisable:
        // The pattern demands digits here, so -e or -r without a number is not a tag at all.
        record.disableCondition = m.capturedRef(TagDisableDigits).toInt();
        break;
    case TagReadOnly:
        record.readOnlyCondition = m.capturedRef(TagReadOnlyDigits).toInt();
        break;
    case TagSmartInput:
        record.smartInput = true;
        break;
    default:
        break;
    }
}

enum class Cut { Usable, Nothing, Unclosed };

// The text of a tag inside its segment: strictly between the first "(" and the last ")";
// without any "(", everything before the last ")" (the whole segment when there is none).
// A "(" without any ")" means the segment runs on.
Cut cutSegment(const QString &segment, QString &text)
{
    const int open = segment.indexOf(QLatin1Char('('));
    const int close = segment.lastIndexOf(QLatin1Char(')'));
    if (open >= 0 && close < 0)
        return Cut::Unclosed;
    if (open < 0)
        text = close < 0 ? segment : segment.left(close);
    else if (close >= open + 2)
        text = segment.mid(open + 1, close - open - 1);
    else
        return Cut::Nothing;
    // Only the branch without "(" can leave an empty text, when the segment starts with its last
    // ")".
    return text.isEmpty() ? Cut::Nothing : Cut::Usable;
}

} // namespace

FormDescriptions::FormDescriptions(const FormExpressions &formExpressions) : expressions(formExpressions) {}

void FormDescriptions::handOnTagText(int tag, const QString &text, WidgetAttributeStruct &record,
                                     ConditionStruct &condition, ParamListStruct &list,
                                     WidgetEventStruct &event) const
{
    if (tag == TagCondition) {
        expressions.compileExpression(text, condition.expression);
        record.conditions.append(condition);
    } else if (tag == TagParamList) {
        // The same list object serves every T tag of a call, so the items of the previous one must
        // go first.
        list.items.clear();
        expressions.parseExpressionList(text, list.items);
        record.paramLists.append(list);
    } else {
        // A text that does not match keeps the previous event's name, script and mode.
        event.params.clear();
        event.args.clear();
        parseEventSpec(text, event);
        record.events.append(event);
    }
}

// Tags are found by a plain unanchored search. A text-bearing tag (C, T, A) stays pending
// until the next tag; a tag found while the pending text holds an unclosed "(" is part of
// that text. The working condition, list and event live for this call only.
bool FormDescriptions::parseWidgetAttributes(const QString &text, WidgetAttributeStruct *record) const
{
    if (!record)
        return false;
    record->reset();
    ConditionStruct condition;
    ParamListStruct list;
    WidgetEventStruct event;
    bool result = false;
    int pending = TagNone;
    int pendingStart = 0;
    int offset = 0;
    QString tagText;
    while (offset < text.size()) {
        const QRegularExpressionMatch m = tagPattern().match(text, offset);
        if (!m.hasMatch())
            break;
        if (pending != TagNone) {
            const QString segment = text.mid(pendingStart, m.capturedStart() - pendingStart);
            if (!segment.isEmpty()) {
                const Cut cut = cutSegment(segment, tagText);
                // "-T(a-d)" shows the rule: "-d" looks like a tag, but the segment "(a" is
                // unclosed, so the search moves past it while `pendingStart` stays, and the final
                // text is "a-d".
                if (cut == Cut::Unclosed) {
                    offset = m.capturedEnd();
                    continue;
                }
                // A tag with an empty text adds no entry, so positions in the lists count usable
                // tags only: after "-T()-T(a)" the list for a has index 0.
                if (cut == Cut::Usable)
                    handOnTagText(pending, tagText, *record, condition, list, event);
            }
        }
        offset = m.capturedEnd();
        const int tag = matchedTag(m);
        // This must come after the pending text has been handed on, because the tag overwrites the
        // id, target or list number that the pending entry still needs.
        applyTag(m, tag, *record, condition, list);
        pending = bearsText(tag) ? tag : TagNone;
        pendingStart = offset;
        result = true;
    }
    // The last text-bearing tag has no tag after it, so its text runs to the end; if a "(" is
    // still unclosed there, the entry is dropped.
    if (pending != TagNone) {
        const QString segment = text.mid(pendingStart);
        if (!segment.isEmpty() && cutSegment(segment, tagText) == Cut::Usable)
            handOnTagText(pending, tagText, *record, condition, list, event);
    }
    // -v without digits names the last condition.
    if (result && record->visibleCondition == -2)
        record->visibleCondition = record->conditions.size() - 1;
    return result;
}

bool FormDescriptions::parseEventSpec(const QString &text, WidgetEventStruct &event) const
{
    // For "click.1:run[2](3)" the name is click, the params come from "1", the script is run, the
    // mode is 2 and the args come from "3". The bracketed mode is required; without it nothing
    // matches.
    const QRegularExpressionMatch m = eventPattern().match(text);
    if (!m.hasMatch())
        return false;
    event.name = m.captured(1);
    if (m.capturedLength(3) > 0)
        expressions.parseExpressionList(m.captured(3), event.params);
    event.script = m.captured(5);
    event.mode = m.capturedRef(7).toInt();
    const QString args = m.captured(8);
    if (!args.isEmpty()) {
        const int open = args.indexOf(QLatin1Char('('));
        const int close = args.lastIndexOf(QLatin1Char(')'));
        if (open >= 0 && close >= open + 2)
            expressions.parseExpressionList(args.mid(open + 1, close - open - 1), event.args);
    }
    return true;
}

int FormDescriptions::selectConditionTarget(const QList<ConditionStruct> &conditions, int itemBase, int numberBase)
{
    for (const ConditionStruct &condition : conditions) {
        const bool holds =
            FormExpressions::formatBinding(condition.expression, itemBase, numberBase, ParamFormatRaw).toBool();
        // A true condition without a target does not end the search. Conditions after the chosen
        // one are not evaluated, so assignments in them do not run.
        if (holds && condition.target >= 0)
            return condition.target;
    }
    return -1;
}

bool FormDescriptions::selectParamList(const WidgetAttributeStruct &record, ParamListStruct &list, int *index)
{
    if (record.paramLists.isEmpty())
        return false;
    if (index)
        *index = 0;
    // With a single list the conditions are not evaluated here, so their assignments do not run
    // either.
    if (record.paramLists.size() > 1) {
        const int target = selectConditionTarget(record.conditions, record.itemBase, record.numberBase);
        // The target is a position in `paramLists`, not the number written after -T. One out of
        // range falls back to the first list, with `*index` left at 0.
        if (target >= 0 && target < record.paramLists.size()) {
            list.items = record.paramLists.at(target).items;
            list.number = record.paramLists.at(target).number;
            if (index)
                *index = target;
            return true;
        }
    }
    list.items = record.paramLists.first().items;
    list.number = record.paramLists.first().number;
    return true;
}
