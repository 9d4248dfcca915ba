/*
 * Checks how a frame is filled from sub-form parameters and how a status bar is built from its
 * items. An item names a .ui file or carries the tags of a button; binding the frame creates them
 * in order and puts them into a layout chosen by the parameter's channel, here 1 for a column and
 * 2 for a grid. Parameters have to be defined before the frame is made, since binding does the
 * building. Building again replaces the generated contents of a frame but appends to a status bar.
 */
#include "itemsfixture.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

using namespace formtest;

// A sub-form file with one bound label named `labelName`.
QByteArray subFormXml(const QString &labelName)
{
    return screenXml({{"QLabel", labelName, "-T(\"sub\")", ""}}, 100, 50);
}

// An item of a sub-form parameter: a ".ui" file or, with an empty file, a button's tags.
ItemSpec subFormItem(const QString &file, const QString &position = QString(), int width = 0, int height = 0)
{
    // File items store the path where a menu entry has its script, and the position where that has
    // its unit; width and height are the two numbers after it.
    return ItemSpec(QVariant(), 0, file.isEmpty() ? QString() : QStringLiteral("form"), file, position, width, height);
}

ItemSpec buttonItem(const QString &tags, const QString &position = QString(), int width = 0, int height = 0)
{
    return ItemSpec(tags, 0, QStringLiteral("button"), QString(), position, width, height);
}

class SubFormTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        folder.writeFile(QStringLiteral("/env/a.ui"), subFormXml(QStringLiteral("aLabel")));
        folder.writeFile(QStringLiteral("/env/b.ui"), subFormXml(QStringLiteral("bLabel")));
        // Cut off inside a tag, so the file exists but cannot be parsed.
        folder.writeFile(QStringLiteral("/env/broken.ui"), "<ui><widget class=");
    }
    // The form's frame "f" bound with `tags`.
    QFrame *makeFrame(const QString &tags, const QString &extraXml = QString())
    {
        form = makeForm(1, {{"QFrame", "f", tags, extraXml}});
        return child<QFrame>(form, "f");
    }

    QtCustomForm *form = nullptr;
};

