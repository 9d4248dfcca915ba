#include "linkfixture.h"

#include "param/paramgroups.h"
#include "param/systemparam.h"
#include "machine/vorn1system.h"
#include "support/paramtable.h"

#include <QMetaObject>

namespace linktest {

namespace {

std::mutex logMutex;
QStringList logged;

} // namespace

void setUpLinkParams(const QString &host, quint16 port)
{
    vornvtest::resetParamTable();
    std::lock_guard<std::mutex> lock(paramMutex);
    for (const auto &group : {std::pair<int, int>{324, 16}, {319, 23}, {1008, 30}, {1021, 24}, {1004, 0}})
        resizeParamGroup(group.first, group.second);
    systemParam[1008].item[9] = host;
    systemParam[1008].item[16] = int(port);
}

QVariant item(int number, int index)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return paramHandleValueLocked(ParamHandle(number, index));
}

int itemCount(int number)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return paramItemCount(systemParam[number]);
}

bool online()
{
    return item(324, 12).toBool();
}

MessageLog::MessageLog()
{
    std::lock_guard<std::mutex> lock(logMutex);
    logged.clear();
    previous = qInstallMessageHandler(handler);
}

MessageLog::~MessageLog()
{
    qInstallMessageHandler(previous);
}

void MessageLog::handler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    std::lock_guard<std::mutex> lock(logMutex);
    logged.append(message);
}

// A list of its own: a shared copy released by this thread would look, to the race checker,
// unordered with the logging thread's next append.
QStringList MessageLog::messages() const
{
    std::lock_guard<std::mutex> lock(logMutex);
    QStringList copy;
    copy.reserve(logged.size());
    for (const QString &message : logged)
        copy.append(message);
    return copy;
}

bool MessageLog::contains(const QString &text) const
{
    std::lock_guard<std::mutex> lock(logMutex);
    for (const QString &message : logged) {
        if (message.contains(text))
            return true;
    }
    return false;
}

LinkThread::LinkThread()
{
    link = new TCPTool;
    link->moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, link, &TCPTool::initLink);
    thread.start();
    machineSystem.connectLink(link);
}

LinkThread::~LinkThread()
{
    TCPTool *ending = link;
    // The link is destroyed on its own thread, which owns its sockets and timers.
    QMetaObject::invokeMethod(ending, [ending] { delete ending; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

void LinkThread::run(const std::function<void()> &body)
{
    QMetaObject::invokeMethod(link, body, Qt::BlockingQueuedConnection);
}

} // namespace linktest
