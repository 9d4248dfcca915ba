// Embedded child instances: a child is started as a process of this program, its main window
// is found through the id it writes to "ID.ini" and wrapped in a window container; the
// container's tabs and the bus service's close announcements keep the lists in step.
#include "forms/qtcustomform.h"

#include "forms/childprogram.h"
#include "forms/constants.h"
#include "forms/texts.h"
#include "link/texts.h"
#include "param/runmode.h"
#include "param/systemparam.h"
#include "platform/messagebox.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QVBoxLayout>
#include <QWindow>
#include <QtDebug>
#include <atomic>

using namespace forms;

namespace {

std::function<QString()> installedChildProgram;

// The GUI thread is held while the child starts, as the start has always done; the wait ends
// when the file appears, when the process fails or ends first, or at the limit.
bool waitForChildWindowId(QProcess *process, int pauseMs)
{
    bool failedToStart = false;
    const QMetaObject::Connection watch =
        QObject::connect(process, &QProcess::errorOccurred, [&failedToStart](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                failedToStart = true;
        });
    QElapsedTimer clock;
    clock.start();
    if (pauseMs > 0)
        process->waitForFinished(pauseMs);
    bool written = false;
    for (;;) {
        written = QFileInfo::exists(QLatin1String(kIdFile));
        if (written || failedToStart || process->state() == QProcess::NotRunning
            || clock.hasExpired(kChildIdWaitLimitMs))
            break;
        process->waitForFinished(kChildIdPollMs);
    }
    QObject::disconnect(watch);
    return written;
}

// A missing file or key gives 0, which no window has.
quint64 readChildWindowId()
{
    const QSettings idFile(QLatin1String(kIdFile), QSettings::IniFormat);
    return idFile.value(QLatin1String(kIdKey), 0).toULongLong();
}

// Null when the id is 0 or the platform cannot wrap foreign windows.
QWidget *wrapForeignWindow(quint64 windowId, QWidget *parent)
{
    QWindow *window = windowId != 0 ? QWindow::fromWinId(WId(windowId)) : nullptr;
    if (!window)
        return nullptr;
    window->setFlags(window->flags() | Qt::FramelessWindowHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    QWidget *container = QWidget::createWindowContainer(window, parent);
    container->setProperty(kEmbeddedWindowProperty, QVariant::fromValue<QObject *>(window));
    return container;
}

// Straight into the item, without the change dispatch.
void setDeviceState(int row, const char *state)
{
    ParamHandle(kDeviceStatesParam, row).store(QString::fromUtf8(state));
}

QString beforeFirstParenthesis(const QString &text)
{
    const int open = text.indexOf(QLatin1Char('('));
    return open < 0 ? text : text.left(open);
}

// A stale id from an earlier start must not be read: the file goes before the process starts.
QProcess *startChildProcess(QObject *form, const QStringList &arguments)
{
    const QString program = childProgramPath();
    if (program.isEmpty())
        return nullptr;
    QFile::remove(QLatin1String(kIdFile));
    auto *process = new QProcess(form);
    process->start(program, arguments, QIODevice::ReadWrite);
    return process;
}

// A child that gave no window is ended and leaves no entry behind.
void abandonChild(QList<QPointer<QProcess>> &processes, QProcess *process)
{
    if (!process)
        return;
    processes.removeAll(process);
    process->close();
    process->deleteLater();
}

} // namespace

void setChildProgramPath(std::function<QString()> path) { installedChildProgram = std::move(path); }

QString childProgramPath()
{
    if (installedChildProgram)
        return installedChildProgram();
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
        qWarning("embedded child instances: no child program is installed; nothing is started");
    return QString();
}

bool QtCustomForm::embedChildWindow(QWidget *host, const QStringList &arguments)
{
    if (!host)
        return false;
    setCursor(Qt::WaitCursor);
    QProcess *process = startChildProcess(this, arguments);
    if (process)
        childProcesses.append(process);
    const quint64 windowId = process && waitForChildWindowId(process, 0) ? readChildWindowId() : 0;
    QWidget *container = wrapForeignWindow(windowId, host);
    if (!container) {
        abandonChild(childProcesses, process);
        setCursor(Qt::ArrowCursor);
        return false;
    }
    childWindowIds.append(windowId);
    childContainers.append(container);
    delete host->layout();
    auto *hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->addWidget(container);
    container->show();
    setCursor(Qt::ArrowCursor);
    return true;
}

// A connected row shows its tab; a row not yet connected starts a child for its controller
// and embeds it as a new last tab. A start that gives no window leaves the row "未联机".
void QtCustomForm::startDeviceTableChild(int row)
{
    if (!deviceTable || !appContainer)
        return;
    const QString address = ParamHandle(kDiscoveredParam, row).toString();
    if (ParamHandle(kDeviceStatesParam, row).toString() != QString::fromUtf8(kNotConnectedState)) {
        for (int tab = 0; tab < appContainer->count(); ++tab) {
            if (beforeFirstParenthesis(appContainer->tabText(tab)) == address) {
                appContainer->setCurrentIndex(tab);
                return;
            }
        }
        return;
    }
    auto *label = qobject_cast<QLabel *>(deviceTable->cellWidget(row, 0));
    if (!label)
        return;
    setCursor(Qt::WaitCursor);
    setDeviceState(row, kConnectedState);
    const QString title = label->text();
    QProcess *process = startChildProcess(this, {title, ParamHandle(kDevicePortsParam, row).toString()});
    if (process)
        childProcesses.append(process);
    const quint64 windowId = process && waitForChildWindowId(process, kChildStartPauseMs) ? readChildWindowId() : 0;
    QWidget *container = wrapForeignWindow(windowId, appContainer);
    if (!container) {
        abandonChild(childProcesses, process);
        setDeviceState(row, kNotConnectedState);
        setCursor(Qt::ArrowCursor);
        return;
    }
    childWindowIds.append(windowId);
    childContainers.append(container);
    appContainer->setCurrentIndex(appContainer->addTab(container, title));
    setCursor(Qt::ArrowCursor);
}

// The foreign window takes the keyboard through its container.
void QtCustomForm::AppChanged(int index)
{
    if (index < 0 || index >= childWindowIds.size())
        return;
    QWidget *container = childContainers.value(index);
    if (!container)
        return;
    container->setFocus(Qt::OtherFocusReason);
    if (auto *window = qobject_cast<QWindow *>(container->property(kEmbeddedWindowProperty).value<QObject *>()))
        window->requestActivate();
}

// The tab stays: the container's scripts act on the request in #9993.
void QtCustomForm::AppClose(int index)
{
    if (runMode != kContainerRunMode)
        return;
    if (!askYesNo(QString::fromUtf8(kQuitQuestion)))
        return;
    std::lock_guard<std::mutex> lock(paramMutex);
    QVector<QVariant> &items = systemParam[kCloseRequestParam].item;
    if (items.size() < 2)
        return;
    items[0] = index;
    items[1] = 1;
}

bool QtCustomForm::closeChildInstance(const QString &service)
{
    for (int j = 0; j < childWindowIds.size(); ++j) {
        if (QString::fromLatin1(bustexts::kInstanceServiceName).arg(childWindowIds[j]) != service)
            continue;
        if (j < childProcesses.size() && childProcesses[j])
            childProcesses[j]->close();
        if (j < childProcesses.size())
            childProcesses.removeAt(j);
        childWindowIds.removeAt(j);
        if (j < childContainers.size())
            childContainers.removeAt(j);
        if (appContainer)
            appContainer->removeTab(j);
        AppChanged(appContainer ? appContainer->currentIndex() : -1);
        return true;
    }
    return false;
}