// The first parameter's channel 1 makes a column; every later item of both joins it.
TEST_F(SubFormTest, TwoParametersShareTheFirstOnesLayout)
{
    defineItems(30, {subFormItem(QStringLiteral("/env/a.ui")), buttonItem(QStringLiteral("-T(\"go\")"))});
    setField(30, &SystemParamStruct::channel, 1);
    setField(30, &SystemParamStruct::description, QStringLiteral("QFrame { margin: 1px; }"));
    defineItems(31, {subFormItem(QStringLiteral("/env/b.ui")), buttonItem(QStringLiteral("no tags here"))});
    // By the time #31 is reached the column stands, so its own channel 0 has no effect.
    setField(31, &SystemParamStruct::channel, 0);
    QFrame *frame = makeFrame(QStringLiteral("-T(30<<31)"));
    auto *column = qobject_cast<QVBoxLayout *>(frame->layout());
    ASSERT_NE(column, nullptr);
    // Three of the four items: a.ui, the button and b.ui. The item whose text holds no tags adds
    // nothing.
    EXPECT_EQ(column->count(), 3);
    EXPECT_NE(column->itemAt(0)->widget()->findChild<QLabel *>(QStringLiteral("aLabel")), nullptr);
    auto *button = qobject_cast<QPushButton *>(column->itemAt(1)->widget());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("go"));
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(frame->styleSheet(), QStringLiteral("QFrame { margin: 1px; }"));
    // Labels below a sub-form's root are bound; the root is not.
    auto *bLabel = frame->findChild<QLabel *>(QStringLiteral("bLabel"));
    ASSERT_NE(bLabel, nullptr);
    EXPECT_EQ(bLabel->text(), QStringLiteral("sub"));
    // A second build replaces the generated widgets rather than adding to them.
    form->bindWidgetTree(frame, true);
    // The replaced widgets are deleted later through the event loop; without this step they could
    // still be found.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame->layout()->count(), 3);
    EXPECT_EQ(frame->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

TEST_F(SubFormTest, MissingOrBrokenSubFormAddsNothing)
{
    defineItems(32, {subFormItem(QStringLiteral("/env/missing.ui")), subFormItem(QStringLiteral("/env/broken.ui"))});
    setField(32, &SystemParamStruct::channel, 0);
    const QString designed = QStringLiteral(
        "<layout class=\"QHBoxLayout\" name=\"designed\"><item><widget class=\"QLabel\" name=\"keep\"/></item></layout>");
    QFrame *frame = makeFrame(QStringLiteral("-T(32)"), designed);
    ASSERT_NE(frame->layout(), nullptr);
    // With both files failing, the layout from the screen must stay in place with its one label,
    // and not be replaced or emptied.
    EXPECT_EQ(frame->layout()->objectName(), QStringLiteral("designed"));
    EXPECT_EQ(frame->layout()->count(), 1);
    EXPECT_NE(frame->findChild<QLabel *>(QStringLiteral("keep")), nullptr);
}

// Each row: one grid item's position and size, and where and how it is placed.
TEST_F(SubFormTest, GridPlacementAndSizing)
{
    struct Row {
        const char *name;
        const char *position;
        int width;
        int height;
        bool placed;
        int cell[4];  // row, column, row span, column span
        Qt::Alignment alignment;
        QSizePolicy::Policy horizontal;
        QSizePolicy::Policy vertical;
    };
    // A position lists row, column, row span, column span and an alignment code; two numbers leave
    // both spans at 1 and set no alignment. Width and height each choose the policy on their own
    // axis: 0 gives Expanding, a negative number Preferred, a positive one Fixed. So -1 and 40
    // give Preferred across and Fixed down.
    const Row rows[] = {
        {"five parts: spans and centred", "1,2,1,3,4", 0, 0, true, {1, 2, 1, 3},
         Qt::AlignHCenter | Qt::AlignVCenter, QSizePolicy::Expanding, QSizePolicy::Expanding},
        {"two parts, width -1 and height 40", "0,1", -1, 40, true, {0, 1, 1, 1}, {}, QSizePolicy::Preferred,
         QSizePolicy::Fixed},
        {"alignment code 8", "0,0,2,2,8", 30, 20, true, {0, 0, 2, 2}, Qt::AlignRight | Qt::AlignBottom,
         QSizePolicy::Fixed, QSizePolicy::Fixed},
        {"width 30 height -1", "0,0", 30, -1, true, {0, 0, 1, 1}, {}, QSizePolicy::Fixed, QSizePolicy::Preferred},
        {"both negative", "0,0", -1, -1, true, {0, 0, 1, 1}, {}, QSizePolicy::Preferred, QSizePolicy::Preferred},
        {"three parts stay out of the grid", "1,2,3", 0, 0, false, {}, {}, QSizePolicy::Expanding,
         QSizePolicy::Expanding},
        {"a part that is no number stays out", "1,x", 0, 0, false, {}, {}, QSizePolicy::Expanding,
         QSizePolicy::Expanding},
        {"a row beyond the limit stays out", "2000000000,0", 0, 0, false, {}, {}, QSizePolicy::Expanding,
         QSizePolicy::Expanding},
    };
    form = makeForm(1, {});
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QGridLayout grid;
        // Margins other than zero, so that the check below can see them cleared.
        grid.setContentsMargins(5, 5, 5, 5);
        QWidget widget;
        form->placeInGrid(&grid, &widget, QString::fromLatin1(row.position).split(QLatin1Char(',')), row.width,
                          row.height);
        EXPECT_EQ(grid.contentsMargins(), QMargins());
        // Sizes apply even when the position is refused, so these checks come before the loop
        // skips the rows that are not placed.
        EXPECT_EQ(widget.sizePolicy().horizontalPolicy(), row.horizontal);
        EXPECT_EQ(widget.sizePolicy().verticalPolicy(), row.vertical);
        const int index = grid.indexOf(&widget);
        ASSERT_EQ(index >= 0, row.placed);
        if (!row.placed)
            continue;
        int cell[4] = {};
        grid.getItemPosition(index, &cell[0], &cell[1], &cell[2], &cell[3]);
        EXPECT_EQ(QList<int>(cell, cell + 4), QList<int>(row.cell, row.cell + 4));
        EXPECT_EQ(grid.itemAt(index)->alignment(), row.alignment);
        // The widget is destroyed before the grid at the end of each pass, so the grid has to let
        // go of it first.
        grid.removeWidget(&widget);
    }
    QWidget sized;
    QGridLayout grid;
    form->placeInGrid(&grid, &sized, {QStringLiteral("0"), QStringLiteral("0")}, -1, 40);
    EXPECT_EQ(sized.minimumHeight(), 40);
    EXPECT_EQ(sized.maximumHeight(), 40);
    grid.removeWidget(&sized);
}

