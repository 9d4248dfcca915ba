#pragma once
// Geometry behind the language's probing statements that needs no driver state.

// Offsets the quadrilateral in by distance (side 0) or out (side non-zero); the corners in
// order. A corner whose sides are parallel is NaN, NaN. Gives the last corner's result.
int shrinkQuad(const double in[8], double out[8], double distance, int side);
