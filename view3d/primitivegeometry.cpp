/*
 * Builds plain float lists for the box and lattice figures, with no drawing or stored state. The
 * box is written out as fixed corner loops, while the lattice is first counted in double, checked
 * against the point limit and only then generated face pair by face pair.
 */
#include "view3d/primitivegeometry.h"

#include <cmath>

namespace primitivegeometry {

namespace {

void appendPoint(QVector<float> &out, float x, float y, float z, float red, float green, float blue)
{
    out << x << y << z << red << green << blue;
}

} // namespace

QVector<float> boxCorners(float xMin, float xMax, float yMin, float yMax, float zMin, float zMax)
{
    return {
        xMin, yMin, zMin, xMax, yMin, zMin, xMax, yMax, zMin, xMin, yMax, zMin,  // z min
        xMin, yMin, zMax, xMax, yMin, zMax, xMax, yMax, zMax, xMin, yMax, zMax,  // z max
        xMin, yMin, zMin, xMin, yMax, zMin, xMin, yMax, zMax, xMin, yMin, zMax,  // x min
        xMax, yMin, zMin, xMax, yMax, zMin, xMax, yMax, zMax, xMax, yMin, zMax,  // x max
        xMin, yMin, zMin, xMax, yMin, zMin, xMax, yMin, zMax, xMin, yMin, zMax,  // y min
        xMin, yMax, zMin, xMax, yMax, zMin, xMax, yMax, zMax, xMin, yMax, zMax,  // y max
    };
}

QVector<float> pointGrid(float x0, float y0, float z0, float x1, float y1, float z1, float step)
{
    QVector<float> out;
    // Written as a negation so that a NaN step is refused too.
    if (!(step > 0.0f))
        return out;
    // Counts whole steps: from 0 to 10 by 3 gives 3, so points lie at 0, 3, 6 and 9. The end faces
    // still sit at exactly 0 and 10, because the loops below use the corner coordinates for them.
    const double counts[3] = {std::trunc(std::fabs(double(x0) - double(x1)) / double(step)),
                              std::trunc(std::fabs(double(y0) - double(y1)) / double(step)),
                              std::trunc(std::fabs(double(z0) - double(z1)) / double(step))};
    // Checked before the conversion to int, which is undefined for values out of range.
    for (double count : counts) {
        if (!std::isfinite(count) || count > double(kMaxGridPoints))
            return out;
    }
    const double nx = counts[0] + 1.0, ny = counts[1] + 1.0, nz = counts[2] + 1.0;
    // Two faces per direction: 2 steps each way make 3 x 3 points a face, 54 in all.
    if (2.0 * (nz * ny + nz * nx + ny * nx) > double(kMaxGridPoints))
        return out;
    const int ix = int(counts[0]), iy = int(counts[1]), iz = int(counts[2]);
    // Two points of six floats make the 12; the limit above keeps the product within int.
    out.reserve(int(12.0 * (nz * ny + nz * nx + ny * nx)));
    for (int k = 0; k <= iz; ++k) {
        const float z = z0 + float(k) * step;
        for (int j = 0; j <= iy; ++j) {
            const float y = y0 + float(j) * step;
            appendPoint(out, x0, y, z, 1, 1, 0);
            appendPoint(out, x1, y, z, 1, 1, 0);
        }
    }
    for (int k = 0; k <= iz; ++k) {
        const float z = z0 + float(k) * step;
        for (int i = 0; i <= ix; ++i) {
            const float x = x0 + float(i) * step;
            appendPoint(out, x, y0, z, 1, 0, 0);
            appendPoint(out, x, y1, z, 1, 0, 0);
        }
    }
    for (int k = 0; k <= iy; ++k) {
        const float y = y0 + float(k) * step;
        for (int i = 0; i <= ix; ++i) {
            const float x = x0 + float(i) * step;
            appendPoint(out, x, y, z0, 0, 1, 0);
            appendPoint(out, x, y, z1, 0, 1, 0);
        }
    }
    return out;
}

} // namespace primitivegeometry
