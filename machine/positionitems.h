#pragma once
// Reads of the offset records shared by the kinematic, RTCP and position operations. Each
// read takes the table's lock once (or none inside a parameter write on this thread).
#include "machine/constants.h"
#include "machine/machineparams.h"

namespace machine {

inline bool validWorkIndex(int k) { return k >= 0 && k < kWorkOffsetCount; }

// The six items of work-offset record k; zeros for an index that selects no record.
inline void workRecord(int k, double out[kAxisCount])
{
    for (int i = 0; i < kAxisCount; ++i)
        out[i] = 0.0;
    if (validWorkIndex(k))
        machineParamDoubles(kWorkOffsetFirstParam + k, 0, kAxisCount, out);
}

// G52 shift, six items.
inline void localShiftItems(double out[kAxisCount]) { machineParamDoubles(kLocalShiftParam, 0, kAxisCount, out); }

// #308 per axis: rotary-centre offset plus tool offset.
inline void fixedShifts(double out[kAxisCount])
{
    double shifts[2 * kAxisCount];
    machineParamDoubles(kFixedShiftParam, 0, 2 * kAxisCount, shifts);
    for (int i = 0; i < kAxisCount; ++i)
        out[i] = shifts[i] + shifts[kToolCoordinateFirstItem + i];
}

inline void coordinateItems(int first, double out[kAxisCount])
{
    machineParamDoubles(kCoordinatesParam, first, kAxisCount, out);
}

inline void storeCoordinateItems(int first, const double values[kAxisCount])
{
    storeMachineParamDoubles(kCoordinatesParam, first, kAxisCount, values);
}

} // namespace machine
