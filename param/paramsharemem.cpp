/*
 * Reads single doubles from a shared-memory segment, which setParamShareMemory can swap for
 * another one. The pointer is atomic, so the swap may come from another thread; ownership stays
 * with the caller.
 */
#include "param/paramsharemem.h"

#include "param/constants.h"

#include <atomic>
#include <cstring>

static std::atomic<QSharedMemory *> injectedSegment{nullptr};

QSharedMemory *paramShareMemory()
{
    QSharedMemory *segment = injectedSegment.load();
    return segment ? segment : &shareMem;
}

void setParamShareMemory(QSharedMemory *segment) { injectedSegment.store(segment); }

QVariant readShareMemDouble(int index)
{
    QSharedMemory *segment = paramShareMemory();
    if (index < 0 || index >= kShareMemDoubleCount || !segment->isAttached())
        return QVariant();
    // The whole double must fit: index 2 needs 24 bytes.
    if (segment->size() < int((index + 1) * sizeof(double)))
        return QVariant();
    if (!segment->lock())
        return QVariant();
    double x = 0.0;
    std::memcpy(&x, static_cast<const char *>(segment->constData()) + index * sizeof(double), sizeof x);
    segment->unlock();
    return x;
}
