#pragma once
// The host functions a script reaches through `widgetFunc`: an ordered table of names, each
// with a body registered by the unit that builds it.
//
// Test order: the plain names (rows 1-79, "SysFunc" last, which selects a sub-function by
// `widgetFunc`), then "setWidgetAttribute" (on interpreter1's form, whichever interpreter
// calls), then, only while the running interpreter has a form, "PopMenu" and the widget
// classes, whose widget is looked up by object name and class among all of the form's
// descendants. Names match case-sensitively and exactly.
//
// The result starts as the int 0; a body replaces it or leaves it. A name without a body
// yet answers the int 0 and logs one warning per name; an unknown name answers the int 0
// silently. Bodies raise no interpreter errors.
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

class QTExecute;
class QWidget;

struct HostCall {
    QTExecute *interpreter = nullptr;  // the running interpreter
    QString func;
    QString widgetName;
    QString widgetFunc;
    QVariant widgetParam;
    // "setWidgetAttribute": interpreter1's form; "PopMenu" and the widget classes: the running
    // interpreter's form. Null otherwise.
    QWidget *form = nullptr;
    // Widget classes: the widget of that name and class, or null when there is none.
    QWidget *widget = nullptr;
};

// A body sets `result` when it produces a value; it starts as the int 0.
using HostBody = std::function<void(const HostCall &call, QVariant &result)>;

class HostFunctionTable {
public:
    // Every row of the language, without bodies except "SysFunc" "saveParam" (accepted, no
    // effect).
    HostFunctionTable();

    // Registers the body of a row ("setWidgetAttribute", "PopMenu" and the widget classes
    // included) or of a "SysFunc" sub-function. False for a name the table does not hold.
    bool setBody(const QString &func, HostBody body);
    bool setSysFuncBody(const QString &subName, HostBody body);

    // The dispatcher; runs on the GUI thread inside the running script.
    QVariant call(QTExecute &interpreter, const QString &func, const QString &widgetName,
                  const QString &widgetFunc, const QVariant &widgetParam);
    // The same with `form` in place of the interpreter's own form (the machine interpreter's
    // widget built-ins act on its sys dialog).
    QVariant callWithForm(QTExecute &interpreter, QWidget *form, const QString &func, const QString &widgetName,
                          const QString &widgetFunc, const QVariant &widgetParam);

    // Names in test order.
    static QStringList plainNames();       // rows 1-79, "SysFunc" last
    static QStringList sysFuncNames();
    static QStringList formNames();        // rows 81-93

private:
    enum class RowGroup { Plain, SysFunc, MainForm, Form };
    using WidgetLookup = QWidget *(*)(QWidget *form, const QString &name);
    struct Row {
        QString name;
        RowGroup group = RowGroup::Plain;
        WidgetLookup lookup = nullptr;  // widget classes only
        HostBody body;
    };

    const Row *findRow(const QString &func, bool withForm) const;
    Row *findRow(const QString &func);
    bool runBody(const QString &name, const HostBody &body, const HostCall &call, QVariant &result);

    QVector<Row> rows;
    QVector<Row> sysFuncRows;
    QSet<QString> warnedNames;  // names without a body that have logged their warning
};

// The process-wide table that `QTExecute::widgetFunc` dispatches through. GUI thread only;
// the units that build host functions register their bodies at start-up.
HostFunctionTable &hostFunctionTable();

// An expression-list argument: "<<"-separated form expressions, each evaluated in display
// form with item and number base 0 (the language's fixed operator table; a form's table has
// the same content). One text per part, or all of them joined.
QStringList hostExpressionTexts(const QString &listText);
QString hostExpressionText(const QString &listText);
