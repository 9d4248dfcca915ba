/*
 * Each box asks for the installed responder first and opens a modal QMessageBox only when there is
 * none; one mutex guards setting and reading it.
 */
#include "platform/messagebox.h"

#include <QMessageBox>
#include <mutex>

namespace {
std::mutex responderMutex;
MessageBoxResponder currentResponder;

// Returns a copy so that the lock is released before the responder runs. Called under the lock, a
// responder that opens another box or replaces itself would lock the mutex a second time.
MessageBoxResponder responder()
{
    std::lock_guard<std::mutex> lock(responderMutex);
    return currentResponder;
}
} // namespace

void setMessageBoxResponder(MessageBoxResponder newResponder)
{
    std::lock_guard<std::mutex> lock(responderMutex);
    currentResponder = std::move(newResponder);
}

void showWarningBox(const QString &title, const QString &text)
{
    if (const MessageBoxResponder answer = responder()) {
        answer(MessageBoxKind::Warning, title, text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::NoButton);
    box.exec();
}

void showErrorBox(const QString &title, const QString &text)
{
    if (const MessageBoxResponder answer = responder()) {
        answer(MessageBoxKind::Error, title, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.exec();
}

bool askYesNo(const QString &text)
{
    // Any answer but Yes counts as no, so a responder that returns Ok for every box declines
    // questions.
    if (const MessageBoxResponder answer = responder())
        return answer(MessageBoxKind::Question, QString(), text) == QMessageBox::Yes;
    QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}
