#pragma once
// A machine must not crash on a broken invariant: log the condition with its place and
// return a failure value from the calling function instead.
#include <QtGlobal>

#define VORNV_SOFT_ASSERT(condition, failureValue)                                          \
    do {                                                                                    \
        if (Q_UNLIKELY(!(condition))) {                                                     \
            qWarning("soft assert failed: %s (%s:%d)", #condition, __FILE__, __LINE__);     \
            return failureValue;                                                            \
        }                                                                                   \
    } while (false)
