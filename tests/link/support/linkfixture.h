#pragma once
// The link on its own thread as environment start-up runs it, the parameter items it uses,
// and the log messages of every thread.
#include "link/tcptool.h"
#include "support/simprocess.h"
#include "support/testsupport.h"

#include <QStringList>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

namespace linktest {

// Empties the table and sizes the groups the link reads and writes; the connect target is
// `host`:`port`.
void setUpLinkParams(const QString &host, quint16 port);
// The machine's factory groups, the controller's groups sized as the settings files size
// them, the identity axis map, and the connect target `host`:`port`.
void setUpControllerParams(const QString &host, quint16 port);
bool online();
QVariant item(int number, int item);
int itemCount(int number);
// The frame of a payload (command byte, then data).
QByteArray frameOf(const QByteArray &payload);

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

// The link on its thread connected to a simulated controller that streams no status
// reports: frames are sent from the simulator one by one, and `inject` returns once the
// link has handled the frame.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the link and waits until it is online and has stored the controller's answers
    // to the start-up requests; later answers of the simulator are held back.
    void connectLink();
    // Sends command + data from the simulator, then a marker frame (reply 39, or reply 8
    // when the frame itself is a reply 39) whose effect shows the link handled both.
    void inject(quint8 command, const QByteArray &data);
    // TCP frames the simulator received on connection number `connection` (0 the first),
    // keep-alives left out.
    QList<QByteArray> receivedSeries(int connection);

    vornvtest::SimProcess sim;
    std::unique_ptr<LinkThread> link;

private:
    int marker = 1000;  // above the values the frames under test carry
};

} // namespace linktest
