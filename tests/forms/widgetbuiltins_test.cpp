/*
 * Exercises the script host functions for form widgets: each test calls a method by class, widget
 * and method name through the host function table, then checks the returned QVariant, the state of
 * the real Qt widget, or both. The fixture puts a form with one widget of each kind on
 * interpreter1, which call() uses unless it is handed another interpreter. Tests that need a
 * second form build it, assign it to an interpreter and pass that one where the caller matters.
 * Bound widgets read numbered items that the test defines before the form is made, and later
 * changes to these items reach them through a call such as "refresh".
 */
#include "itemsfixture.h"

#include "script/hostfunctiontable.h"

#include <QHeaderView>
#include <QLayout>
#include <QMenu>
#include <QMovie>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

namespace {

using namespace formtest;

// Pages "One" and "Two" take indices 0 and 1, so a page added by a test lands at index 2.
const QString kTabs = QStringLiteral(
    "<widget class=\"QWidget\" name=\"first\"><attribute name=\"title\"><string>One</string></attribute></widget>"
    "<widget class=\"QWidget\" name=\"second\"><attribute name=\"title\"><string>Two</string></attribute></widget>");

class WidgetBuiltinsTest : public FormTest {
protected:
    // The main form, attached to interpreter1, with the widgets the methods work on.
    void SetUp() override
    {
        FormTest::SetUp();
        // Each entry gives the class, the object name, the binding text and extra form markup
        // inside the widget. The binding texts are empty here, so no item drives these widgets
        // until a test sets an attribute.
        form = makeForm(1, {{"QTabWidget", "tabs", "", kTabs},
                            {"QTableWidget", "table", "", ""},
                            {"QLabel", "label", "", ""},
                            {"QLineEdit", "edit", "", ""},
                            {"QPlainTextEdit", "text", "", ""},
                            {"QScrollBar", "scroll", "", "<property name=\"orientation\"><enum>Qt::Horizontal</enum></property>"}});
        // Widgets are looked up in the calling interpreter's form, so without this assignment the
        // calls below would answer as in NoFormNoCall.
        interpreter1.form = form;
    }
    // An omitted param reaches the host function as an invalid QVariant, which stands for a method
    // without argument.
    QVariant call(const QString &func, const QString &name, const QString &method, const QVariant &param = QVariant(),
                  QTExecute &interpreter = interpreter1)
    {
        return hostFunctionTable().call(interpreter, func, name, method, param);
    }

