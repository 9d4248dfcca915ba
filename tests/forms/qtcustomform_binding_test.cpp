/*
 * Checks how a form binds its widgets to parameters, following the tags in each widget's
 * accessible description, and what binding leaves behind. A test sets parameters, builds a form
 * with makeForm, which binds while constructing, and then looks at the widgets, the form's
 * refreshList and the parameter groups where a form of mode 1 publishes widget names. Later
 * changes reach a widget through a timer tick if it is in refreshList, or through another
 * bindWidgetTree call. Values for the first fill must therefore be stored before makeForm.
 */
#include "formfixture.h"

#include <Qsci/qsciscintilla.h>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QOpenGLWidget>
#include <QPlainTextEdit>
#include <QScroller>
#include <QSyntaxHighlighter>
#include <QTextBrowser>

namespace {

using namespace formtest;

using BindingTest = FormTest;

// Gives the item values of one group in their stored order, so the comparisons check order and
// number as well as names. It takes paramMutex itself, so the caller must not hold it.
QStringList registryNames(int number)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    QStringList names;
    for (const QVariant &item : systemParam[number].item)
        names << item.toString();
    return names;
}

// The tagged labels stand apart, with an untagged label and a table between them, so the expected
// list shows that names keep screen order and that an untagged widget leaves no gap.
const QList<UiWidget> kRegistryScreen = {
    {"QLabel", "firstLabel", "-T(#500)", "<property name=\"styleSheet\"><string>color: red;</string></property>"},
    {"QLabel", "untagged", "", ""},
    {"QTableWidget", "axisTable", "{-T(#500)}", ""},
    {"QLabel", "secondLabel", "-D-T(#501)", ""},
    {"QLineEdit", "edit", "-T(#502)", ""},
    {"QPushButton", "button", "-T(\"go\")", ""},
    {"QProgressBar", "bar", "-T(#502)", ""},
    {"QFrame", "panel", "-T(#500)", ""},
};

TEST_F(BindingTest, MainFormPublishesEachBoundWidgetUnderItsClass)
{
    QtCustomForm *form = makeForm(1, kRegistryScreen);
    EXPECT_EQ(registryNames(9803), (QStringList{"firstLabel", "secondLabel"}));
    EXPECT_EQ(registryNames(9801), QStringList{"axisTable"});
    EXPECT_EQ(registryNames(9804), QStringList{"edit"});
    EXPECT_EQ(registryNames(9806), QStringList{"button"});
    EXPECT_EQ(registryNames(9813), QStringList{"bar"});
    EXPECT_EQ(registryNames(9800), QStringList{"panel"}) << "a class without its own registry";
    // Locked only after the last registryNames call, which takes the same non-recursive mutex and
    // would otherwise block.
    std::lock_guard<std::mutex> lock(paramMutex);
    const SystemParamStruct &labels = systemParam[9803];
    // An entry's title holds the widget's description and its desc the style sheet. value(0) gives
    // a default when the list is empty, so a missing entry fails the comparison without an access
    // out of range.
    EXPECT_EQ(labels.itemtitle.value(0), QStringLiteral("-T(#500)"));
    EXPECT_EQ(labels.itemdesc.value(0), QStringLiteral("color: red;"));
    EXPECT_EQ(labels.itemtype.value(0), 1);
    EXPECT_TRUE(form->findChild<QLabel *>(QStringLiteral("untagged"))->property("WidgetAttributeStruct").isNull());
}

