#pragma once
// The change dispatcher's actions, which the shell installs as ParamHooks::dispatchChange,
// with their table access and thread hand-overs. The dispatcher runs with paramMutex held,
// so it reads and writes the records directly.
#include "param/paramnumbers.h"
#include <QVariant>
#include <functional>

namespace paramdispatch {

constexpr int kAxisGroupCount = 6;

QVariant item(int number, int item);
void storeItem(int number, int item, const QVariant &value);
// Length of the item list of a parameter.
int itemListSize(int number);
int itemVersion(int number, int item);
// Number of the controller group named by #337 item `baseItem` (one reading with the
// machine interpreter's builders).
int controllerGroup(int baseItem);

// Runs `action` on the GUI thread after the write has released the lock.
void runOnGuiThread(std::function<void()> action);

// The machine interpreter's spatial line index follows the X and Y soft limits.
void resizeMachineLineGrid();

// Every action of a change of `number`; see dispatchParamChange.
void dispatchChange(int number, int item, QVariant &value);

// Dispatch by topic; each returns after handling its numbers.
void dispatchViewChange(int item, const QVariant &value);
void dispatchMotionChange(int item, const QVariant &value);
void dispatchProgramPath(int item, const QVariant &value);
void dispatchCustomModel(int item, const QVariant &value);
void dispatchRunFlag(int item, const QVariant &value);
void dispatchAxisGroup(int axis, int item, const QVariant &value);
void dispatchHoming(int item);
void dispatchCardControl(int number, int item, const QVariant &value);
void dispatchMpg(int number, int item, const QVariant &value);
void dispatchServiceChange(int number, int item, QVariant &value);
void dispatchLinkChange(int number, int item, const QVariant &value);
void dispatchSpindleChange(int item, const QVariant &value);
void dispatchExternalReset(int item, const QVariant &value);

} // namespace paramdispatch

// Hands an external key or input change to the main form on the GUI thread; the form is
// looked up at delivery, so a form deleted meanwhile is never used.
void emitExtKey(int group, int item, int value);