    QtCustomForm *form = nullptr;
};

TEST_F(WidgetBuiltinsTest, TabWidgetMethods)
{
    auto *tabs = child<QTabWidget>(form, "tabs");
    struct Row {
        const char *name;
        const char *widget;
        const char *method;
        QVariant param;
        QVariant result;
    };
    // The rows run in order on one form and build on each other: setCurrentIndex must come before
    // getCurrentIndex can answer 1, and addTable before getNum can answer 3. Reordering them
    // breaks the expected results.
    const Row rows[] = {
        {"an unknown widget answers -1", "nope", "getNum", {}, -1},
        {"an unknown method answers -1", "tabs", "nope", {}, -1},
        {"page count", "tabs", "getNum", {}, 2},
        {"a tab text no tab has", "tabs", "isExists", QStringLiteral("Three"), 0},
        {"a tab text one has", "tabs", "isExists", QStringLiteral("Two"), 1},
        {"showing a page answers -1", "tabs", "setCurrentIndex", 1, -1},
        {"the page shown", "tabs", "getCurrentIndex", {}, 1},
        {"a new page", "tabs", "addTable", QStringLiteral("Three"), -1},
        {"the new page counts", "tabs", "getNum", {}, 3},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(call(QStringLiteral("TabWidget"), QLatin1String(row.widget), QLatin1String(row.method), row.param),
                  row.result);
    }
    // addTable answers -1, the same as an unknown method, so its effect has to be read from the
    // widget.
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Three"));
}

TEST_F(WidgetBuiltinsTest, TextWidgetMethods)
{
    auto *edit = child<QLineEdit>(form, "edit");
    auto *text = child<QPlainTextEdit>(form, "text");
    edit->setText(QStringLiteral("typed"));
    EXPECT_EQ(call(QStringLiteral("LineEdit"), QStringLiteral("edit"), QStringLiteral("text")), QVariant("typed"));
    call(QStringLiteral("LineEdit"), QStringLiteral("edit"), QStringLiteral("selectAll"));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("typed"));
    call(QStringLiteral("LineEdit"), QStringLiteral("edit"), QStringLiteral("clear"));
    EXPECT_TRUE(edit->text().isEmpty());
    // appendHtml starts a new paragraph and its tags do not count as text, so "G1" followed by a
    // bold X reads back as "G1\nX".
    call(QStringLiteral("PlainTextEdit"), QStringLiteral("text"), QStringLiteral("insertText"), QStringLiteral("G1"));
    call(QStringLiteral("PlainTextEdit"), QStringLiteral("text"), QStringLiteral("appendHtml"), QStringLiteral("<b>X</b>"));
    EXPECT_EQ(call(QStringLiteral("PlainTextEdit"), QStringLiteral("text"), QStringLiteral("plainText")),
              QVariant("G1\nX"));
    call(QStringLiteral("PlainTextEdit"), QStringLiteral("text"), QStringLiteral("clear"));
    EXPECT_TRUE(text->toPlainText().isEmpty());
    // A class that does not match the widget's finds nothing.
    EXPECT_EQ(call(QStringLiteral("LineEdit"), QStringLiteral("text"), QStringLiteral("text")), QVariant(0));
}

TEST_F(WidgetBuiltinsTest, FocusMethods)
{
    auto *edit = child<QLineEdit>(form, "edit");
    edit->setText(QStringLiteral("abc"));
    call(QStringLiteral("Widget"), QStringLiteral("edit"), QStringLiteral("setFoucs"));
    // Qt may deliver focus only after the window becomes active, so this has to wait for events,
    // while clearing the focus is checked at once.
    EXPECT_TRUE(vornvtest::waitFor([edit] { return edit->hasFocus(); }));
    // No selectAll was called: giving the focus also selects the whole text.
    EXPECT_EQ(edit->selectedText(), QStringLiteral("abc"));
    call(QStringLiteral("Widget"), QStringLiteral("edit"), QStringLiteral("clearFoucs"));
    EXPECT_FALSE(edit->hasFocus());
}

