#pragma once
// The settings by which the three programs differ in the 3D view. The view library is built
// once; each program installs its own set at start, and everything reads the installed set.
#include <QString>

struct ViewBuildSwitches {
    const char *name;          // the program the set belongs to
    bool collisionCheck;       // part pair tests, wire boxes and their controller outputs
    bool toolSetter;           // the tool-setter model exists and is drawn
    bool toolMesh;             // every cutting tool is the stretched tool mesh
    float zoomLimit;           // upper clamp of the camera distance (the lower is -10)
    float nearPlane;           // near plane of the perspective projection
    const char *ownExeName;    // file name of this program, started for embedded children

    static const ViewBuildSwitches full;      // vornv-check
    static const ViewBuildSwitches tool;      // vornv-tool
    static const ViewBuildSwitches operator_; // vornv
};

// The installed set; the full set until a program installs its own.
const ViewBuildSwitches &viewBuildSwitches();
// `set` must live for the whole process: one of the three named sets.
void installViewBuildSwitches(const ViewBuildSwitches &set);

// Full path of this program's own executable beside the running one.
QString ownExecutablePath();
