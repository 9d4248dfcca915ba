// Frames filled with ".ui" sub-forms and generated buttons, and status bars filled with
// labels, buttons, check boxes and progress bars, each element described by an item of a
// parameter.
#include "forms/qtcustomform.h"

#include "forms/constants.h"
#include "forms/texts.h"
#include "param/constants.h"
#include "param/systemparam.h"
#include "platform/applicationfolder.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QUiLoader>
#include <QtDebug>

using namespace forms;

namespace {

// The attributes that the sub-form and status-bar builders read, copied under the lock.
struct ElementParam {
    qint32 channel = 0;
    QString description;
    QVector<QString> itemtitle;
    QVector<QString> itemdesc;
    QVector<QString> itemunit;
    QVector<double> itemmin;
    QVector<double> itemmax;
    QVector<QVariant> item;
    QVector<qint32> itemversion;

    int count() const { return itemtitle.size(); }
};

bool readElementParam(int number, ElementParam &out)
{
    if (number < 0 || number > kParamNumberMax)
        return false;
    std::lock_guard<std::mutex> lock(paramMutex);
    const SystemParamStruct &record = systemParam[number];
    out = {record.channel, record.description, record.itemtitle, record.itemdesc,   record.itemunit,
           record.itemmin, record.itemmax,     record.item,      record.itemversion};
    return true;
}

// Layout teardown: nested layouts recursively, widgets detached and deleted, then the items
// and the layout itself.
void tearDownLayout(QLayout *layout)
{
    if (!layout)
        return;
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QLayout *nested = item->layout()) {
            tearDownLayout(nested);
            continue;  // the nested layout was its own item and is gone
        }
        if (QWidget *widget = item->widget()) {
            widget->setParent(nullptr);
            delete widget;
        }
        delete item;
    }
    delete layout;
}

// A ".ui" file below the application folder; null when it is missing or does not parse.
QWidget *loadSubFormFile(const QString &relativePath)
{
    QFile file(applicationFolder() + relativePath);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    QUiLoader loader;
    return loader.load(&file, nullptr);
}

Qt::Alignment gridAlignment(int code)
{
    switch (code) {
    case 0:
    case 3:
    case 6:
        return Qt::AlignLeft | Qt::AlignTop;
    case 1:
    case 4:
    case 7:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case 2:
    case 5:
    case 8:
        return Qt::AlignRight | Qt::AlignBottom;
    default:
        return {};
    }
}

void sizeGridWidget(QWidget *widget, int width, int height)
{
    using Policy = QSizePolicy::Policy;
    if (width < 0 && height < 0) {
        widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    } else if (width == 0 && height == 0) {
        widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    } else if (width <= 0) {
        widget->setSizePolicy(width < 0 ? Policy::Preferred : Policy::Expanding, QSizePolicy::Fixed);
        widget->setFixedHeight(qMax(0, height));
    } else if (height > 0) {
        widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        widget->setFixedSize(width, height);
    } else {
        widget->setSizePolicy(QSizePolicy::Fixed, height < 0 ? Policy::Preferred : Policy::Expanding);
        widget->setFixedWidth(width);
    }
}

} // namespace

void QtCustomForm::setupSubForms(QFrame *frame, const QList<QVariant> &expressions, int itemBase, int numberBase,
                                 bool build)
{
    if (!build || expressions.isEmpty())
        return;
    const QObjectList children = frame->children();
    for (QObject *child : children) {
        const char *className = child->metaObject()->className();
        if (qstrcmp(className, "QPushButton") == 0 || qstrcmp(className, "QWidget") == 0)
            delete child;
    }
    for (int i = 0; i < expressions.size(); ++i) {
        const int number =
            formatBinding(expressions.at(i), itemBase, numberBase, ParamFormatDisplay).toString().toInt();
        loadSubForms(number, i, frame, i > 0);
    }
}

// A sub-form whose file is missing or does not parse adds nothing and leaves the host's
// layout as it was; a button whose tags do not parse is dropped.
bool QtCustomForm::loadSubForms(int number, int, QWidget *host, bool notFirst)
{
    ElementParam param;
    if (!readElementParam(number, param))
        return true;
    for (int i = 0; i < param.count(); ++i) {
        const QString file = param.itemdesc.value(i);
        if (file.isEmpty() && param.itemtitle.at(i).isEmpty())
            continue;
        const QStringList position = param.itemunit.value(i).split(QLatin1Char(','));
        const int width = int(param.itemmin.value(i));
        const int height = int(param.itemmax.value(i));
        QWidget *widget = nullptr;
        if (!file.isEmpty()) {
            widget = loadSubFormFile(file);
            if (!widget)
                continue;
            widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            placeSubFormWidget(host, widget, param.channel, notFirst, position, width, height);
            bindChildren(widget);
        } else {
            WidgetAttributeStruct record;
            auto *button = new QPushButton;
            if (!parseWidgetAttributes(param.item.value(i).toString(), &record)) {
                delete button;
                continue;
            }
            button->setProperty(kRecordProperty, QVariant::fromValue(record));
            connectWidgetSignals(button, record);
            appendToRefreshList(button, record, false);
            button->setFocusPolicy(Qt::NoFocus);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            placeSubFormWidget(host, button, param.channel, notFirst, position, width, height);
        }
        notFirst = true;
    }
    if (!param.description.isEmpty())
        host->setStyleSheet(param.description);
    return true;
}