TEST_F(WidgetBuiltinsTest, TableScrollingBySelectedRows)
{
    auto *table = child<QTableWidget>(form, "table");
    table->setColumnCount(1);
    table->setRowCount(60);
    // A section cannot be made smaller than the header's minimum, which may exceed 20 pixels
    // depending on style and font. Lowering it first makes the row height of 20 hold, and the
    // scroll values below are multiples of it.
    table->verticalHeader()->setMinimumSectionSize(10);
    for (int row = 0; row < 60; ++row)
        table->setRowHeight(row, 20);
    // The scroll range is worked out during layout, so events must run before the bar's maximum
    // means anything.
    QCoreApplication::processEvents();
    QScrollBar *bar = table->verticalScrollBar();
    // The bar clamps its value to its range; with room for more than 100 pixels, the 40 expected
    // below cannot be cut off.
    ASSERT_GT(bar->maximum(), 100);
    const QString name = QStringLiteral("table");
    // A count of 0, like a text that is no number, answers -1 and leaves the bar where it is.
    EXPECT_EQ(call(QStringLiteral("QTableWidget"), name, QStringLiteral("scrollUp"), 0), QVariant(-1));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(call(QStringLiteral("QTableWidget"), name, QStringLiteral("scrollUp"), QStringLiteral("x")), QVariant(-1));
    // A valid count is returned as it is, and the bar moves by that many row heights: 2 rows of 20
    // pixels give 40. scrollDown by 1 then takes 20 off again.
    EXPECT_EQ(call(QStringLiteral("QTableWidget"), name, QStringLiteral("scrollUp"), 2), QVariant(2));
    EXPECT_EQ(bar->value(), 40);
    EXPECT_EQ(call(QStringLiteral("QTableWidget"), name, QStringLiteral("scrollDown"), 1), QVariant(1));
    EXPECT_EQ(bar->value(), 20);
    EXPECT_EQ(call(QStringLiteral("QTableWidget"), QStringLiteral("nope"), QStringLiteral("scrollDown"), 1),
              QVariant(-1));
    call(QStringLiteral("QTableWidget"), name, QStringLiteral("setSingleStep"), 3);
    // The step is given in rows but stored in pixels: 3 rows of 20 make 60.
    EXPECT_EQ(bar->singleStep(), 60);
    call(QStringLiteral("QTableWidget"), name, QStringLiteral("setCurrentRow"), 4);
    EXPECT_EQ(call(QStringLiteral("QTableWidget"), name, QStringLiteral("getCurrentRow")), QVariant(4));
    // In this mode selecting row 7 adds to the selection instead of replacing it, so row 4,
    // selected through setCurrentRow, stays and both are reported.
    table->setSelectionMode(QAbstractItemView::MultiSelection);
    table->selectRow(7);
    // The argument is the number of the item that receives the answer: its value list gets the
    // selected rows, and its description list gets one entry for each of them.
    call(QStringLiteral("QTableWidget"), name, QStringLiteral("getSelectedIndex"), 620);
    {
        // The parameter table is shared, so it is read under its mutex. The inner block ends the
        // lock before the next host calls.
        std::lock_guard<std::mutex> lock(paramMutex);
        EXPECT_EQ(systemParam[620].item, (QVector<QVariant>{4, 7}));
        EXPECT_EQ(systemParam[620].itemdesc.size(), 2);
    }
    // No expectation follows these two calls; the test requires only that they return for such
    // item numbers.
    call(QStringLiteral("QTableWidget"), name, QStringLiteral("getSelectedIndex"), 10000);
    call(QStringLiteral("QTableWidget"), name, QStringLiteral("getSelectedIndex"), -1);
}

// "refresh" chooses the form by its argument: interpreter2 has none here.
TEST_F(WidgetBuiltinsTest, TableAndTreeRefreshBindAgain)
{
    defineInts(600, {1, 2, 3});
    // Item 700 gives the row count of both widgets. The form is built while it holds 1, so a later
    // count of 3 can only come from binding again.
    setValue(700, 1);
    QtCustomForm *other = makeForm(2, {{"QTableWidget", "rows", "{-header(A)}{-rows:#700-column-T(#600item%%)}", ""},
                                       {"QTreeWidget", "tree", "{-header(A)}{-rows:#700-nodetitle:\"n\"}", ""}});
    interpreter3.form = other;
    auto *table = child<QTableWidget>(other, "rows");
    auto *tree = child<QTreeWidget>(other, "tree");
    setValue(700, 3);
    // Item 700 already holds 3, yet with arguments 1 and 0 this table stays at one row, because
    // its form is not the one chosen. Argument 5 reaches it and the table grows to three rows.
    call(QStringLiteral("QTableWidget"), QStringLiteral("rows"), QStringLiteral("refresh"), 1);
    EXPECT_EQ(table->rowCount(), 1);
    call(QStringLiteral("QTableWidget"), QStringLiteral("rows"), QStringLiteral("refresh"), 0);
    EXPECT_EQ(table->rowCount(), 1);
    call(QStringLiteral("QTableWidget"), QStringLiteral("rows"), QStringLiteral("refresh"), 5);
    EXPECT_EQ(table->rowCount(), 3);
    // The tree's refresh gets no argument, so interpreter3 is passed as the caller, whose form
    // holds the tree.
    call(QStringLiteral("QTreeWidget"), QStringLiteral("tree"), QStringLiteral("refresh"), QVariant(), interpreter3);
    EXPECT_EQ(tree->topLevelItemCount(), 3);
}

