#pragma once
// The script host functions whose bodies belong to the 3D view.

// Registers "syncParts" with the host-function table. GUI thread, at start-up.
void registerViewHostFunctions();
