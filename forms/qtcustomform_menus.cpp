// Popup menus, menu bars, tool bars and tool-button menus described by menu parameters: one
// entry per item of the parameter, each action carrying its entry record in its data.
#include "forms/qtcustomform.h"

#include "forms/texts.h"
#include "param/constants.h"
#include "param/systemparam.h"

#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

using namespace forms;

namespace {

// The attributes of a menu parameter that the builders read, copied under the lock so the
// build itself (which evaluates expressions, each under its own lock) holds none.
struct MenuParam {
    QString title;
    QString unit;
    QString description;
    QVector<QString> itemtitle;
    QVector<QString> itemunit;
    QVector<QString> itemdesc;
    QVector<double> itemmin;
    QVector<QVariant> item;
    QVector<qint32> itemversion;

    // The titles set the number of entries. The builders read the other lists with value(i), so a
    // shorter list gives an empty text or 0 for its missing entries.
    int count() const { return itemtitle.size(); }
};

bool readMenuParam(int number, MenuParam &out)
{
    if (number < 0 || number > kParamNumberMax)
        return false;
    std::lock_guard<std::mutex> lock(paramMutex);
    const SystemParamStruct &record = systemParam[number];
    // The values go in by position, so this list has to follow the member order of MenuParam. For
    // a number out of range `out` stays as the caller passed it.
    out = {record.title,    record.unit,    record.description, record.itemtitle, record.itemunit,
           record.itemdesc, record.itemmin, record.item,        record.itemversion};
    return true;
}

QIcon imageIcon(const QString &name) { return QIcon(QString::fromUtf8(kImagesFolder) + name); }

bool conditionIndexed(const WidgetAttributeStruct &record, int index)
{
    return index >= 0 && index < record.conditions.size();
}

// A number from a bound expression: its display text read as an integer.
int displayNumber(const QtCustomForm &form, const QVariant &expression, int itemBase, int numberBase)
{
    // Text that is not an integer reads as 0, which readMenuParam accepts as parameter 0.
    return form.formatBinding(expression, itemBase, numberBase, ParamFormatDisplay).toString().toInt();
}

} // namespace

bool QtCustomForm::buildPopupMenu(int number, QMenu *menu)
{
    QList<int> chain;
    return buildMenuLevel(number, menu, chain);
}

// `chain` holds the parameter numbers being built above this level: a sub-menu already on it
// adds nothing, so cyclic menu parameters end.
bool QtCustomForm::buildMenuLevel(int number, QMenu *menu, QList<int> &chain)
{
    MenuParam param;
    if (!readMenuParam(number, param))
        return false;
    // The chain is the path down to this level, not a list of menus already seen. If menu 10 opens
    // 20 and 30 and both open 40, then 40 is built twice; an entry of 40 that names 10 is skipped.
    chain.append(number);
    QList<QAction *> made;
    for (int i = 0; i < param.count(); ++i) {
        // The unit text is either an icon name alone or an icon name, the separator and a
        // condition. The condition is evaluated here with both bases 0, so an entry it leaves out
        // can come back only with the next rebuild.
        const QStringList unitParts = param.itemunit.value(i).split(QLatin1String(kOptionSeparator));
        QString iconName = param.itemunit.value(i);
        if (unitParts.size() >= 2) {
            iconName = unitParts.at(0);
            QList<QVariant> condition;
            parseExpressionList(unitParts.at(1), condition);
            if (!formatBinding(condition.value(0), 0, 0, ParamFormatRaw).toBool())
                continue;
        }
        // The sign picks the kind of entry: 12 opens parameter 12 as a sub-menu, -1 is a
        // separator, 0 is an action. The cast drops the fraction, so 0.5 is an action too.
        const int entry = int(param.itemmin.value(i));
        if (entry > 0) {
            if (chain.contains(entry))
                continue;
            // addMenu does not take ownership, so the form is made the parent.
            auto *subMenu = new QMenu(this);
            buildMenuLevel(entry, subMenu, chain);
            // The sub-menu's icon comes from its own parameter, which the recursive call does not
            // hand back, so it is read a second time.
            MenuParam subParam;
            if (readMenuParam(entry, subParam) && !subParam.unit.isEmpty())
                subMenu->setIcon(imageIcon(subParam.unit));
            menu->addMenu(subMenu);
        } else if (entry < 0) {
            menu->addSeparator();
        } else {
            WidgetEventStruct event;
            event.mode = param.itemversion.value(i);
            const QString script = param.itemdesc.value(i);
            parseExpressionList(script, event.args);
            // The first argument is the plain text before the first separator, put over whatever
            // the parser made of it; the later arguments stay parsed. With nothing parsed the key
            // is appended, so the event has at least one argument.
            const QString key = script.section(QLatin1String(kOptionSeparator), 0, 0);
            if (event.args.isEmpty())
                event.args.append(key);
            else
                event.args[0] = key;
            QAction *action = makeEntryAction(param.itemtitle.at(i), param.item.value(i), event);
            if (!iconName.isEmpty())
                action->setIcon(imageIcon(iconName));
            menu->addAction(action);
            made.append(action);
        }
    }
    // Pairs with the append above. The skips inside the loop stay within it, so the number is
    // taken off again before the level returns.
    chain.removeLast();
    menu->setTitle(param.title);
    menu->setStyleSheet(param.description.isEmpty() ? styleSheet() : param.description);
    // Only this level's own actions are connected; a sub-menu connected its own during the
    // recursive call. The connection ends with the action or the form, so the captured pointers do
    // not outlive it.
    for (QAction *action : qAsConst(made))
        connect(action, &QAction::triggered, this, [this, action] { popupActionTriggered(action); });
    return true;
}

