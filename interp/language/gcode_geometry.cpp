// Least-squares sphere, polygon centroid and quadrilateral offset of the probing statements.
#include "interp/language/gcode_geometry.h"

#include "param/systemparam.h"
#include "interp/language/gcode_driver.h"
#include "interp/motion/cuttercompgeometry.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

// The items of parameter #number read as reals; an unknown number gives none.
std::vector<double> paramItemsAsReals(int number)
{
    std::vector<double> values;
    // The number comes from the program text, so it is checked before it indexes systemParam.
    if (number < 0 || number >= kParamCount)
        return values;
    // The lock covers the whole copy, because items refers directly into the shared table. Callers
    // then calculate on their own vector without holding the mutex.
    std::lock_guard<std::mutex> lock(paramMutex);
    const QVector<QVariant> &items = systemParam[number].item;
    values.reserve(size_t(items.size()));
    for (const QVariant &item : items)
        values.push_back(item.toDouble());
    return values;
}

} // namespace

// Gaussian elimination with full pivoting.
int gcode_driver::solveLinearSystem(double *m, double *r, int n, double *x)
{
    // m is an n by n matrix stored row by row. Both m and r are overwritten; x receives the
    // solution only when the result is 1.
    if (n < 1)
        return 0;
    std::vector<int> perm(size_t(n), 0);
    for (int i = 0; i < n - 1; ++i) {
        // Starts below any absolute value, so the first element is taken as a candidate even when
        // it is zero.
        double best = -1.0;
        int row = i;
        int col = i;
        for (int rr = i; rr < n; ++rr)
            for (int cc = i; cc < n; ++cc)
                if (std::fabs(m[rr * n + cc]) > best) {
                    best = std::fabs(m[rr * n + cc]);
                    row = rr;
                    col = cc;
                }
        // Remembers which column moved to position i, because a column swap reorders the unknowns
        // and has to be undone in x.
        perm[size_t(i)] = col;
        // True when the largest remaining element is too small to change 1.0, roughly 1e-16. The
        // matrix then counts as singular. The limit is absolute and does not scale with the data.
        if (best + 1.0 == 1.0)
            return 0;
        // Columns are swapped over all rows, finished ones included, since back-substitution reads
        // those rows again. The row swap below can start at column i, as the entries to its left
        // are no longer used.
        for (int k = 0; k < n; ++k)
            std::swap(m[k * n + i], m[k * n + col]);
        for (int k = i; k < n; ++k)
            std::swap(m[i * n + k], m[row * n + k]);
        std::swap(r[i], r[row]);
        const double pivot = m[i * n + i];
        // Scales the row as if its pivot were 1. The pivot itself and the entries below it are
        // left as they are, because nothing reads them afterwards.
        for (int k = i + 1; k < n; ++k)
            m[i * n + k] /= pivot;
        r[i] /= pivot;
        for (int rr = i + 1; rr < n; ++rr) {
            const double factor = m[rr * n + i];
            for (int k = i + 1; k < n; ++k)
                m[rr * n + k] -= factor * m[i * n + k];
            r[rr] -= factor * r[i];
        }
    }
    // The loop stops before the last row, so its pivot is tested and divided out separately. For n
    // = 1 this is the whole solution.
    const double last = m[(n - 1) * n + (n - 1)];
    if (last + 1.0 == 1.0)
        return 0;
    x[n - 1] = r[n - 1] / last;
    // Solves from the bottom up. No division is needed, since these rows were already scaled by
    // their pivots.
    for (int j = n - 2; j >= 0; --j) {
        double sum = 0.0;
        for (int k = j + 1; k < n; ++k)
            sum += m[j * n + k] * x[k];
        x[j] = r[j] - sum;
    }
    perm[size_t(n - 1)] = n - 1;
    // Undoes the column swaps in reverse order. If step 0 swapped with column 2 and step 1 did
    // too, step 1 must be reversed first.
    for (int k = n - 1; k >= 0; --k)
        if (perm[size_t(k)] != k)
            std::swap(x[k], x[perm[size_t(k)]]);
    return 1;
}

