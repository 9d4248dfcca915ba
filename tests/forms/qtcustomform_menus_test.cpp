/*
 * Checks how a form turns item parameters into pop-up menus, menu bars, tool bars and tool
 * buttons, and how it refreshes and removes them. A test writes entries into the parameter table,
 * has the form build from them, and mostly compares the outcome through shape, which flattens a
 * menu or bar into strings. The table has to be filled before the build, because the entries are
 * read there; a later change of a value reaches an existing menu through a refresh.
 */
#include "itemsfixture.h"

#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace {

using namespace formtest;

// A menu item: entry text, `itemmin`, `itemunit`, `item` tags, `itemdesc` script, mode.
ItemSpec entry(const QString &title, double min = 0.0, const QString &unit = QString(),
               const QString &tags = QString(), const QString &script = QString(), int mode = 0)
{
    // The order changes here: ItemSpec takes the tags first and the mode last. So entry("save", 0,
    // "save.png", {}, {}, 2) has no tags, the unit save.png and mode 2.
    return ItemSpec(tags, 0, title, script, unit, min, 0.0, mode);
}

void defineMenu(int number, const QString &title, const QList<ItemSpec> &entries, const QString &unit = QString())
{
    defineItems(number, entries);
    setField(number, &SystemParamStruct::title, title);
    setField(number, &SystemParamStruct::unit, unit);
}

// The entries of a menu as "text" for actions, "-" for separators and "[title]" for sub-menus.
QStringList shape(const QWidget *menu)
{
    QStringList entries;
    for (QAction *action : menu->actions()) {
        // A sub-menu is listed by the title of the menu behind it, not by the text of its entry:
        // an entry "sub" for #3 reads "[Three]", and an untitled menu "[]". Visibility is not
        // looked at, so hidden actions are listed too.
        if (action->isSeparator())
            entries << QStringLiteral("-");
        else if (action->menu())
            entries << QStringLiteral("[%1]").arg(action->menu()->title());
        else
            entries << action->text();
    }
    return entries;
}

class MenuTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        QImage icon(4, 4, QImage::Format_RGB32);
        icon.fill(Qt::red);
        QDir().mkpath(folder.filePath(QStringLiteral("images")));
        icon.save(folder.filePath(QStringLiteral("images/save.png")));
        form = makeForm(1, {});
    }
    QMenu *popup(int number)
    {
        auto *menu = new QMenu(form);
        // One refresh follows the build, so that conditions and live texts are applied before a
        // test looks. The menu is a child of the form, which deletes it unless the test does so
        // earlier.
        form->buildPopupMenu(number, menu);
        form->refreshMenuActions(menu);
        return menu;
    }
    static WidgetEventStruct eventOf(const QAction *action)
    {
        // value(0) gives a default event when the action carries none, so a missing record fails
        // an expectation and does not read out of range.
        return action->data().value<WidgetAttributeStruct>().events.value(0);
    }

    QtCustomForm *form = nullptr;
};

