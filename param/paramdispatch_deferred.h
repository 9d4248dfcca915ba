#pragma once
// The locked section of a parameter write, and the actions it moves behind the unlock.
//
// A write holds paramMutex while the change dispatcher runs. Several change actions hand
// work to another thread and wait for it (a command packet to the link thread through a
// blocking queued connection, a Modbus connect, widget work on the GUI thread). Waiting
// under the lock could deadlock: the link thread itself writes parameters (reply 70) and
// would block on paramMutex while the writer waits for it. So every such action is queued
// here while the section is open and runs, in the order it was made, after the unlock:
//
//   writer thread:  lock -> dispatch (builds packets, queues hand-overs) -> store -> unlock
//                                                                                  |
//                                                      run queued hand-overs <-----+
//
// The section also tells code shared with lock-free callers (the packet builders) that
// this thread already holds paramMutex, so that it reads the table directly instead of
// locking again (the mutex is not recursive).
#include <functional>
#include <mutex>
#include <vector>

class ParamWriteSection {
public:
    // Locks paramMutex and opens the section on this thread.
    ParamWriteSection();
    // Closes the section, unlocks, then runs the queued actions in order.
    ~ParamWriteSection();
    ParamWriteSection(const ParamWriteSection &) = delete;
    ParamWriteSection &operator=(const ParamWriteSection &) = delete;

    // Queues an action when this thread is inside a section and returns true; returns
    // false otherwise, and the caller carries the action out itself.
    static bool deferOnThisThread(std::function<void()> action);

    // True while this thread is inside a section, so holds paramMutex.
    static bool isOpenOnThisThread();

private:
    std::unique_lock<std::mutex> lock;
    std::vector<std::function<void()>> pending;
    ParamWriteSection *outer = nullptr;
};

// Runs the action now when this thread holds no parameter write, else after the unlock.
void runAfterParamUnlock(std::function<void()> action);
