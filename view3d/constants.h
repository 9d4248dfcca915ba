#pragma once
// Named numbers of the 3D view.
#include "param/paramnumbers.h"

namespace view3d {

constexpr int kTrackColorModeCount = 3;
constexpr int kViewPresetCount = 4;

} // namespace view3d
