#pragma once
// Parsers of the description texts that bind a run-time form's widgets: the widget tags, the
// event text, and the braced parts of table and tree descriptions; and the choice of a
// widget's active parameter list. Widget-free: they fill records and touch no widget.
//
// Nothing here reports an error: text outside the grammar is skipped and the boolean results
// tell only whether anything was found.
#include "forms/bindingrecords.h"
#include "interp/language/formexpressions.h"

class FormDescriptions {
public:
    // `expressions` compiles the texts of the tags; it must outlive this object.
    explicit FormDescriptions(const FormExpressions &expressions);

    // Widget tags (-v -D -C -T -A -e -r -k and their Chinese words). False and nothing done
    // when `record` is null; otherwise the record is reset first.
    bool parseWidgetAttributes(const QString &text, WidgetAttributeStruct *record) const;
    // name[.params][:script][mode][(args)]; on no match the record is left untouched.
    bool parseEventSpec(const QString &text, WidgetEventStruct &event) const;

    // Table and tree descriptions: the first non-empty braced part declares the columns, every
    // further one is a table description appended to `record.tables`.
    bool expandPlaceholders(const QString &text, WidgetAttributeStruct &record) const;
    void parseHeaderAttributes(const QString &text, WidgetAttributeStruct &record) const;
    void parseCallArguments(const QString &text, HeaderStruct &header) const;
    bool parseTableSpec(const QString &text, TableAttributeStruct *spec) const;

    // The first condition that is true (formatted raw, so assignments inside run) and has a
    // target gives that target; -1 when none.
    static int selectConditionTarget(const QList<ConditionStruct> &conditions, int itemBase, int numberBase);
    // False when the record has no parameter list; otherwise the list chosen by the
    // conditions when there are several and one names a list, else the first.
    static bool selectParamList(const WidgetAttributeStruct &record, ParamListStruct &list, int *index = nullptr);

private:
    void handOnTagText(int tag, const QString &text, WidgetAttributeStruct &record, ConditionStruct &condition,
                       ParamListStruct &list, WidgetEventStruct &event) const;
    void applyTableTag(int tag, const QString &digits, const QString &text, TableAttributeStruct &spec,
                       int &columnTag) const;

    const FormExpressions &expressions;
};