// The first element of a build replaces the host's layout with a new one chosen by `channel`
// (0 a row, 1 a column, else a grid); later ones join the layout in place.
void QtCustomForm::placeSubFormWidget(QWidget *host, QWidget *widget, int channel, bool notFirst,
                                      const QStringList &position, int width, int height)
{
    QLayout *layout = host->layout();
    if (layout && notFirst) {
        if (auto *grid = qobject_cast<QGridLayout *>(layout))
            placeInGrid(grid, widget, position, width, height);
        else
            layout->addWidget(widget);
        return;
    }
    tearDownLayout(layout);
    if (channel == 0 || channel == 1) {
        QBoxLayout *box = channel == 0 ? static_cast<QBoxLayout *>(new QHBoxLayout)
                                       : static_cast<QBoxLayout *>(new QVBoxLayout);
        box->addWidget(widget, 0);
        box->setContentsMargins(0, 0, 0, 0);
        host->setLayout(box);
        return;
    }
    auto *grid = new QGridLayout;
    placeInGrid(grid, widget, position, width, height);
    host->setLayout(grid);
}

// Sizes the widget, then places it by 2, 4 or 5 position parts (row, column, spans, alignment
// code); any other count, or a part that is not a number within the grid's limit, leaves it
// out of the grid.
void QtCustomForm::placeInGrid(QGridLayout *grid, QWidget *widget, const QStringList &position, int width,
                               int height)
{
    sizeGridWidget(widget, width, height);
    const int count = position.size();
    if (count == 2 || count == 4 || count == 5) {
        int parts[5] = {0, 0, 1, 1, -1};
        bool usable = true;
        for (int k = 0; k < count && usable; ++k) {
            bool ok = false;
            parts[k] = position.at(k).trimmed().toInt(&ok, 10);
            usable = ok && parts[k] >= 0 && parts[k] <= kGridCellLimit;
        }
        if (!usable)
            qWarning().noquote() << "sub-form grid position refused:" << position.join(QLatin1Char(','));
        else if (count == 2)
            grid->addWidget(widget, parts[0], parts[1]);
        else
            grid->addWidget(widget, parts[0], parts[1], parts[2], parts[3], gridAlignment(parts[4]));
    }
    grid->setContentsMargins(0, 0, 0, 0);
}

void QtCustomForm::setupStatusBar(QStatusBar *statusBar, const QList<QVariant> &expressions, int itemBase,
                                  int numberBase, bool build)
{
    if (!build)
        return;
    for (const QVariant &expression : expressions)
        buildStatusBar(formatBinding(expression, itemBase, numberBase, ParamFormatDisplay).toString().toInt(),
                       statusBar);
}

// Kinds 1 label, 2 button, 3 check box, 4 progress bar; other kinds add nothing. Every build
// appends: the bar is not cleared.
bool QtCustomForm::buildStatusBar(int number, QStatusBar *statusBar)
{
    ElementParam param;
    if (!readElementParam(number, param))
        return true;
    for (int i = 0; i < param.count(); ++i) {
        QWidget *element = nullptr;
        int stretch = 0;
        switch (param.itemversion.value(i)) {
        case 1: {
            auto *label = new QLabel(param.itemtitle.at(i), this);
            label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
            element = label;
            stretch = int(param.itemmax.value(i));
            break;
        }
        case 2:
            element = new QPushButton(param.itemtitle.at(i), this);
            break;
        case 3:
            element = new QCheckBox(param.itemtitle.at(i), this);
            break;
        case 4: {
            auto *bar = new QProgressBar(this);
            bar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            element = bar;
            stretch = int(param.itemmax.value(i));
            break;
        }
        default:
            continue;
        }
        element->setAccessibleDescription(param.itemdesc.value(i));
        bindWidgetTree(element, false);
        if (int(param.itemmin.value(i)) != 0)
            statusBar->addWidget(element, stretch);
        else
            statusBar->addPermanentWidget(element, stretch);
    }
    return true;
}
