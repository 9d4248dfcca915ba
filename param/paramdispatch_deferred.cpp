/*
 * Keeps a per-thread chain of open write sections, so code deep inside a write can queue work on
 * the innermost one without being handed a reference.
 */
#include "param/paramdispatch_deferred.h"

#include "param/systemparam.h"

namespace {
thread_local ParamWriteSection *openSection = nullptr;
}

ParamWriteSection::ParamWriteSection() : lock(paramMutex), outer(openSection)
{
    openSection = this;
}

ParamWriteSection::~ParamWriteSection()
{
    // Closed before the actions run, so an action that defers again finds no section open here and
    // runs at once.
    openSection = outer;
    lock.unlock();
    // Moved out first: an action may itself write a parameter and open a new section.
    std::vector<std::function<void()>> actions;
    actions.swap(pending);
    for (auto &action : actions)
        action();
}

bool ParamWriteSection::deferOnThisThread(std::function<void()> action)
{
    if (!openSection)
        return false;
    openSection->pending.push_back(std::move(action));
    return true;
}

bool ParamWriteSection::isOpenOnThisThread()
{
    return openSection != nullptr;
}

void runAfterParamUnlock(std::function<void()> action)
{
    if (!ParamWriteSection::deferOnThisThread(action))
        action();
}
