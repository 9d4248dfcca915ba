#include "platform/threadcall.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QtGlobal>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

struct Handshake {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

// Travels with the queued call: released when the call has run or is dropped.
struct Release {
    explicit Release(std::shared_ptr<Handshake> shared) : handshake(std::move(shared)) {}
    Release(const Release &) = delete;
    Release &operator=(const Release &) = delete;
    ~Release()
    {
        {
            std::lock_guard<std::mutex> lock(handshake->mutex);
            handshake->done = true;
        }
        handshake->finished.notify_all();
    }
    std::shared_ptr<Handshake> handshake;
};

// Qt hands a posted call to its thread under a lock of its own that the thread sanitizer does
// not see; this one, taken around the post and at the call's start, orders the two for it too.
std::mutex postMutex;

// Qt's own queue of posted events (under a lock the sanitizer does not see) is written here
// and compacted by the receiving thread; named for its suppression.
template <typename Call>
Q_NEVER_INLINE void postQueuedCall(QObject *context, Call &&call)
{
    QMetaObject::invokeMethod(context, std::forward<Call>(call), Qt::QueuedConnection);
}

} // namespace

void runOnThreadAndWait(QObject *context, std::function<void()> work)
{
    if (!context || QThread::currentThread() == context->thread()) {
        work();
        return;
    }
    auto handshake = std::make_shared<Handshake>();
    auto release = std::make_shared<Release>(handshake);
    {
        std::lock_guard<std::mutex> posting(postMutex);
        postQueuedCall(context, [work = std::move(work), release = std::move(release)] {
            { std::lock_guard<std::mutex> posted(postMutex); }
            work();
        });
    }
    std::unique_lock<std::mutex> lock(handshake->mutex);
    handshake->finished.wait(lock, [&handshake] { return handshake->done; });
}
