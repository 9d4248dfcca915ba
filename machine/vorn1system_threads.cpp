// The four worker threads of the machine interpreter. They run from second-phase
// initialisation until the process ends, and are joined before the process-wide objects are
// destroyed: a thread left running would read the table and the interpreter while they go.
#include "machine/vorn1system.h"

#include "param/paramnumbers.h"

void VORN1System::startWorkerThreads()
{
    std::lock_guard<std::mutex> lock(workerThreadsMutex);
    if (!workerThreads.empty())
        return;
    workerStop = false;
    // Each body is called through the table of virtual operations on this object, so the
    // machine interpreter's overrides take effect.
    workerThreads.emplace_back([this] { runProgramLoop(); });
    workerThreads.emplace_back([this] { consumeSegments(); });
    workerThreads.emplace_back([this] { watchRunState(); });
    workerThreads.emplace_back([this] { statusLoop(); });
}

// A pass under way can only end through the run flags (the parse, the planner's waits and the
// consumer react to termination), so the program under way is terminated; every condition a
// thread may wait on is woken, and each loop sees workerStop within its own short period.
void VORN1System::stopWorkerThreads()
{
    std::lock_guard<std::mutex> lock(workerThreadsMutex);
    if (workerThreads.empty())
        return;
    workerStop = true;
    if (passRunning.load())
        setRunFlag(kRunTerminatedItem, true);
    {
        std::lock_guard<std::mutex> replyLock(replyMutex);
        replyWait.notify_all();
    }
    {
        std::lock_guard<std::mutex> statusLock(statusMutex);
        statusArrived.notify_all();
    }
    notifyStatusReport();
    for (std::thread &thread : workerThreads)
        thread.join();
    workerThreads.clear();
    workerStop = false;
}

bool VORN1System::workerThreadsRunning() const
{
    std::lock_guard<std::mutex> lock(workerThreadsMutex);
    return !workerThreads.empty();
}