// An action with the entry text, or the live text of the entry's tags, and the entry record
// whose single event is `event`.
QAction *QtCustomForm::makeEntryAction(const QString &text, const QVariant &tags, const WidgetEventStruct &event)
{
    auto *action = new QAction(text, this);
    WidgetAttributeStruct record;
    // Tags that do not parse, or that select no list, leave the plain entry text in place.
    if (parseWidgetAttributes(tags.toString(), &record)) {
        ParamListStruct list;
        if (selectParamList(record, list))
            action->setText(formatBindingList(list.items, record.itemBase, record.numberBase));
    }
    // Replaces any events the tags brought along. The record is then stored in the action by
    // value, where refreshMenuActions finds it by its type.
    record.events = {event};
    action->setData(QVariant::fromValue(record));
    return action;
}

// A tool-bar action reads its script key from the parameter when it is triggered.
bool QtCustomForm::buildToolBar(int number, QToolBar *toolBar)
{
    MenuParam param;
    if (!readMenuParam(number, param))
        return false;
    QList<QAction *> made;
    for (int i = 0; i < param.count(); ++i) {
        const int entry = int(param.itemmin.value(i));
        const QString icon = param.itemunit.value(i);
        if (entry < 0) {
            // Only 0 with an icon makes a button here: a positive entry, or 0 without an icon,
            // adds nothing. The unit text is the icon name as a whole, with no condition part.
            toolBar->addSeparator();
        } else if (entry == 0 && !icon.isEmpty()) {
            WidgetEventStruct event;
            event.mode = param.itemversion.value(i);
            // For parameter 12 and entry 3 the expression is "#12_itemdesc3". A popup entry, in
            // contrast, keeps the key text it had when it was built.
            parseExpressionList(QStringLiteral("#%1_itemdesc%2").arg(number).arg(i), event.args);
            QAction *action = makeEntryAction(param.itemtitle.at(i), param.item.value(i), event);
            action->setIcon(imageIcon(icon));
            toolBar->addAction(action);
            made.append(action);
        }
    }
    toolBar->setStyleSheet(param.description.isEmpty() ? styleSheet() : param.description);
    for (QAction *action : qAsConst(made))
        connect(action, &QAction::triggered, this, [this, action] { toolBarActionTriggered(action); });
    return true;
}

// The menus of an earlier build go later, not at once: a script run by one of their entries
// may be what rebuilds the bar.
void QtCustomForm::clearMenuBar(QMenuBar *menuBar)
{
    // Taken before clear(), which empties the bar and with it the way to reach the menus.
    const QList<QAction *> actions = menuBar->actions();
    menuBar->clear();
    for (QAction *action : actions) {
        if (QMenu *menu = action->menu(); menu && menu->parent() == this)
            menu->deleteLater();
    }
}

void QtCustomForm::clearToolBar(QToolBar *toolBar)
{
    const QList<QAction *> actions = toolBar->actions();
    toolBar->clear();
    for (QAction *action : actions) {
        // Separators belong to the tool bar and are passed over. The form's own actions are
        // deleted later because one of them may be running the script that led here.
        if (action->parent() == this)
            action->deleteLater();
    }
}