TEST_F(SubFormTest, GridChannelBuildsAGrid)
{
    defineItems(33, {subFormItem(QStringLiteral("/env/a.ui"), QStringLiteral("0,0")),
                     buttonItem(QStringLiteral("-T(\"b\")"), QStringLiteral("1,2,1,3,4"), 0, 0)});
    setField(33, &SystemParamStruct::channel, 2);
    QFrame *frame = makeFrame(QStringLiteral("-T(33)"));
    auto *grid = qobject_cast<QGridLayout *>(frame->layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->count(), 2);
    // The button starts at row 1, column 2 of the grid; its span of three columns reaches column
    // 4.
    EXPECT_NE(grid->itemAtPosition(1, 2), nullptr);
}

// Numbers outside the table, and parameters without items, build nothing.
TEST_F(SubFormTest, NumbersOutsideTheTableBuildNothing)
{
    // 12000 and -5 are the numbers outside the table; #34 lies inside but was given no items.
    QFrame *frame = makeFrame(QStringLiteral("-T(12000<<-5<<34)"));
    EXPECT_EQ(frame->layout(), nullptr);
    EXPECT_TRUE(frame->findChildren<QWidget *>().isEmpty());
    QStatusBar bar;
    // For a status bar, a number outside the table still returns true, while nothing is added.
    EXPECT_TRUE(form->buildStatusBar(10000, &bar));
    EXPECT_TRUE(form->buildStatusBar(-1, &bar));
    EXPECT_TRUE(bar.findChildren<QLabel *>().isEmpty());
}

class StatusBarTest : public FormTest {};

TEST_F(StatusBarTest, ElementsByKindNormalAndPermanent)
{
    setValue(41, 7);
    // The last number selects the kind: 1 a label, 2 a push button, 3 a check box, 4 a progress
    // bar, while 5 adds to none of the counts below. The number after the unit is 0 for the
    // permanent element and 1 for the others.
    defineItems(40, {ItemSpec(QVariant(), 0, QStringLiteral("left"), QStringLiteral("-T(\"L\")"), {}, 1, 2, 1),
                     ItemSpec(QVariant(), 0, QStringLiteral("none"), {}, {}, 1, 0, 5),
                     ItemSpec(QVariant(), 0, QStringLiteral("push"), {}, {}, 1, 0, 2),
                     ItemSpec(QVariant(), 0, QStringLiteral("check"), {}, {}, 1, 0, 3),
                     ItemSpec(QVariant(), 0, {}, QStringLiteral("-T(#41)"), {}, 1, 1, 4),
                     ItemSpec(QVariant(), 0, QStringLiteral("right"), {}, {}, 0, 0, 1)});
    QtCustomForm *form = makeForm(1, {{"QStatusBar", "bar", "-T(40)", ""}});
    auto *bar = child<QStatusBar>(form, "bar");
    const QList<QLabel *> labels = bar->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(labels.size(), 2);
    // A script with tags wins over the title, so left shows L; the last item has no script and
    // shows its title.
    EXPECT_EQ(labels.at(0)->text(), QStringLiteral("L"));
    EXPECT_EQ(labels.at(0)->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_EQ(bar->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    EXPECT_EQ(bar->findChildren<QCheckBox *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    auto *progress = bar->findChild<QProgressBar *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->value(), 7);
    // The permanent label stands at the right end, after every normal element.
    QCoreApplication::processEvents();
    QLabel *right = labels.at(1);
    EXPECT_EQ(right->text(), QStringLiteral("right"));
    // Positions are known only after the events above have laid out the bar.
    EXPECT_GT(right->geometry().left(), progress->geometry().right());
    EXPECT_GT(right->geometry().right(), bar->width() - 40);
    // A later build appends.
    form->bindWidgetTree(bar, true);
    // Two labels from each of the two builds.
    EXPECT_EQ(bar->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).size(), 4);
}

} // namespace
