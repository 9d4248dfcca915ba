/*
 * Exercises text views bound to parameter 560 and the cursor line they publish. Each test loads
 * six lines of text, builds a form, moves a cursor and reads the result back through fields of
 * kProgramLineParam and kProgramLinkParam. Publishing depends on a live track view, which comes
 * with the QFrame named "track"; without one the published line stays 0.
 */
#include "formfixture.h"

#include <Qsci/qsciscintilla.h>
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QTextBlock>

namespace {

using namespace formtest;

using HighlightTest = FormTest;

int publishedLine() { return field(kProgramLineParam, &SystemParamStruct::version); }

TEST_F(HighlightTest, PlainTextEditorMarksItsLineAndPublishesItWhileTheViewExists)
{
    setValue(560, QStringLiteral("N1\nN2\nN3\nN4\nN5\nN6"));
    setValue(kProgramLineParam, 12);
    QtCustomForm *form = makeForm(2, {{"QFrame", "track", "", ""},
                                      {"QPlainTextEdit", "editnolex", "-T(#560<<0)", ""},
                                      {"QPlainTextEdit", "single", "-T(#560)", ""}});
    ASSERT_FALSE(machineSystem.trackView.isNull());
    auto *edit = child<QPlainTextEdit>(form, "editnolex");
    EXPECT_TRUE(edit->document()->findChildren<QSyntaxHighlighter *>().isEmpty());

    // Blocks count from 0 and published lines from 1, so block 4 (text N5) is published as 5.
    edit->setTextCursor(QTextCursor(edit->document()->findBlockByNumber(4)));
    const QList<QTextEdit::ExtraSelection> marks = edit->extraSelections();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks.first().format.background().color(), QColor(255, 255, 153));
    EXPECT_TRUE(marks.first().format.property(QTextFormat::FullWidthSelection).toBool());
    EXPECT_EQ(marks.first().cursor.blockNumber(), 4);
    EXPECT_EQ(publishedLine(), 5);
    EXPECT_EQ(field(kProgramLinkParam, &SystemParamStruct::channel), 5);
    EXPECT_EQ(field(kProgramLinkParam, &SystemParamStruct::permission), 12);

    // One expression: no line marking.
    auto *single = child<QPlainTextEdit>(form, "single");
    single->setTextCursor(QTextCursor(single->document()->findBlockByNumber(2)));
    EXPECT_TRUE(single->extraSelections().isEmpty());
    // Still the first editor's 5; block 2 would have published 3.
    EXPECT_EQ(publishedLine(), 5);
}

TEST_F(HighlightTest, ProgramEditorPublishesTheCursorLine)
{
    setValue(560, QStringLiteral("N1\nN2\nN3\nN4\nN5\nN6"));
    QtCustomForm *form = makeForm(2, {{"QTextBrowser", "browser", "-T(#560<<0)", ""}});
    auto *editor = form->findChild<QsciScintilla *>();
    ASSERT_NE(editor, nullptr);
    editor->setCursorPosition(4, 1);
    // Runs the event loop so that a delayed cursor update would have shown up before the check for
    // 0.
    QTest::qWait(50);
    EXPECT_EQ(publishedLine(), 0) << "nothing without a view";

    forms.clear();
    form = makeForm(2, {{"QFrame", "track", "", ""}, {"QTextBrowser", "browser", "-T(#560<<0)", ""}});
    editor = form->findChild<QsciScintilla *>();
    ASSERT_NE(editor, nullptr);
    // The editor reports its cursor when it updates its view.
    editor->setCursorPosition(4, 1);
    // The update arrives later through the event loop, so this polls for up to two seconds instead
    // of comparing once.
    EXPECT_TRUE(vornvtest::waitFor([] { return publishedLine() == 5; }, std::chrono::milliseconds(2000)));
    EXPECT_EQ(field(kProgramLinkParam, &SystemParamStruct::channel), 5);
}

} // namespace
