#pragma once
// Shared fixtures of the test programs: a temporary application folder and names that are
// unique to one test process, so that tests can run in parallel.
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <functional>

class QFileDialog;

namespace vornvtest {

// A fresh application folder removed at the end of the test.
class TempAppFolder {
public:
    TempAppFolder();
    QString path() const { return dir.path(); }
    QString filePath(const QString &relative) const;
    // Writes a file below the folder, creating sub-folders; returns its full path.
    QString writeFile(const QString &relative, const QByteArray &content) const;

private:
    QTemporaryDir dir;
};

// A shared-memory key no other test process uses.
QString uniqueShareMemKey(const QString &base = QStringLiteral("ShareMem"));

// Polls a condition until it holds or the deadline passes, spinning the Qt event loop.
bool waitFor(const std::function<bool()> &condition,
             std::chrono::milliseconds deadline = std::chrono::milliseconds(5000));

// Chooses `file` in an open file dialog and accepts it. The dialog leaves a name field that
// has the focus as it is, so the focus is taken off it first.
void acceptFileDialog(QFileDialog *dialog, const QString &file);

} // namespace vornvtest