TEST_F(BindingTest, DialogFormsAndReBindsLeaveTheRegistryAlone)
{
    // Seeds the group with a name that no screen uses, so any publishing by the mode 2 form would
    // show as a replaced or added entry.
    defineGroup(9803, 1, QStringLiteral("old"));
    QtCustomForm *dialog = makeForm(2, kRegistryScreen);
    EXPECT_EQ(registryNames(9803), QStringList{"old"});

    forms.clear();
    QtCustomForm *form = makeForm(1, kRegistryScreen);
    // Counted after the first binding, which has already listed secondLabel because of its -D;
    // binding it again must leave the number as it is.
    const int refreshed = form->refreshList.size();
    form->bindWidgetTree(child<QLabel>(form, "secondLabel"), true);
    EXPECT_TRUE(form->rebindPending);
    EXPECT_EQ(registryNames(9803), (QStringList{"firstLabel", "secondLabel"}));
    EXPECT_EQ(form->refreshList.size(), refreshed) << "a re-bound widget is listed once";
    // The form behind this pointer was destroyed by forms.clear(), so the pointer must not be
    // followed; the macro just keeps the variable from being reported as unused.
    Q_UNUSED(dialog);
}

// A label without conditions or -D is filled once; with -D it follows its parameter.
TEST_F(BindingTest, OnlyConditionedOrDynamicWidgetsAreRefreshed)
{
    setValue(500, 1);
    QtCustomForm *form = makeForm(2, {{"QLabel", "still", "-T(#500)", ""}, {"QLabel", "live", "-D-T(#500)", ""}});
    auto *still = child<QLabel>(form, "still");
    auto *live = child<QLabel>(form, "live");
    EXPECT_EQ(still->text(), QStringLiteral("1"));
    EXPECT_EQ(live->text(), QStringLiteral("1"));
    // The list holds the widgets that a tick updates; the label without -D is missing from it and
    // so still shows 1 after the parameter becomes 2.
    EXPECT_EQ(form->refreshList, (QList<QPointer<QWidget>>{live}));

    setValue(500, 2);
    // Called by hand because makeForm has stopped the form's timer.
    form->timerTimeOut();
    form->timerTimeOut();
    EXPECT_EQ(live->text(), QStringLiteral("2"));
    EXPECT_EQ(still->text(), QStringLiteral("1"));
}

TEST_F(BindingTest, DynamicLabelFollowsItsParameterOnTheFormsOwnTimer)
{
    setValue(500, 1);
    QtCustomForm *form = makeForm(2, {{"QLabel", "live", "-D-T(#500)", ""}});
    // Undoes the stop in makeForm. The label was filled with 1 at binding, so a 7 can only come
    // from a tick of this timer.
    form->formTimer->start();
    setValue(500, 7);
    EXPECT_TRUE(vornvtest::waitFor([&] { return child<QLabel>(form, "live")->text() == QStringLiteral("7"); },
                                   std::chrono::milliseconds(2000)));
}

TEST_F(BindingTest, VisibilityConditionDecidesAtBinding)
{
    setValue(503, 0);
    setValue(504, 1);
    // With -v0 the condition's value 0 (#503) hides the label and 1 (#504) leaves it visible. The
    // form has to be shown for this check, as isVisible() is false for every child of a hidden
    // form.
    QtCustomForm *form = makeForm(2, {{"QLabel", "hidden", "-v0-C(#503)-T(1)", ""},
                                      {"QLabel", "shown", "-v0-C(#504)-T(1)", ""}});
    EXPECT_FALSE(child<QLabel>(form, "hidden")->isVisible());
    EXPECT_TRUE(child<QLabel>(form, "shown")->isVisible());
}

TEST_F(BindingTest, PlaceholderBecomesTheSharedViewInTheFirstFormOnly)
{
    const QList<UiWidget> screen = {{"QOpenGLWidget", "placeholder", "-T(#1)", ""}};
    QtCustomForm *first = makeForm(1, screen);
    // SetUp dropped any earlier view, so this one was made while the first form was bound. The
    // assertion stops the test before the pointer is followed.
    ASSERT_FALSE(machineSystem.trackView.isNull());
    EXPECT_EQ(machineSystem.trackView->window(), first);
    EXPECT_EQ(machineSystem.trackView->accessibleDescription(), QStringLiteral("-T(#1)"));
    EXPECT_EQ(first->findChild<QOpenGLWidget *>(QStringLiteral("placeholder")), nullptr);
    EXPECT_EQ(registryNames(9800).size(), 1);

    QtCustomForm *second = makeForm(2, screen);
    // The shared view already exists and stays in the first form's window, so the second form
    // keeps its own placeholder.
    EXPECT_NE(second->findChild<QOpenGLWidget *>(QStringLiteral("placeholder")), nullptr);
    EXPECT_EQ(machineSystem.trackView->window(), first);
}

