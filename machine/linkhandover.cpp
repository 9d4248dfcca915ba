/*
 * Moves packets made on other threads to the link thread through a mutex-guarded queue and blocks
 * each maker until its packet is dealt with. deliver() numbers the packet, asks for a wake-up and
 * sleeps; drain() sends from the front and counts packets taken, which releases the maker waiting
 * for that count.
 */
#include "machine/linkhandover.h"

void LinkHandover::attach(QThread *linkThread, Send sender, std::function<void()> wakeLink, const void *owner)
{
    std::lock_guard<std::mutex> lock(mutex);
    thread = linkThread;
    attachedOwner = owner;
    send = std::move(sender);
    wake = std::move(wakeLink);
    wakePosted = false;
}

void LinkHandover::detachOwner(const void *owner)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!owner || owner != attachedOwner)
            return;
    }
    detach();
}

void LinkHandover::detach()
{
    std::lock_guard<std::mutex> lock(mutex);
    thread = nullptr;
    attachedOwner = nullptr;
    send = nullptr;
    wake = nullptr;
    wakePosted = false;
    pending.clear();
    // Raises the count to the last ticket given out, so makers asleep in deliver() see their
    // condition met; clearing the queue alone would leave them waiting.
    takenCount = queuedCount;
    changed.notify_all();
}

bool LinkHandover::isAttached() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return bool(send);
}

void LinkHandover::deliver(const QByteArray &packet)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (!send)
        return;
    if (QThread::currentThread() == thread) {
        // Copied so that the call can run unlocked: the mutex is not recursive, and a sender that
        // re-enters this class would deadlock.
        const Send direct = send;
        lock.unlock();
        direct(packet);
        return;
    }
    pending.push_back(packet);
    const quint64 ticket = ++queuedCount;
    changed.notify_all();
    // One wake-up at a time, asked for under the lock: its drain takes every packet queued
    // until then, and makers on several threads never post to the link thread at once.
    if (wake && !wakePosted) {
        wakePosted = true;
        wake();
    }
    changed.wait(lock, [this, ticket] { return takenCount >= ticket; });
}

void LinkHandover::drain()
{
    std::unique_lock<std::mutex> lock(mutex);
    wakePosted = false;
    while (!pending.empty()) {
        const QByteArray packet = pending.front();
        pending.pop_front();
        const Send sender = send;
        lock.unlock();
        if (sender)
            sender(packet);
        lock.lock();
        // Counted after the send has returned, so ticket 5 is released once the fifth packet was
        // passed on.
        ++takenCount;
        changed.notify_all();
    }
}

bool LinkHandover::waitForPending(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, timeout, [this] { return !pending.empty(); });
}
