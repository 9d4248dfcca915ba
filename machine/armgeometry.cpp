/*
 * Derives geometry values from a configuration number and its arguments, with no state of its own.
 */
#include "machine/armgeometry.h"

#include "machine/kinematicchain.h"

double swingArmLengthFor(int config, double armLength)
{
    return configHasSwingHead(config) ? armLength : 0.0;
}

double rotaryTableOffsetFor(int config, const double pivot[3], int axis)
{
    constexpr int kFirstDoubleHead = 10;
    constexpr int kFirstDoubleTable = 14;
    if (axis < 0 || axis > 2 || config < kFirstDoubleHead)
        return 0.0;
    // With pivot[axis] at 50, configuration 12 gives -50 and 14 gives 50.
    return config >= kFirstDoubleTable ? pivot[axis] : -pivot[axis];
}
