#pragma once
// The language driver: program index, labels, calls, statement dispatch and error reporting.
#include "interp/motion/trackclass.h"

class gcode_driver : public TrackClass {
    Q_OBJECT
public:
    explicit gcode_driver(QObject *parent = nullptr);
    ~gcode_driver() override;
};
