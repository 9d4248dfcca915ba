#pragma once
// A stand-in for the controller link: records every packet handed to it, on its own thread.
#include "param/paramgroups.h"
#include "machine/vorn1system.h"
#include "param/systemparam.h"
#include "support/tablebuilders.h"

#include <QByteArray>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace machinetest {

class RecordingLink : public QObject {
public:
    // Same signature as the link's slot, so VORN1System::connectLink accepts it.
    void SendData(QByteArray packet)
    {
        std::lock_guard<std::mutex> lock(mutex);
        packets.push_back(packet);
        threads.push_back(QThread::currentThread());
    }
    std::vector<QByteArray> received() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return packets;
    }
    std::vector<QThread *> receivingThreads() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return threads;
    }
    std::vector<int> opcodes() const
    {
        std::vector<int> codes;
        for (const QByteArray &packet : received())
            codes.push_back(packet.isEmpty() ? -1 : quint8(packet.at(0)));
        return codes;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        packets.clear();
        threads.clear();
    }

private:
    mutable std::mutex mutex;
    std::vector<QByteArray> packets;
    std::vector<QThread *> threads;
};

// An event loop on a thread of its own, with an object made, served and deleted there. Start
// and end are ordered by std primitives, which the thread sanitizer follows where it does not
// see Qt's own: the loop exists before anything is posted to it, the thread only closes the
// loop's wake-up once the stop has been asked for, and it is joined.
template <typename T>
class EventLoopThread {
public:
    template <typename Make>
    explicit EventLoopThread(Make make)
    {
        const auto made = std::make_shared<std::promise<void>>();
        std::future<void> ready = made->get_future();
        std::future<void> stopAsked = stopPosted.get_future();
        worker = std::thread([this, make, made, stop = std::move(stopAsked)]() mutable {
            QEventLoop loop;
            object = make();
            loopThread = QThread::currentThread();
            made->set_value();
            loop.exec();
            delete object;
            stop.wait();
        });
        ready.wait();
    }
    ~EventLoopThread()
    {
        loopThread->exit();
        stopPosted.set_value();
        worker.join();
    }
    T *object = nullptr;
    QThread *loopThread = nullptr;

private:
    std::promise<void> stopPosted;
    std::thread worker;
};

// The recording link on a thread of its own, connected to machineSystem as start-up does.
class LinkThreadFixture {
public:
    LinkThreadFixture() : thread([] { return new RecordingLink; }), link(*thread.object)
    {
        machineSystem.connectLink(&link);
    }
    ~LinkThreadFixture() { machineSystem.connectLink<RecordingLink>(nullptr); }
    EventLoopThread<RecordingLink> thread;
    RecordingLink &link;
};

// Sizes a plain group and fills its items with `value`; caller holds no lock.
inline void setUpGroup(int number, int count, const QVariant &value = 0)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    systemParam[number] = SystemParamStruct();
    resizeParamGroup(number, count);
    for (int i = 0; i < count; ++i)
        systemParam[number].item[i] = value;
}

using vornvtest::setItem;

inline QVariant itemOf(int number, int item)
{
    return ParamHandle(number, item).value();
}

// The controller groups at their default numbers, online, not simulating, identity map.
inline void setUpMachineTable(bool online = true)
{
    setUpGroup(337, 7);
    const int groups[] = {1010, 1020, 1021, 1022, 1023, 1024, 1025};
    for (int i = 0; i < 7; ++i)
        setItem(337, i, groups[i]);
    for (int axis = 0; axis < 6; ++axis)
        setUpGroup(1010 + axis, 64, 0);
    setUpGroup(1020, 52, 0);
    setUpGroup(1021, 24, 0);
    setUpGroup(1023, 24, 0);
    setUpGroup(1024, 14, 0);
    setUpGroup(1028, 8, 0);
    setUpGroup(1029, 8, 0);
    setUpGroup(314, 12, 0);
    setUpGroup(319, 23, false);
    setUpGroup(320, 6, false);
    setUpGroup(321, 12, 0);
    setUpGroup(322, 18, 0);
    setUpGroup(323, 6, 0);
    setUpGroup(324, 14, 0);
    setUpGroup(325, 6, 0);
    setUpGroup(330, 80, 0);
    setUpGroup(338, 22, 0);
    setUpGroup(342, 3, 0);
    setUpGroup(9529, 6, 0);
    setItem(324, 12, online);
    machineSystem.updateAxisMap();
}

} // namespace machinetest
