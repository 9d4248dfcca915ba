#include "machine/vorn1system.h"

VORN1System::VORN1System(QObject *parent) : GExecute(parent) {}

VORN1System::~VORN1System() = default;
