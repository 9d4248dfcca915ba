#pragma once
// The machine interpreter: drives the controller through command packets.
#include "interp/language/gexecute.h"

class VORN1System : public GExecute {
    Q_OBJECT
public:
    explicit VORN1System(QObject *parent = nullptr);
    ~VORN1System() override;
};
