#pragma once
// Drill holes of a drawing: every captured circle whose radius passes a comparison.
#include "cam/mydxfhandler.h"

// Comparison types: 0 always, 1 r < limit, 2 r > limit, 3 r <= limit, 4 r >= limit, else never.
bool radiusPasses(double radius, double limit, unsigned comparison);

// Layers in key order, each in capture order; outlines every 5 degrees; index counts from 0.
QVector<DrillHoleStruct> collectDrillHoles(const MyDxfHandler &handler, double limit,
                                           unsigned comparison);
