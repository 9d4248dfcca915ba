/*
 * Runs the message-box and file-dialog built-ins while a prepared answer operates the modal window
 * they open. A test arms that answer through answerNextModal() first, since the built-in does not
 * return until its dialog is closed. It then makes the call and checks the returned value, the
 * stored parameter 500 or the program requests gathered in mdiRequests().
 */
#include "builtinsfixture.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>

namespace {

using builtinstest::answerNextModal;
using builtinstest::BuiltinsTest;
using builtinstest::mdiRequests;

// Must be called before the built-in that opens the box. `shown` is kept as a plain pointer and
// filled when the box appears, so the list has to outlive the call.
void pressOnBox(QMessageBox::StandardButton button, QList<QMessageBox::StandardButton> *shown = nullptr)
{
    answerNextModal([button, shown](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(box, nullptr);
        if (shown) {
            for (QAbstractButton *b : box->buttons())
                *shown << box->standardButton(b);
        }
        // The buttons are listed before this click because it closes the box. The box must offer
        // `button`, as button() returns null for one it lacks.
        box->button(button)->click();
    });
}

struct QuestionCase {
    const char *func;
    QMessageBox::StandardButton answer;
    int expected;
    // The exact content of mdiRequests() after the answer; an empty list means that nothing may be
    // requested.
    QStringList requests;
};

TEST_F(BuiltinsTest, QuestionBoxesAnswerAndRequestPrograms)
{
    // messageBox requests a program on either answer, the given path on Yes and "null.nc" on No.
    // messageBox1 requests none, and messageBox2 does so on Yes alone.
    const QuestionCase cases[] = {
        {"messageBox", QMessageBox::Yes, 1, {QStringLiteral("/p/a.nc")}},
        {"messageBox", QMessageBox::No, 0, {QStringLiteral("null.nc")}},
        {"messageBox1", QMessageBox::Yes, 1, {}},
        {"messageBox1", QMessageBox::No, 0, {}},
        {"messageBox2", QMessageBox::Yes, 1, {QStringLiteral("/p/a.nc")}},
        {"messageBox2", QMessageBox::No, 0, {}},
    };
    for (const QuestionCase &row : cases) {
        // The request list outlives a row; without clearing it, the second row would still see
        // /p/a.nc from the first.
        mdiRequests().clear();
        QList<QMessageBox::StandardButton> shown;
        pressOnBox(row.answer, &shown);
        const QVariant result = call(QString::fromUtf8(row.func), QStringLiteral("文本"), QStringLiteral("说明"),
                                     QStringLiteral("/p/a.nc"));
        EXPECT_EQ(result, QVariant(row.expected)) << row.func << " " << row.answer;
        EXPECT_EQ(mdiRequests(), row.requests) << row.func << " " << row.answer;
        EXPECT_EQ(shown.size(), 2);
    }
}

TEST_F(BuiltinsTest, QuestionBoxWithoutProgramOffersOkOnly)
{
    QList<QMessageBox::StandardButton> shown;
    pressOnBox(QMessageBox::Ok, &shown);
    // The empty last argument leaves no program to ask about, so the result is 0 even though Ok
    // was pressed.
    EXPECT_EQ(call(QStringLiteral("messageBox"), QStringLiteral("t"), QString(), QString()), QVariant(0));
    EXPECT_EQ(shown, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    EXPECT_TRUE(mdiRequests().isEmpty());
}

// Chooses `files` in the next file dialog, or cancels it when there are none; records the
// folder the dialog started in.
void answerFileDialog(const QStringList &files, QString *startFolder = nullptr)
{
    answerNextModal([files, startFolder](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        // Read before setDirectory() below moves the dialog elsewhere.
        if (startFolder)
            *startFolder = dialog->directory().absolutePath();
        if (files.isEmpty()) {
            dialog->reject();
            return;
        }
        // A Qt file dialog takes several names in one line when each is quoted, as in "a.nc"
        // "b.nc".
        QStringList quoted;
        for (const QString &file : files)
            quoted << QLatin1Char('"') + QFileInfo(file).fileName() + QLatin1Char('"');
        // The names are entered without a path, so the dialog has to be in their folder first. All
        // files must therefore share the folder of the first.
        dialog->setDirectory(QFileInfo(files.first()).absolutePath());
        vornvtest::acceptFileDialog(dialog, files.size() == 1 ? QFileInfo(files.first()).fileName()
                                                              : quoted.join(QLatin1Char(' ')));
    });
}

TEST_F(BuiltinsTest, OpenFileNameStoresTheChoiceAndStartsAtTheValuesFolder)
{
    const QString chosen = workingFolder.writeFile(QStringLiteral("a.nc"), "G0\n");
    // old.nc is never created: its folder alone decides where the dialog starts.
    ParamHandle(500).store(workingFolder.path() + QStringLiteral("/old.nc"));
    QString startFolder;
    answerFileDialog({chosen}, &startFolder);
    EXPECT_EQ(call(QStringLiteral("openFileName"), QStringLiteral("*.nc"), QString(), 500), QVariant(chosen));
    EXPECT_EQ(startFolder, workingFolder.path());
    EXPECT_EQ(ParamHandle(500).value(), QVariant(chosen));

    answerFileDialog({});
    EXPECT_EQ(call(QStringLiteral("openFileName"), QStringLiteral("*.nc"), QString(), 500), QVariant(QString()));
    EXPECT_EQ(ParamHandle(500).value(), QVariant(chosen));  // cancelled: unchanged
}

TEST_F(BuiltinsTest, OpenMultFileNameJoinsOrAnswersZero)
{
    const QString first = workingFolder.writeFile(QStringLiteral("a.nc"), "G0\n");
    const QString second = workingFolder.writeFile(QStringLiteral("b.nc"), "G0\n");
    answerFileDialog({first, second});
    const QVariant result = call(QStringLiteral("openMultFileName"), QStringLiteral("*.nc"), QString(), 500);
    EXPECT_EQ(result, QVariant(first + QStringLiteral("<<") + second));
    EXPECT_EQ(ParamHandle(500).value(), result);

    answerFileDialog({});
    const QVariant cancelled = call(QStringLiteral("openMultFileName"), QStringLiteral("*.nc"), QString(), 500);
    // QVariant's == may convert between types, so the type is checked apart from the value.
    EXPECT_EQ(cancelled.type(), QVariant::Int);
    EXPECT_EQ(cancelled, QVariant(0));
    EXPECT_EQ(ParamHandle(500).value(), result);
}

TEST_F(BuiltinsTest, SaveFileNameCancelledEmptiesTheValue)
{
    ParamHandle(500).store(workingFolder.path() + QStringLiteral("/old.nc"));
    answerFileDialog({});
    EXPECT_EQ(call(QStringLiteral("saveFileName"), QStringLiteral("*.nc"), QString(), 500), QVariant(QString()));
    // Unlike the open dialogs, a cancelled save clears the stored path. toString() lets an empty
    // string and an invalid variant both pass.
    EXPECT_EQ(ParamHandle(500).value().toString(), QString());
}

} // namespace
