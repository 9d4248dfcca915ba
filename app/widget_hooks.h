#pragma once
// The main window's calls into interpreter and bus members that other parts of the program
// provide. Each hook calls the member when its class has it; until then the hook does what
// this window can do on its own (nothing, or the parameter backups of the status refresh)
// and never reports a success it did not have.
#include "app/processobjects.h"
#include "app/settingsfiles.h"

#include <QString>
#include <QWidget>
#include <atomic>

#if __has_include("link/dbusservice.h")
#include "link/dbusservice.h"
#endif

namespace widgethooks {

constexpr int kBackupPeriodTicks = 100;
constexpr int kFirstBackupTick = 49;
constexpr int kSecondBackupTick = 99;

template <typename Machine>
auto refreshStatus(Machine &machine, int tick, int) -> decltype(machine.refreshStatus(tick), void())
{
    machine.refreshStatus(tick);
}
// Without the machine's status refresh only its backup schedule runs.
template <typename Machine>
void refreshStatus(Machine &, int tick, long)
{
    if (tick % kBackupPeriodTicks == kFirstBackupTick)
        saveParamBak(false);
    else if (tick % kBackupPeriodTicks == kSecondBackupTick)
        saveParamBak(true);
}

template <typename Machine>
auto sysRequestPending(Machine &machine, int) -> decltype(bool(machine.formRequest.load()))
{
    return machine.formRequest.load(std::memory_order_acquire);
}
template <typename Machine>
bool sysRequestPending(Machine &, long)
{
    return false;
}

template <typename Machine>
auto sysFormPath(Machine &machine, int) -> decltype(QString(machine.formPath))
{
    return machine.formPath;
}
template <typename Machine>
QString sysFormPath(Machine &, long)
{
    return QString();
}

template <typename Machine>
auto setSysForm(Machine &machine, QWidget *form, int) -> decltype(machine.form = form, void())
{
    machine.form = form;
}
template <typename Machine>
void setSysForm(Machine &, QWidget *, long)
{
}

// The accepted flag is written before the request is released: the waiting program thread
// reads it once it sees the request cleared.
template <typename Machine>
auto finishSysRequest(Machine &machine, bool accepted, int)
    -> decltype(machine.formAccepted = accepted, machine.formRequest.store(false), void())
{
    machine.formAccepted = accepted;
    machine.formRequest.store(false, std::memory_order_release);
}
template <typename Machine>
void finishSysRequest(Machine &, bool, long)
{
}

template <typename Interpreter>
auto cancelWaitDialog(Interpreter &interpreter, int) -> decltype(interpreter.waitDialog->cancelBtnClicked(), void())
{
    if (interpreter.waitDialog)
        interpreter.waitDialog->cancelBtnClicked();
}
template <typename Interpreter>
void cancelWaitDialog(Interpreter &, long)
{
}

template <typename Service>
auto announceClose(Service *service, int) -> decltype(service->announceClose(), void())
{
    if (service)
        service->announceClose();
}
template <typename Service>
void announceClose(Service *, long)
{
}

} // namespace widgethooks