TEST_F(BindingTest, NolexInTheObjectNameLeavesThePlainTextEditorUncoloured)
{
    // The two tagged names differ only in case: "editnolex" switches the colouring off,
    // "editNoLex" does not. The untagged editor gets no highlighter either, since it is not bound.
    QtCustomForm *form = makeForm(2, {{"QPlainTextEdit", "editnolex", "-T(\"G01\")", ""},
                                      {"QPlainTextEdit", "editNoLex", "-T(\"G01\")", ""},
                                      {"QPlainTextEdit", "untaggedEdit", "", ""}});
    const auto highlighters = [&](const char *name) {
        // An attached highlighter is a child object of the document, so counting those children
        // tells whether the editor is coloured.
        return child<QPlainTextEdit>(form, name)->document()->findChildren<QSyntaxHighlighter *>().size();
    };
    EXPECT_EQ(highlighters("editnolex"), 0);
    EXPECT_EQ(highlighters("editNoLex"), 1);
    EXPECT_EQ(highlighters("untaggedEdit"), 0);
}

TEST_F(BindingTest, OnlyATaggedListWidgetGetsTouchScrolling)
{
    QtCustomForm *form = makeForm(2, {{"QListWidget", "tagged", "-T(\"x\")", ""}, {"QListWidget", "plain", "", ""}});
    auto *tagged = child<QListWidget>(form, "tagged");
    auto *plain = child<QListWidget>(form, "plain");
    // Asked before QScroller::scroller() is called below, because that call creates a scroller
    // when the widget has none and would make this check pass by itself.
    EXPECT_TRUE(QScroller::hasScroller(tagged));
    EXPECT_EQ(tagged->verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
    EXPECT_EQ(QScroller::scroller(tagged)->scrollerProperties().scrollMetric(QScrollerProperties::VerticalOvershootPolicy)
                  .value<QScrollerProperties::OvershootPolicy>(),
              QScrollerProperties::OvershootAlwaysOff);
    EXPECT_FALSE(QScroller::hasScroller(plain));
}

TEST_F(BindingTest, DescriptionsThatBindNothingLeaveTheWidgetUnbound)
{
    // None of these holds a dash followed by a tag: the last one lacks the dash and "-" lacks the
    // tag.
    const char *const texts[] = {"", "plain words", "-", "(#1)", "T(#1)"};
    QList<UiWidget> screen;
    for (int i = 0; i < int(std::size(texts)); ++i)
        screen.append({"QLabel", QStringLiteral("label%1").arg(i), QString::fromUtf8(texts[i]),
                       "<property name=\"text\"><string>designed</string></property>"});
    QtCustomForm *form = makeForm(1, screen);
    for (int i = 0; i < int(std::size(texts)); ++i) {
        SCOPED_TRACE(texts[i]);
        auto *label = form->findChild<QLabel *>(QStringLiteral("label%1").arg(i));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->property("WidgetAttributeStruct").isNull());
        // The designed text shows that binding wrote nothing into the label, not even an empty
        // string.
        EXPECT_EQ(label->text(), QStringLiteral("designed"));
    }
    EXPECT_TRUE(registryNames(9803).isEmpty());
    EXPECT_TRUE(form->refreshList.isEmpty());
}

