#pragma once
// What the parameter table needs from the levels above it: the change dispatcher's actions
// (command packets, link signals, Modbus, the 3D view, the "ShareMem" mirror), the machine's
// file-set layout, the widget registry and the 3D view state the settings files carry.
// The shell installs them once at start-up, before any other thread runs; the table layer
// itself never includes an upper folder. An entry left unset does nothing, and the view
// state then reads as the neutral one.
#include "param/viewstate.h"

#include <QString>
#include <QVariant>

struct ParamHooks {
    // Runs with paramMutex held, before the write is stored (see dispatchParamChange).
    void (*dispatchChange)(int number, int item, QVariant &value) = nullptr;
    // The program path of record `recordIndex` of the machining file set changed; lock held.
    void (*sequencePathChanged)(int recordIndex) = nullptr;
    // A registered widget's description (else its style sheet) changed; runs after the unlock.
    void (*widgetTextChanged)(const QString &widgetName, const QString &text, bool description) = nullptr;
    // The machine interpreter's view state.
    ViewStateBlock (*readViewState)() = nullptr;
    void (*writeViewState)(const ViewStateBlock &view) = nullptr;
};

void installParamHooks(const ParamHooks &hooks);
const ParamHooks &paramHooks();
