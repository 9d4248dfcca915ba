#pragma once
// Inward offsets of a closed contour through its interior straight skeleton: corners stay
// sharp and parts narrower than twice the distance vanish instead of folding over. Points are
// single precision; only x and y count and every result point has z = 0.
#include <QVector3D>
#include <QVector>

// The contour shrunk by d as a closed list; only the first piece when the offset splits it.
// Empty for an empty, non-simple or too small contour, and for d not a positive finite number.
// A clockwise contour is first turned counterclockwise.
QVector<QVector3D> offsetInward(const QVector<QVector3D> &contour, double d);

// Rings at 0, step, 2 step, ... from one skeleton, joined into one path (innermost first on
// request, reversed on request). Empty, with a message, for a contour that is not simple or
// whose skeleton fails; empty for a step that is not a positive finite number.
QVector<QVector3D> concentricInwardPath(const QVector<QVector3D> &contour, double step,
                                        bool reverse, bool innermostFirst);
