#pragma once
// Named numbers of the 3D view.

namespace view3d {

constexpr int kTrackColorModeCount = 3;
constexpr int kViewPresetCount = 4;
constexpr int kCustomModelParam = 419;   // value: path of the custom machine model

} // namespace view3d
