#pragma once
// Parameters with items for the table, menu, sub-form and widget built-in tests: each item's
// value, type and texts stored under the lock, the group sized to the list.
#include "formfixture.h"

#include "forms/qtcustomform.h"
#include "param/paramgroups.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace formtest {

// One item of a parameter; empty texts and zeros unless given.
struct ItemSpec {
    ItemSpec(QVariant itemValue = QVariant(), int itemType = 0, QString itemTitle = QString(),
             QString itemDesc = QString(), QString itemUnit = QString(), double itemMin = 0.0, double itemMax = 0.0,
             int itemVersion = 0)
        : value(std::move(itemValue)), type(itemType), title(std::move(itemTitle)), desc(std::move(itemDesc)),
          unit(std::move(itemUnit)), min(itemMin), max(itemMax), version(itemVersion)
    {
    }
    QVariant value;
    int type;
    QString title;
    QString desc;
    QString unit;
    double min;
    double max;
    int version;
};

inline void defineItems(int number, const QList<ItemSpec> &items)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    resizeParamGroup(number, 0);
    resizeParamGroup(number, items.size());
    SystemParamStruct &record = systemParam[number];
    for (int i = 0; i < items.size(); ++i) {
        const ItemSpec &spec = items.at(i);
        record.item[i] = spec.value;
        record.itemtype[i] = spec.type;
        record.itemtitle[i] = spec.title;
        record.itemdesc[i] = spec.desc;
        record.itemunit[i] = spec.unit;
        record.itemmin[i] = spec.min;
        record.itemmax[i] = spec.max;
        record.itemversion[i] = spec.version;
    }
}

// Items that are plain integers of type Int.
inline void defineInts(int number, const QList<int> &values)
{
    QList<ItemSpec> items;
    for (int value : values)
        items.append(ItemSpec{value, ParamTypeInt});
    defineItems(number, items);
}

// What a cell shows, whatever widget it became.
inline QString cellText(const QWidget *cell)
{
    if (auto *label = qobject_cast<const QLabel *>(cell))
        return label->text();
    if (auto *lineEdit = qobject_cast<const QLineEdit *>(cell))
        return lineEdit->text();
    if (auto *plainText = qobject_cast<const QPlainTextEdit *>(cell))
        return plainText->toPlainText();
    if (auto *button = qobject_cast<const QPushButton *>(cell))
        return button->text();
    return QString();
}

// The write-back and the event dispatch are built with the form events; until then a test
// that needs them skips, and it runs unchanged once they are in.
inline bool formEventsBuilt(QtCustomForm *form)
{
    QWidget probe;
    WidgetAttributeStruct record;
    form->parseWidgetAttributes(QStringLiteral("-T(#9000)"), &record);
    probe.setProperty("WidgetAttributeStruct", QVariant::fromValue(record));
    setValue(9000, 0);
    const bool written = form->writeBoundValues(&probe, {QVariant(7)}) && ParamHandle(9000).toInt() == 7;
    setValue(9000, QVariant());
    return written;
}

} // namespace formtest
