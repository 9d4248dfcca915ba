/*
 * Holds one process-wide hook set, which each install replaces whole.
 */
#include "param/paramhooks.h"

namespace {

ParamHooks installedHooks;

} // namespace

void installParamHooks(const ParamHooks &hooks)
{
    installedHooks = hooks;
}

const ParamHooks &paramHooks()
{
    return installedHooks;
}
