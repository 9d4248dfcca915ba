/*
 * Keeps one process-wide maker callback, installed from outside and called on request, while the
 * current view is read straight from the machine system.
 */
#include "forms/trackviewhook.h"

#include "machine/vorn1system.h"

#include <utility>

namespace formhooks {
namespace {

TrackViewMaker &maker()
{
    static TrackViewMaker installed;
    return installed;
}

} // namespace

void setTrackViewMaker(TrackViewMaker newMaker) { maker() = std::move(newMaker); }

QWidget *makeTrackView(QWidget *parent) { return maker() ? maker()(parent) : nullptr; }

QWidget *currentTrackView() { return machineSystem.trackViewWidget(); }

} // namespace formhooks
