#pragma once
// The link on its own thread as environment start-up runs it, the parameter items it uses,
// and the log messages of every thread.
#include "link/tcptool.h"

#include <QStringList>
#include <QThread>
#include <functional>
#include <mutex>

namespace linktest {

// Empties the table and sizes the groups the link reads and writes; the connect target is
// `host`:`port`.
void setUpLinkParams(const QString &host, quint16 port);
bool online();
QVariant item(int number, int item);
void setItem(int number, int item, const QVariant &value);
int itemCount(int number);

// Log messages of all threads while it exists.
class MessageLog {
public:
    MessageLog();
    ~MessageLog();
    QStringList messages() const;
    bool contains(const QString &text) const;

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message);
    QtMessageHandler previous = nullptr;
};

class LinkThread {
public:
    LinkThread();
    ~LinkThread();
    // Runs `body` on the link thread and waits for it.
    void run(const std::function<void()> &body);

    TCPTool *link = nullptr;

private:
    QThread thread;
};

} // namespace linktest