int gcode_driver::SphereLeastFit(int parameterNumber, double &x, double &y, double &z, double &radius)
{
    x = y = radius = 0.0;
    const std::vector<double> v = paramItemsAsReals(parameterNumber);
    // Twelve values are four points, the fewest that can determine a sphere. Values beyond the
    // last full x, y, z triple are ignored.
    if (v.size() < 12)
        return 0;
    const size_t m = v.size() / 3;
    double mean[3] = {};
    for (size_t i = 0; i < m; ++i)
        for (int a = 0; a < 3; ++a)
            mean[a] += v[i * 3 + size_t(a)];
    for (double &c : mean)
        c /= double(m);
    // With coordinates taken relative to the mean, the fit reduces to a 3 by 3 linear system for
    // the offset c from mean to centre: sum(d d^T) c = 0.5 sum(d |d|^2).
    double matrix[9] = {};
    double right[3] = {};
    for (size_t i = 0; i < m; ++i) {
        const double d[3] = {v[i * 3] - mean[0], v[i * 3 + 1] - mean[1], v[i * 3 + 2] - mean[2]};
        const double sq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b)
                matrix[a * 3 + b] += d[a] * d[b];
            right[a] += 0.5 * d[a] * sq;
        }
    }
    double c[3] = {};
    // Points lying in one plane make the matrix singular, apart from rounding, and then no sphere
    // is given.
    if (solveLinearSystem(matrix, right, 3, c) == 0)
        return 0;
    const double centre[3] = {mean[0] + c[0], mean[1] + c[1], mean[2] + c[2]};
    double sum = 0.0;
    for (size_t i = 0; i < m; ++i)
        for (int a = 0; a < 3; ++a) {
            const double d = v[i * 3 + size_t(a)] - centre[a];
            sum += d * d;
        }
    x = centre[0];
    y = centre[1];
    z = centre[2];
    // The radius is the root mean square distance to the centre. Six points at distance 2 along
    // the axes give sqrt(24 / 6) = 2.
    radius = std::sqrt(sum / double(m));
    return 1;
}

// A polygon of zero area has no centroid: it fails instead of giving non-finite values.
int gcode_driver::getGravityPoint(int parameterNumber, double &x, double &y)
{
    const std::vector<double> v = paramItemsAsReals(parameterNumber);
    // Three x, y pairs are the smallest polygon; an odd value at the end is ignored.
    if (v.size() < 6)
        return 0;
    const size_t count = v.size() / 2;
    const double x0 = v[0];
    const double y0 = v[1];
    double area = 0.0;
    double sx = 0.0;
    double sy = 0.0;
    // Splits the polygon into triangles that share corner 0. Their areas are signed, so concave
    // shapes work out and the direction of travel cancels in the division.
    for (size_t k = 1; k + 1 < count; ++k) {
        const double xk = v[k * 2], yk = v[k * 2 + 1];
        const double xn = v[k * 2 + 2], yn = v[k * 2 + 3];
        const double a = ((xk - x0) * (yn - y0) - (xn - x0) * (yk - y0)) / 2.0;
        area += a;
        sx += a * (x0 + xk + xn);
        sy += a * (y0 + yk + yn);
    }
    // The square (0,0), (2,0), (2,2), (0,2) gives two triangles of area 2, sx = 8 + 4 = 12 and cx
    // = 12 / 4 / 3 = 1. The check follows the division, and x and y stay untouched on failure.
    const double cx = sx / area / 3.0;
    const double cy = sy / area / 3.0;
    if (area == 0.0 || !std::isfinite(cx) || !std::isfinite(cy))
        return 0;
    x = cx;
    y = cy;
    return 1;
}

int shrinkQuad(const double in[8], double out[8], double distance, int side)
{
    int found = 0;
    for (int i = 0; i < 4; ++i) {
        // The neighbours of corner i, wrapping around: corner 0 uses 3 and 1. They are read from
        // in on every pass, so out must be a separate array, or later corners would start from
        // moved ones.
        const int q = (i + 3) % 4;
        const int r = (i + 1) % 4;
        const GeoPoint P{in[i * 2], in[i * 2 + 1]};
        const GeoPoint Q{in[q * 2], in[q * 2 + 1]};
        const GeoPoint R{in[r * 2], in[r * 2 + 1]};
        GeoLine l1, l2, o1, o2;
        // Both lines are built in corner order, so the same side flag applies to each.
        lineThroughPoints(Q, P, &l1);
        lineThroughPoints(P, R, &l2);
        offsetLine(l1, distance, side != 0, &o1);
        offsetLine(l2, distance, side != 0, &o2);
        GeoPoint meet;
        found = intersectLines(o1, o2, &meet);
        if (found == 0)
            meet = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
        out[i * 2] = meet.x;
        out[i * 2 + 1] = meet.y;
    }
    return found;
}
