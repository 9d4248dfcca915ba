#pragma once
// The script interpreter of the operator interface: no machine motion, host functions.
#include "interp/language/gexecute.h"

class QTExecute : public GExecute {
    Q_OBJECT
public:
    explicit QTExecute(QObject *parent = nullptr);
    ~QTExecute() override;
};
