#include "interp/language/gcode_driver.h"

gcode_driver::gcode_driver(QObject *parent) : TrackClass(parent) {}

gcode_driver::~gcode_driver() = default;
