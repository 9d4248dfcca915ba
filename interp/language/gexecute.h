#pragma once
// Program runs, special programs, breakpoints, caches and the interpreter's worker threads.
#include "interp/language/gcode_driver.h"

class GExecute : public gcode_driver {
    Q_OBJECT
public:
    explicit GExecute(QObject *parent = nullptr);
    ~GExecute() override;
};
