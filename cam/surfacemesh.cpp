#include "cam/surfacemesh.h"

// No surface can be built yet (the probed-point import is not part of the program so far), so
// the surface is empty and every ray finds nothing.
double surfaceHeightAt(double x, double y, double z)
{
    (void)x;
    (void)y;
    (void)z;
    return 0.0;
}
