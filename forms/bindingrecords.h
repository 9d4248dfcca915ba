#pragma once
// The records a widget's description text is parsed into: its parameter lists, conditions and
// events, and for tables and trees the column headers and table descriptions. Plain values,
// copied freely; compiled expressions are the QVariants of the form expression language.
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

// One -T tag: one compiled expression per "<<"-separated part.
struct ParamListStruct {
    QList<QVariant> items;
    qint32 number = 0;
};

// One -C tag. `target`: the parameter list that is active while the condition is true.
struct ConditionStruct {
    QVariant expression;
    qint32 id = -1;
    qint32 target = -1;
};

// One -A tag. `mode`: 0 interpreter1, 1 interpreter2, 2 the machine interpreter, 3 interpreter3.
struct WidgetEventStruct {
    QString name;
    QList<QVariant> params;
    QString script;
    qint32 mode = 0;
    QList<QVariant> args;
};

// One column header of a table or tree. `resizeMode` in the header view's own numbering
// (0 interactive, 1 stretch, 2 fixed, 3 to contents).
struct HeaderStruct {
    QString title;    // expression list text
    qint32 width = 0;  // pixels
    qint32 resizeMode = 0;
    QString visible;  // expression list text; the column shows when its text reads non-zero
};

struct WidgetAttributeStruct;

// One table description of a table or tree.
struct TableAttributeStruct {
    QVariant nodeNum = 0;
    qint32 nodeSerial = 0;
    qint32 nodeInterval = 1;
    QList<ParamListStruct> nodeTitle;
    QVariant rows = 0;
    qint32 serial = 0;
    qint32 interval = 1;
    QVariant filter;
    QVariant nodeFilter;
    QList<WidgetAttributeStruct> columns;
    qint32 rowCountShown = 0;
    qint32 rowOffset = 0;

    // Back to the start values, except `columns`, `rowCountShown` and `rowOffset`.
    void resetTableDescription();
};

// A widget's binding record, kept on the widget as the dynamic property of this name.
struct WidgetAttributeStruct {
    QList<ParamListStruct> paramLists;
    QList<ConditionStruct> conditions;
    QList<WidgetEventStruct> events;
    bool dynamic = false;
    qint32 visibleCondition = -1;   // index into `conditions`; -1 none
    qint32 disableCondition = -1;
    qint32 readOnlyCondition = -1;
    bool smartInput = false;
    qint32 itemBase = 0;
    qint32 numberBase = 0;
    QString text;
    QList<HeaderStruct> headers;
    qint32 columnCount = 0;
    QList<TableAttributeStruct> tables;

    // Clears what the tags fill; keeps `events`, `headers`, `columnCount` and `tables`.
    void reset();
};

Q_DECLARE_METATYPE(WidgetAttributeStruct)

// Registered under its own name on first use.
int widgetAttributeStructTypeId();
