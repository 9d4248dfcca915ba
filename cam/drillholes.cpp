/*
 * Walks the captured layers, keeps the circles whose radius passes the comparison, and turns each
 * into a hole record with centre, radius, sampled outline and running number.
 */
#include "cam/drillholes.h"

#include "cam/constants.h"
#include "cam/dxftessellation.h"

using namespace cam;

bool radiusPasses(double radius, double limit, unsigned comparison)
{
    switch (comparison) {
    case 0:
        return true;
    case 1:
        return radius < limit;
    case 2:
        return radius > limit;
    case 3:
        return radius <= limit;
    case 4:
        return radius >= limit;
    default:
        return false;
    }
}

QVector<DrillHoleStruct> collectDrillHoles(const MyDxfHandler &handler, double limit,
                                           unsigned comparison)
{
    QVector<DrillHoleStruct> holes;
    int count = 0;
    for (const QVector<DxfEntityStruct> &entities : handler.layers) {
        for (const DxfEntityStruct &entity : entities) {
            const DL_CircleData *circle = std::get_if<DL_CircleData>(&entity.geometry);
            if (!circle || !radiusPasses(circle->radius, limit, comparison))
                continue;
            DrillHoleStruct hole;
            hole.center = QVector3D(float(circle->cx), float(circle->cy), float(circle->cz));
            hole.radius = circle->radius;
            hole.outline = tessellateCircle(*circle, kDrillOutlineStepDeg);
            // Counts accepted circles only, so a hole's index is also its position in the returned
            // list. With limit 2 and comparison 1, radii 1, 3 and 1.5 give indexes 0 and 1 to the
            // first and last.
            hole.index = count++;
            holes.append(hole);
        }
    }
    return holes;
}
