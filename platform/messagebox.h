#pragma once
// Message boxes without an owner window. Tests and headless runs can put a responder in
// place of the modal box.
#include <QMessageBox>
#include <QString>
#include <functional>

enum class MessageBoxKind { Warning, Error, Question };

// Answers a box in place of the user: gets the kind, title and text, returns the button.
using MessageBoxResponder =
    std::function<QMessageBox::StandardButton(MessageBoxKind, const QString &, const QString &)>;

// Replaces the modal boxes until called again with an empty responder.
void setMessageBoxResponder(MessageBoxResponder responder);

// A warning with the single button OK and no default button.
void showWarningBox(const QString &title, const QString &text);
// An error with the single button OK.
void showErrorBox(const QString &title, const QString &text);
// A question with Yes and No, default Yes; true for Yes.
bool askYesNo(const QString &text);
