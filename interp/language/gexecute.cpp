#include "interp/language/gexecute.h"

GExecute::GExecute(QObject *parent) : gcode_driver(parent) {}

GExecute::~GExecute() = default;
