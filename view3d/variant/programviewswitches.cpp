/*
 * Installs one of three switch sets, chosen at compile time by the first VORNV_VIEW macro found
 * defined; without one the build stops.
 */
#include "view3d/variant/programviewswitches.h"

#include "view3d/viewbuildswitches.h"

void installProgramViewSwitches()
{
#if defined(VORNV_VIEW_CHECK)
    installViewBuildSwitches(ViewBuildSwitches::full);
#elif defined(VORNV_VIEW_TOOL)
    installViewBuildSwitches(ViewBuildSwitches::tool);
#elif defined(VORNV_VIEW_PLAIN)
    installViewBuildSwitches(ViewBuildSwitches::operator_);
#else
#error "a program is built with one of VORNV_VIEW_CHECK, VORNV_VIEW_TOOL, VORNV_VIEW_PLAIN"
#endif
}
