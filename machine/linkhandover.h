#pragma once
// The blocking hand-over of command packets to the link thread.
//
// A packet made on another thread is queued here and the maker waits until the link thread
// has taken it, so packets keep their order and the maker knows the link has them. A packet
// made on the link thread itself is sent at once: waiting for its own thread would never
// end. The wait uses std primitives so that the tools that check our threads can follow it.
#include <QByteArray>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class LinkHandover {
public:
    using Send = std::function<void(const QByteArray &)>;

    // `send` runs on `linkThread`; `wake` asks that thread to call drain() soon. `wake` runs
    // under the hand-over's lock, once until that drain begins: it must not call back here.
    // `owner` names the link object, for detachOwner.
    void attach(QThread *linkThread, Send send, std::function<void()> wake, const void *owner = nullptr);
    // Forgets the link; packets are dropped from then on and waiting makers are released.
    void detach();
    // The same, only while `owner` is the attached link.
    void detachOwner(const void *owner);
    bool isAttached() const;

    // Hands one packet over: directly on the link thread, else queued and waited for.
    void deliver(const QByteArray &packet);
    // On the link thread: sends every queued packet in order.
    void drain();
    // For a link thread without an event loop: waits until a packet is queued.
    bool waitForPending(std::chrono::milliseconds timeout);

private:
    mutable std::mutex mutex;
    std::condition_variable changed;
    QThread *thread = nullptr;
    const void *attachedOwner = nullptr;
    Send send;
    std::function<void()> wake;
    std::deque<QByteArray> pending;
    quint64 queuedCount = 0;
    quint64 takenCount = 0;
    bool wakePosted = false;  // a wake-up is on its way and its drain has not begun
};
