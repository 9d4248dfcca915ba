#include "interp/motion/trackclass.h"

#include <atomic>

namespace {
std::atomic<int> constructedInterpreters{0};
}

TrackClass::TrackClass(QObject *parent)
    : MotionPlanning(parent), interpreterIndex(constructedInterpreters.fetch_add(1))
{
}

TrackClass::~TrackClass() = default;
