/*
 * Checks the wait box, both as opened by the waitBox built-in and as a dialog created directly.
 * The built-in tests look at the pointer the interpreter keeps and at the visible windows, while
 * the others compare geometry, texts, signals and drawn pixels with fixed values.
 */
#include "builtinsfixture.h"

#include "script/loadingdialog.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

namespace {

using builtinstest::BuiltinsTest;

class WaitBoxTest : public BuiltinsTest {
protected:
    // Boxes opened by the built-in have no parent that would delete them, so they are collected
    // and deleted here. The pointer in interpreter2 is cleared too, because that interpreter
    // outlives the test.
    void TearDown() override
    {
        qDeleteAll(findDialogs());
        interpreter2.waitDialog = nullptr;
        BuiltinsTest::TearDown();
    }
    static QList<LoadingDialog *> findDialogs()
    {
        QList<LoadingDialog *> dialogs;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<LoadingDialog *>(widget))
                dialogs << dialog;
        return dialogs;
    }
};

TEST_F(WaitBoxTest, EachCallShowsANewBoxKeptByTheInterpreter)
{
    EXPECT_EQ(call(QStringLiteral("waitBox"), QString(), QString(), QVariant(), interpreter2), QVariant(0));
    LoadingDialog *first = interpreter2.waitDialog;
    // A second call must open another box rather than reuse the first, which stays visible
    // although the interpreter now points to the newer one.
    EXPECT_EQ(call(QStringLiteral("waitBox"), QString(), QString(), QVariant(), interpreter2), QVariant(0));
    LoadingDialog *second = interpreter2.waitDialog;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    // Being non-modal, the box lets the call return while it is still shown.
    EXPECT_FALSE(first->isModal());
    EXPECT_EQ(first->parentWidget(), nullptr);
}

TEST_F(WaitBoxTest, LayoutAndTexts)
{
    LoadingDialog dialog;
    EXPECT_EQ(dialog.size(), QSize(250, 250));
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
    auto *tips = dialog.findChild<QLabel *>(QStringLiteral("tips"));
    auto *cancel = dialog.findChild<QPushButton *>(QStringLiteral("cancelBtn"));
    ASSERT_NE(tips, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(tips->text(), QStringLiteral("加载中,请稍候..."));
    EXPECT_EQ(tips->geometry(), QRect(5, 130, 220, 50));
    EXPECT_EQ(cancel->text(), QStringLiteral("取消等待"));
    EXPECT_EQ(cancel->geometry(), QRect(25, 180, 180, 35));
    // The button sits at (25, 180) in its parent and at (35, 190) in the dialog, so the parent
    // starts at (10, 10).
    EXPECT_EQ(cancel->mapTo(&dialog, QPoint(0, 0)), QPoint(35, 190));
    EXPECT_TRUE(cancel->styleSheet().startsWith(QStringLiteral("QPushButton#cancelBtn{background-color: #edeef6;")));
    EXPECT_TRUE(tips->styleSheet().contains(QStringLiteral("font-family:\"Microsoft YaHei\";")));
}

TEST_F(WaitBoxTest, CancelHidesOnceAndEndsWithMinusOne)
{
    LoadingDialog dialog;
    dialog.show();
    // The spy is connected before the click, otherwise the signal would be missed.
    QSignalSpy cancels(&dialog, &LoadingDialog::cancelWaiting);
    dialog.findChild<QPushButton *>(QStringLiteral("cancelBtn"))->click();
    EXPECT_EQ(cancels.count(), 1);
    EXPECT_FALSE(dialog.isVisible());
    // Differs from both usual dialog results, 0 for rejected and 1 for accepted.
    EXPECT_EQ(dialog.result(), -1);
}

TEST_F(WaitBoxTest, TipCancelAndCentring)
{
    LoadingDialog dialog;
    dialog.setTipsText(QStringLiteral("x"));
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("tips"))->text(), QStringLiteral("x"));
    dialog.setCanCancel(false);
    EXPECT_FALSE(dialog.findChild<QPushButton *>(QStringLiteral("cancelBtn"))->isEnabled());

    QWidget other;
    other.setGeometry(100, 100, 450, 350);
    dialog.move(7, 7);
    // Without a widget to centre on, the position stays as it was.
    dialog.moveToCenter(nullptr);
    EXPECT_EQ(dialog.pos(), QPoint(7, 7));
    // The box measures 250 by 250, so the offsets are (450 - 250) / 2 = 100 and (350 - 250) / 2 =
    // 50.
    dialog.moveToCenter(&other);
    EXPECT_EQ(dialog.pos(), other.pos() + QPoint(100, 50));
}

TEST_F(WaitBoxTest, WhiteAreaLeavesATransparentMargin)
{
    LoadingDialog dialog;
    dialog.setGraphicsEffect(nullptr);  // the shadow alone would tint the margin
    dialog.show();
    const QImage image = dialog.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Holds at a device pixel ratio of 1, since grab() scales its image with the ratio. The points
    // below rely on it.
    ASSERT_EQ(image.size(), QSize(250, 250));
    const QColor white(Qt::white);
    // Across the middle, x = 17 and x = 239 must be white while x = 8 and x = 241 are fully
    // transparent, which pins the edges of the white area between them. Vertically y = 10 and y =
    // 240 are white and y = 8 and y = 249 transparent.
    for (const QPoint &inside : {QPoint(9 + 8, 125), QPoint(125, 9 + 1), QPoint(240 - 1, 125), QPoint(125, 240)})
        EXPECT_EQ(image.pixelColor(inside), white) << inside.x() << "," << inside.y();
    for (const QPoint &margin : {QPoint(0, 0), QPoint(8, 125), QPoint(125, 8), QPoint(241, 125), QPoint(125, 249)})
        EXPECT_EQ(image.pixelColor(margin).alpha(), 0) << margin.x() << "," << margin.y();
}

} // namespace
