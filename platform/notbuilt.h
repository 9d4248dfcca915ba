#pragma once
// An operation whose behaviour is not in the program yet: it says so once per place in the
// log and returns its failure value, never a made-up success.
#include <QtGlobal>
#include <atomic>

#define VORNV_NOT_BUILT(failureValue)                                                       \
    do {                                                                                    \
        static std::atomic<bool> vornvNotBuiltLogged{false};                                \
        if (!vornvNotBuiltLogged.exchange(true))                                            \
            qWarning("not built yet: %s (%s:%d)", Q_FUNC_INFO, __FILE__, __LINE__);         \
        return failureValue;                                                                \
    } while (false)
