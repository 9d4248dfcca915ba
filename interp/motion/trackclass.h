#pragma once
// Block execution against the modal state: frames, offsets, compensation and move release.
#include "interp/motion/motionplanning.h"

class TrackClass : public MotionPlanning {
    Q_OBJECT
public:
    explicit TrackClass(QObject *parent = nullptr);
    ~TrackClass() override;

    // 0 for the machine interpreter, 1 to 3 for the script interpreters: the order of construction.
    int interpreterNumber() const { return interpreterIndex; }

private:
    int interpreterIndex;
};