TEST_F(BindingTest, DoubleSpinBoxTakesTheParametersRangeOrAWideOne)
{
    defineGroup(505, 0);
    setField(505, &SystemParamStruct::min, -5.0);
    setField(505, &SystemParamStruct::max, 5.0);
    setValue(505, 1.0);
    // A plain reference, #505, hands the parameter's min and max to the spin box. The expression
    // #505+1 does not, so that box gets the wide range of 100000000 either way.
    QtCustomForm *form =
        makeForm(2, {{"QDoubleSpinBox", "ranged", "-T(#505)", ""}, {"QDoubleSpinBox", "wide", "-T(#505+1)", ""}});
    auto *ranged = child<QDoubleSpinBox>(form, "ranged");
    auto *wide = child<QDoubleSpinBox>(form, "wide");
    EXPECT_EQ(ranged->minimum(), -5.0);
    EXPECT_EQ(ranged->maximum(), 5.0);
    EXPECT_EQ(ranged->decimals(), 4);
    // Matches the four decimals, so one step changes the last digit shown.
    EXPECT_EQ(ranged->singleStep(), 0.0001);
    EXPECT_EQ(wide->minimum(), -100000000.0);
    EXPECT_EQ(wide->maximum(), 100000000.0);
}

// ---- The program editor that stands for a text browser.

TEST_F(BindingTest, TextBrowserIsReplacedByAProgramEditorReusedOnReBind)
{
    // Goes into the temporary settings folder chosen in SetUp. It has to be stored before
    // makeForm, as the editor has this zoom once the form is built.
    QSettings().setValue(QStringLiteral("qscintilla/global/zoom"), 3);
    setValue(506, QStringLiteral("N10 G01"));
    QtCustomForm *form = makeForm(1, {{"QTextBrowser", "browser", "-D-T(#506)", ""}});
    auto *browser = child<QTextBrowser>(form, "browser");
    auto editors = form->findChildren<QsciScintilla *>();
    ASSERT_EQ(editors.size(), 1);
    QsciScintilla *editor = editors.first();
    // The browser is hidden and not deleted; it keeps its place as the widget through which the
    // editor is bound again further down.
    EXPECT_FALSE(browser->isVisible());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->parentWidget(), browser->parentWidget());
    EXPECT_EQ(editor->accessibleDescription(), QStringLiteral("-D-T(#506)"));
    EXPECT_EQ(editor->text(), QStringLiteral("N10 G01"));
    EXPECT_EQ(editor->SendScintilla(QsciScintillaBase::SCI_GETZOOM), 3);
    EXPECT_EQ(editor->SendScintilla(QsciScintillaBase::SCI_GETCARETWIDTH), 2);
    // The editor is listed for refreshing in place of the browser.
    EXPECT_EQ(form->refreshList, (QList<QPointer<QWidget>>{editor}));
    EXPECT_TRUE(registryNames(9800).isEmpty()) << "browsers are not published";

    setValue(507, QStringLiteral("changed"));
    browser->setAccessibleDescription(QStringLiteral("-D-T(#507)"));
    // Bound twice on purpose: the same editor must take the new description's text, with no second
    // editor and no second entry in refreshList, however often the browser is bound.
    form->bindWidgetTree(browser, true);
    form->bindWidgetTree(browser, true);
    ASSERT_EQ(form->findChildren<QsciScintilla *>().size(), 1);
    EXPECT_EQ(editor->text(), QStringLiteral("changed"));
    EXPECT_EQ(form->refreshList.size(), 1);
}

TEST_F(BindingTest, TextBrowserWithoutAParentLayoutIsLeftAsItIs)
{
    // The browser is nested in the frame through extraXml and the frame is given no layout, so
    // there is none in which an editor could take the browser's place.
    const QString inner = widgetXml({"QTextBrowser", "lonely", "-T(\"x\")", ""});
    QtCustomForm *form = makeForm(2, {{"QFrame", "bare", "", inner}});
    EXPECT_TRUE(form->findChildren<QsciScintilla *>().isEmpty());
    EXPECT_TRUE(child<QTextBrowser>(form, "lonely")->isVisible());
}

} // namespace
