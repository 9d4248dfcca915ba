/*
 * Helpers for temporary files, unique names, waiting and file dialogs. waitFor() and
 * acceptFileDialog() act on Qt objects, so they belong in the thread that runs the event loop.
 */
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <unistd.h>

namespace vornvtest {

TempAppFolder::TempAppFolder() : dir(QDir::tempPath() + QStringLiteral("/vornv-test-XXXXXX")) {}

QString TempAppFolder::filePath(const QString &relative) const
{
    // "a/b" and "/a/b" name the same file below the folder.
    return dir.path() + (relative.startsWith('/') ? relative : QStringLiteral("/") + relative);
}

QString TempAppFolder::writeFile(const QString &relative, const QByteArray &content) const
{
    const QString full = filePath(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(content);
    return full;
}

QString uniqueShareMemKey(const QString &base)
{
    static std::atomic<int> counter{0};
    // The process id separates parallel test programs, the counter separates calls within one:
    // "ShareMem-test-4321-0" is followed by "ShareMem-test-4321-1".
    return QStringLiteral("%1-test-%2-%3").arg(base).arg(::getpid()).arg(counter.fetch_add(1));
}

bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void acceptFileDialog(QFileDialog *dialog, const QString &file)
{
    if (QWidget *focused = dialog->focusWidget())
        focused->clearFocus();
    dialog->selectFile(file);
    static_cast<QDialog *>(dialog)->accept();  // QFileDialog hides its override
}

} // namespace vornvtest
