#pragma once

#include <functional>

class QObject;

// Runs `work` on the thread of `context` while the caller waits. The caller waits on a lock
// and condition of its own, not inside Qt, so everything the other thread did is ordered
// before the caller goes on. A call dropped unrun (its object deleted) releases the caller too.
// The other thread must not wait for the caller. On the context's own thread `work` runs at once.
void runOnThreadAndWait(QObject *context, std::function<void()> work);