// The main form's widget changes whichever interpreter calls, not the caller's own form.
TEST_F(WidgetBuiltinsTest, SetWidgetAttributeActsOnTheMainForm)
{
    QtCustomForm *tool = makeForm(3, {{"QLabel", "label", "-T(\"tool\")", ""}});
    interpreter3.form = tool;
    setValue(630, 5);
    // This function takes the widget name in the place of name and the new attribute text as
    // param; the method stays empty.
    call(QStringLiteral("setWidgetAttribute"), QStringLiteral("label"), QString(), QStringLiteral("-T(#630)"),
         interpreter3);
    EXPECT_EQ(child<QLabel>(form, "label")->text(), QStringLiteral("5"));
    // The attribute text itself is kept in the accessible description, while the label shows its
    // result: #630 holds 5, hence "5".
    EXPECT_EQ(child<QLabel>(form, "label")->accessibleDescription(), QStringLiteral("-T(#630)"));
    EXPECT_EQ(child<QLabel>(tool, "label")->text(), QStringLiteral("tool"));
    EXPECT_EQ(call(QStringLiteral("setWidgetAttribute"), QStringLiteral("nope"), QString(), QStringLiteral("-T(1)")),
              QVariant(0));
}

TEST_F(WidgetBuiltinsTest, LabelShowsAQrCodeAndMovies)
{
    auto *label = child<QLabel>(form, "label");
    label->setFixedSize(200, 100);
    QCoreApplication::processEvents();
    // An empty text leaves the label without a pixmap.
    call(QStringLiteral("Label"), QStringLiteral("label"), QStringLiteral("QrCode"), QString());
    EXPECT_TRUE(label->pixmap(Qt::ReturnByValue).isNull());
    call(QStringLiteral("Label"), QStringLiteral("label"), QStringLiteral("QrCode"), QStringLiteral("abc"));
    const QPixmap shown = label->pixmap(Qt::ReturnByValue);
    // The picture fills nine tenths of each side of the label: 200 by 100 gives 180 by 90, so it
    // is stretched to the label's shape and not kept square.
    EXPECT_EQ(shown.size(), QSize(180, 90));
    EXPECT_EQ(label->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    const QString movieFile = folder.filePath(QStringLiteral("images/loding.gif"));
    call(QStringLiteral("Label"), QStringLiteral("label"), QStringLiteral("setMovie"), movieFile);
    ASSERT_NE(label->movie(), nullptr);
    EXPECT_EQ(label->movie()->fileName(), movieFile);
    // Setting a movie attaches it but does not start it.
    EXPECT_EQ(label->movie()->state(), QMovie::NotRunning);
    call(QStringLiteral("Label"), QStringLiteral("label"), QStringLiteral("playMovie"));
    call(QStringLiteral("Label"), QStringLiteral("label"), QStringLiteral("stopMovie"));
    EXPECT_EQ(label->movie()->state(), QMovie::NotRunning);
}

// The name shows at the widget itself, or as "ancestor[name]" at its nearest shown ancestor.
TEST_F(WidgetBuiltinsTest, TagNamesTheVisibleAncestor)
{
    auto *panel = new QFrame(form->formWidget);
    panel->setObjectName(QStringLiteral("panel"));
    panel->setMinimumSize(100, 50);
    form->formWidget->layout()->addWidget(panel);
    auto *page = new QWidget(panel);
    auto *inner = new QLabel(QStringLiteral("x"), page);
    inner->setObjectName(QStringLiteral("inner"));
    // Hiding the page makes the label inside it invisible too. The page is skipped as well, so the
    // search ends at the panel, which gives "panel[inner]".
    page->hide();
    panel->show();
    QCoreApplication::processEvents();
    call(QStringLiteral("Widget"), QStringLiteral("inner"), QStringLiteral("tag"));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("panel[inner]"));
    QToolTip::hideText();
    call(QStringLiteral("Widget"), QStringLiteral("label"), QStringLiteral("tag"));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("label"));
    QToolTip::hideText();
}