// Each row: the menu parameter #20 (and #3) and the entries the popup shows.
TEST_F(MenuTest, PopupEntriesFromTheParameter)
{
    struct Row {
        const char *name;
        std::function<void()> define;
        QStringList shown;
    };
    const Row rows[] = {
        {"a condition after the icon shows the entry only while it holds",
         [] {
             // Only the entry without "<<" stays: #5 is 0 for the first, and an empty condition
             // counts as not met for the second. As shape lists hidden actions too, a and b must
             // be absent from the menu, not just invisible.
             setValue(5, 0);
             defineMenu(20, QStringLiteral("M"),
                        {entry(QStringLiteral("a"), 0, QStringLiteral("save.png<<#5")),
                         entry(QStringLiteral("b"), 0, QStringLiteral("save.png<<")),
                         entry(QStringLiteral("c"), 0, QStringLiteral("save.png"))});
         },
         {"c"}},
        {"the same entry while #5 is true",
         [] {
             setValue(5, 1);
             defineMenu(20, QStringLiteral("M"), {entry(QStringLiteral("a"), 0, QStringLiteral("save.png<<#5"))});
         },
         {"a"}},
        {"itemmin 3.9 is a sub-menu of #3, -0.5 an action, -1 a separator",
         [] {
             // The fraction is cut off, not rounded: 3.9 points at #3, and -0.5 becomes 0, which
             // is a plain action.
             defineMenu(3, QStringLiteral("Three"), {entry(QStringLiteral("x"))});
             defineMenu(20, QStringLiteral("M"),
                        {entry(QStringLiteral("sub"), 3.9), entry(QStringLiteral("act"), -0.5),
                         entry(QStringLiteral("sep"), -1)});
         },
         {"[Three]", "act", "-"}},
        {"a cycle #20 -> #21 -> #20 ends",
         [] {
             // Building #20 leads into #21, whose entry "back" points at #20 again. That entry is
             // dropped, since #20 is already being built, and this ends the recursion.
             defineMenu(21, QStringLiteral("B"), {entry(QStringLiteral("back"), 20), entry(QStringLiteral("b1"))});
             defineMenu(20, QStringLiteral("A"), {entry(QStringLiteral("to B"), 21), entry(QStringLiteral("a1"))});
         },
         {"[B]", "a1"}},
        {"a parameter without items gives a titled empty menu",
         [] { setField(20, &SystemParamStruct::title, QStringLiteral("Empty")); }, {}},
        {"tags give a live text", [] {
             setField(9, &SystemParamStruct::title, QStringLiteral("nine"));
             defineMenu(20, QStringLiteral("M"), {entry(QStringLiteral("raw"), 0, {}, QStringLiteral("-T(#9.title)"))});
         },
         {"nine"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        vornvtest::resetParamTable();
        row.define();
        QMenu *menu = popup(20);
        EXPECT_EQ(shape(menu), row.shown);
        form->deleteMenu(menu);
        delete menu;
    }
}

TEST_F(MenuTest, CycleLeavesOneLevelOfEachParameter)
{
    defineMenu(21, QStringLiteral("B"), {entry(QStringLiteral("back"), 20), entry(QStringLiteral("b1"))});
    defineMenu(20, QStringLiteral("A"), {entry(QStringLiteral("to B"), 21)});
    QMenu *menu = popup(20);
    ASSERT_EQ(menu->actions().size(), 1);
    QMenu *inner = menu->actions().first()->menu();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(shape(inner), QStringList{"b1"});
    EXPECT_EQ(menu->title(), QStringLiteral("A"));
}

TEST_F(MenuTest, EntryRecordsAndIcons)
{
    defineMenu(20, QStringLiteral("M"),
               {entry(QStringLiteral("job"), 0, QStringLiteral("save.png"), {}, QStringLiteral("/env/job<<#7=1"), 3),
                entry(QStringLiteral("plain"))});
    QMenu *menu = popup(20);
    const QList<QAction *> actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    const WidgetEventStruct event = eventOf(actions.at(0));
    EXPECT_EQ(event.mode, 3);
    ASSERT_EQ(event.args.size(), 2);
    EXPECT_EQ(event.args.at(0), QVariant(QStringLiteral("/env/job")));
    EXPECT_TRUE(event.name.isEmpty());
    EXPECT_FALSE(actions.at(0)->icon().isNull());
    EXPECT_TRUE(actions.at(1)->icon().isNull());
    EXPECT_EQ(eventOf(actions.at(1)).args.value(0), QVariant(QString()));
}

TEST_F(MenuTest, RefreshFollowsDynamicTextsAndConditions)
{
    setField(9, &SystemParamStruct::title, QStringLiteral("old"));
    setValue(4, 1);
    setValue(6, 0);
    // The first two entries differ only in -D: with it the text follows #9, without it the text
    // from the build stays. For the third, -r0 ties the check mark to #4>0. The last has two
    // conditions, and #6 governs whether it is visible.
    defineMenu(20, QStringLiteral("M"),
               {entry(QStringLiteral("d"), 0, {}, QStringLiteral("-T(#9.title)-D")),
                entry(QStringLiteral("s"), 0, {}, QStringLiteral("-T(#9.title)")),
                entry(QStringLiteral("c"), 0, {}, QStringLiteral("-C(#4>0)-r0")),
                entry(QStringLiteral("v"), 0, {}, QStringLiteral("-C(#6)-v0-C(#4>0)-e1"))});
    QMenu *menu = popup(20);
    const QList<QAction *> actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_TRUE(actions.at(2)->isCheckable());
    EXPECT_TRUE(actions.at(2)->isChecked());
    EXPECT_FALSE(actions.at(3)->isVisible());
    setField(9, &SystemParamStruct::title, QStringLiteral("new"));
    setValue(4, 0);
    setValue(6, 1);
    // The refresh works on the existing actions, so the pointers taken above stay good.
    form->refreshMenuActions(menu);
    EXPECT_EQ(actions.at(0)->text(), QStringLiteral("new"));
    EXPECT_EQ(actions.at(1)->text(), QStringLiteral("old"));
    EXPECT_FALSE(actions.at(2)->isChecked());
    EXPECT_TRUE(actions.at(3)->isVisible());
}

TEST_F(MenuTest, DeleteMenuLeavesNoEntryOnTheForm)
{
    defineMenu(3, QStringLiteral("Three"), {entry(QStringLiteral("x"))});
    defineMenu(20, QStringLiteral("M"), {entry(QStringLiteral("sub"), 3), entry(QStringLiteral("a")),
                                         entry(QStringLiteral("-"), -1)});
    // The form may have actions of its own, so the test compares with this count and not with
    // zero.
    const int actionsBefore = form->findChildren<QAction *>().size();
    QMenu *menu = popup(20);
    EXPECT_GT(form->findChildren<QAction *>().size(), actionsBefore);
    form->deleteMenu(menu);
    // The separator is still there after deleteMenu and goes with the menu itself.
    EXPECT_EQ(shape(menu), QStringList{"-"});
    delete menu;
    EXPECT_EQ(form->findChildren<QAction *>().size(), actionsBefore);
    EXPECT_TRUE(form->findChildren<QMenu *>().isEmpty());
}

// Each row: the tool-bar parameter and the actions the bar shows.
TEST_F(MenuTest, ToolBarActions)
{
    // Two entries must be left out of the bar: the first has no icon, the second has one, but its
    // itemmin of 2 makes it a sub-menu.
    defineMenu(20, QStringLiteral("T"),
               {entry(QStringLiteral("no icon")), entry(QStringLiteral("sub"), 2, QStringLiteral("save.png")),
                entry(QStringLiteral("sep"), -1), entry(QStringLiteral("save"), 0, QStringLiteral("save.png"), {}, {}, 2)});
    QToolBar bar;
    form->buildToolBar(20, &bar);
    EXPECT_EQ(shape(&bar), (QStringList{"-", "save"}));
    const WidgetEventStruct event = eventOf(bar.actions().at(1));
    EXPECT_EQ(event.mode, 2);
    ASSERT_EQ(event.args.size(), 1);
    // Without a script, mode 2 records a key to the item's description in the table in place of a
    // text. The index counts the items of #20, not the actions: save is at 1 in the bar but is
    // item 3.
    const ParamItemStruct key = event.args.at(0).value<ParamItemStruct>();
    EXPECT_EQ(key.number, 20);
    EXPECT_EQ(key.attribute, int(ParamAttrItemDesc));
    EXPECT_EQ(key.itemIndex, 3);
}

TEST_F(MenuTest, OutOfRangeNumbersGiveEmptyMenus)
{
    defineMenu(20, QStringLiteral("M"), {entry(QStringLiteral("far"), 12000), entry(QStringLiteral("a"))});
    QMenu *menu = popup(20);
    // 12000 lies outside the table, yet the entry still gets an empty, untitled sub-menu and its
    // neighbour is kept.
    EXPECT_EQ(shape(menu), (QStringList{"[]", "a"}));
    QMenu outside;
    EXPECT_FALSE(form->buildPopupMenu(-3, &outside));
    EXPECT_FALSE(form->buildPopupMenu(10000, &outside));
    EXPECT_TRUE(outside.actions().isEmpty());
    QToolBar bar;
    EXPECT_FALSE(form->buildToolBar(10000, &bar));
    EXPECT_TRUE(bar.actions().isEmpty());
}

// Bound bars and buttons build their menus when bound and refresh them on the tick.
TEST_F(MenuTest, BoundMenuBarToolBarAndToolButton)
{
    // The unit of #20 names the icon that the tool button is expected to show; the button's text
    // comes from the title.
    defineMenu(20, QStringLiteral("File"), {entry(QStringLiteral("open")), entry(QStringLiteral("close"))},
               QStringLiteral("save.png"));
    defineMenu(21, QStringLiteral("Edit"), {entry(QStringLiteral("copy"))});
    defineMenu(22, QStringLiteral("Tools"), {entry(QStringLiteral("t"), 0, QStringLiteral("save.png"))});
    QtCustomForm *bound = makeForm(1, {{"QMenuBar", "bar", "-T(20<<21)", ""},
                                       {"QToolBar", "tools", "-T(22)", ""},
                                       {"QToolButton", "button", "-T(20)", ""}});
    auto *menuBar = child<QMenuBar>(bound, "bar");
    EXPECT_EQ(shape(menuBar), (QStringList{"[File]", "[Edit]"}));
    EXPECT_EQ(shape(child<QToolBar>(bound, "tools")), QStringList{"t"});
    auto *button = child<QToolButton>(bound, "button");
    ASSERT_NE(button->menu(), nullptr);
    EXPECT_EQ(shape(button->menu()), (QStringList{"open", "close"}));
    EXPECT_EQ(button->text(), QStringLiteral("File"));
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_FALSE(button->icon().isNull());
    // A re-bind builds the bar anew without keeping the old menus.
    bound->bindWidgetTree(menuBar, true);
    // Deferred deletions run only when their events are delivered; without this the replaced menus
    // would still be counted below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shape(menuBar), (QStringList{"[File]", "[Edit]"}));
    // Three menus: File and Edit of the bar, and a second File for the button.
    EXPECT_EQ(bound->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly).size(), 3);
}

} // namespace
