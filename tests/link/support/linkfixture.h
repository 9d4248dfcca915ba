#pragma once
// The link on its own thread as environment start-up runs it, the parameter items it uses,
// and the log messages of every thread.
#include "link/tcptool.h"
#include "support/testsupport.h"

#include <QStringList>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace linktest {

// Empties the table and sizes the groups the link reads and writes; the connect target is
// `host`:`port`.
void setUpLinkParams(const QString &host, quint16 port);
bool online();
QVariant item(int number, int item);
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

// A thread blocked on a condition until the link goes offline; it is inside its wait once
// the constructor returns.
class OfflineWaiter {
public:
    OfflineWaiter(std::mutex &mutex, std::condition_variable &condition) : mutex(mutex), condition(condition)
    {
        worker = std::thread([this, &mutex, &condition] {
            std::unique_lock<std::mutex> lock(mutex);
            waiting = true;
            condition.wait(lock, [this] { return stop || !online(); });
            released = true;
        });
        vornvtest::waitFor([this] { return waiting.load(); });
        std::lock_guard<std::mutex> inside(mutex);  // taken only once the worker waits
    }
    ~OfflineWaiter()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);  // a waiter the link missed ends here
            stop = true;
            condition.notify_all();
        }
        worker.join();
    }
    std::atomic<bool> waiting{false};
    std::atomic<bool> released{false};

private:
    bool stop = false;  // under the waiter's mutex
    std::mutex &mutex;
    std::condition_variable &condition;
    std::thread worker;
};

} // namespace linktest