TEST_F(WidgetBuiltinsTest, ScrollBarAndRebindingClasses)
{
    auto *scroll = child<QScrollBar>(form, "scroll");
    scroll->setValue(30);
    call(QStringLiteral("QScrollBar"), QStringLiteral("scroll"), QStringLiteral("setMaximum"), 500);
    // Qt alone would keep the value of 30 when the maximum grows to 500, so the 0 shows that the
    // method also moves the bar back to its start.
    EXPECT_EQ(scroll->value(), 0);
    EXPECT_EQ(scroll->maximum(), 500);
    defineItems(40, {ItemSpec(QVariant(), 0, QStringLiteral("l"), {}, {}, 1, 0, 1)});
    QtCustomForm *bars = makeForm(1, {{"QStatusBar", "status", "-T(40)", ""}});
    // The calls below look for "status" in interpreter1's form, so the new form has to replace the
    // one from SetUp first.
    interpreter1.form = bars;
    auto *status = child<QStatusBar>(bars, "status");
    EXPECT_EQ(status->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    // Refreshing binds the status bar again and the count of its direct labels goes from 1 to 2. A
    // method name it does not know leaves the count at 2.
    call(QStringLiteral("QStatusBar"), QStringLiteral("status"), QStringLiteral("refresh"));
    EXPECT_EQ(status->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
    call(QStringLiteral("QStatusBar"), QStringLiteral("status"), QStringLiteral("other"));
    EXPECT_EQ(status->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
}

// The menu runs until a timer closes it; afterwards the form holds none of its entries.
TEST_F(WidgetBuiltinsTest, PopMenuLeavesNoActionBehind)
{
    // The list has three entries: a plain one, one that opens list 21 as a submenu, and "-" with
    // -1. The popup therefore shows 3 actions at its top level, and "b" is not among them.
    defineItems(20, {ItemSpec(QString(), 0, QStringLiteral("a")), ItemSpec(QString(), 0, QStringLiteral("sub"), {}, {}, 21),
                     ItemSpec(QString(), 0, QStringLiteral("-"), {}, {}, -1)});
    defineItems(21, {ItemSpec(QString(), 0, QStringLiteral("b"))});
    const int actionsBefore = form->findChildren<QAction *>().size();
    // The flag is shared with the timer's lambda, so it stays valid even if the timer fires after
    // the test body has ended.
    auto seen = std::make_shared<bool>(false);
    // PopMenu returns only once the menu is closed, so the timer must be started before the call;
    // it fires inside the menu's own event loop.
    QTimer::singleShot(50, [seen] {
        if (auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            *seen = popup->actions().size() == 3;
            popup->close();
        }
    });
    // Closing the menu without choosing an entry answers 0. As a call without a form answers 0
    // too, the flag is needed to prove that the menu was shown.
    EXPECT_EQ(call(QStringLiteral("PopMenu"), QString(), QString(), 20), QVariant(0));
    EXPECT_TRUE(*seen);
    EXPECT_EQ(form->findChildren<QAction *>().size(), actionsBefore);
    EXPECT_TRUE(form->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
}

// Without a form the widget classes and "PopMenu" are not served.
TEST_F(WidgetBuiltinsTest, NoFormNoCall)
{
    interpreter2.form = nullptr;
    // With a form, an unknown tab widget answers -1; the 0 here shows that the class was not
    // served at all.
    EXPECT_EQ(call(QStringLiteral("TabWidget"), QStringLiteral("tabs"), QStringLiteral("getNum"), {}, interpreter2),
              QVariant(0));
    EXPECT_EQ(call(QStringLiteral("PopMenu"), QString(), QString(), 20, interpreter2), QVariant(0));
}

} // namespace