void QtCustomForm::setupMenuBar(QMenuBar *menuBar, const QList<QVariant> &expressions, int itemBase,
                                int numberBase, bool rebuild)
{
    if (rebuild) {
        clearMenuBar(menuBar);
        for (const QVariant &expression : expressions) {
            auto *menu = new QMenu(this);
            // The result is not checked: a number out of range still adds an empty menu, so the
            // later menus keep their place in the bar.
            buildPopupMenu(displayNumber(*this, expression, itemBase, numberBase), menu);
            menuBar->addMenu(menu);
        }
    }
    refreshMenuActions(menuBar);
}

void QtCustomForm::setupToolBar(QToolBar *toolBar, const QList<QVariant> &expressions, int itemBase,
                                int numberBase, bool rebuild)
{
    if (rebuild) {
        clearToolBar(toolBar);
        // All expressions fill the same bar one after another, and the last one built sets its
        // style sheet.
        for (const QVariant &expression : expressions)
            buildToolBar(displayNumber(*this, expression, itemBase, numberBase), toolBar);
    }
    refreshMenuActions(toolBar);
}

void QtCustomForm::setupToolButtonMenu(QToolButton *button, const QList<QVariant> &expressions, int itemBase,
                                       int numberBase, bool rebuild)
{
    if (expressions.isEmpty())
        return;
    const int number = displayNumber(*this, expressions.first(), itemBase, numberBase);
    MenuParam param;
    // Read on every call, not just on a rebuild, because the button text below follows the
    // parameter's title. A number out of range leaves `param` empty and so clears the text.
    readMenuParam(number, param);
    if (rebuild) {
        QMenu *former = button->menu();
        auto *menu = new QMenu(this);
        buildPopupMenu(number, menu);
        button->setMenu(menu);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setPopupMode(QToolButton::InstantPopup);
        if (!param.unit.isEmpty())
            button->setIcon(imageIcon(param.unit));
        // The button does not own its menu, so the former one is released here, after the new one
        // is in place, and later because it may still be open.
        if (former && former->parent() == this)
            former->deleteLater();
    }
    if (QMenu *menu = button->menu())
        refreshMenuActions(menu);
    button->setText(param.title);
}

// Texts and states from the entry records; an index outside the conditions leaves that state.
void QtCustomForm::refreshMenuActions(QWidget *widget)
{
    if (!widget)
        return;
    for (QAction *action : widget->actions()) {
        if (action->isSeparator())
            continue;
        if (QMenu *subMenu = action->menu()) {
            refreshMenuActions(subMenu);
            continue;
        }
        const QVariant data = action->data();
        // Actions without an entry record, such as those the form's builders did not make, keep
        // their text and state.
        if (data.userType() != widgetAttributeStructTypeId())
            continue;
        const WidgetAttributeStruct record = data.value<WidgetAttributeStruct>();
        const auto condition = [this, &record](int index) {
            return formatBinding(record.conditions.at(index).expression, record.itemBase, record.numberBase,
                                 ParamFormatRaw)
                .toBool();
        };
        ParamListStruct list;
        if (record.dynamic && selectParamList(record, list))
            action->setText(formatBindingList(list.items, record.itemBase, record.numberBase));
        if (conditionIndexed(record, record.visibleCondition))
            action->setVisible(condition(record.visibleCondition));
        if (conditionIndexed(record, record.disableCondition))
            action->setEnabled(!condition(record.disableCondition));
        // In a menu the read-only condition drives the check mark. setChecked emits toggled, not
        // triggered, so a refresh does not run the entry's script.
        if (conditionIndexed(record, record.readOnlyCondition)) {
            action->setCheckable(true);
            action->setChecked(condition(record.readOnlyCondition));
        }
    }
}

// Depth first; separators stay with the menu, a sub-menu takes its menu action with it.
void QtCustomForm::deleteMenu(QMenu *menu)
{
    if (!menu)
        return;
    // A copy, since deleting an action or a sub-menu takes it out of the menu's own list during
    // the loop.
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        if (action->isSeparator())
            continue;
        if (QMenu *subMenu = action->menu()) {
            // The call empties the sub-menu but does not delete it, hence the delete that follows.
            // The outermost menu is left to the caller in the same way.
            deleteMenu(subMenu);
            delete subMenu;
        } else {
            delete action;
        }
    }
}
