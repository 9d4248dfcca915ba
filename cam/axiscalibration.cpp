/*
 * Fits the parameters p0-p16 of a rotary-axis machine model to measured points. machineTransform
 * carries one point through the chain of its configuration, and transformCalibSamples turns a
 * sample list into a flat residual vector, three entries per sample, that the statistics and fits
 * are computed from. searchAxisCalib perturbs the start, calls refineAxisCalib for each trial and
 * passes the best parameters from one mask to the next; the masks say which parameters may move.
 * refineAxisCalibPlain is a fit without weights or bounds. The functions at the end solve separate
 * geometric tasks. Apart from qrand's generator, no state outlives a call.
 */
#include "cam/axiscalibration.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

enum Axis { X, Y, Z };

constexpr int kAngleParams = 4;  // p0-p3 are angles, the rest lengths

// Builds the chain of a configuration step by step, each step multiplying on the right.
struct Chain {
    // Starts as the identity. As steps multiply on the right, the step added last acts on the
    // point first.
    QMatrix4x4 m;
    void t(const QVector3D &v) { m.translate(v); }
    void t(double x, double y, double z) { m.translate(float(x), float(y), float(z)); }
    // The angle is in degrees, as QMatrix4x4::rotate expects.
    void r(double angle, Axis axis)
    {
        m.rotate(float(angle), axis == X ? 1.0f : 0.0f, axis == Y ? 1.0f : 0.0f, axis == Z ? 1.0f : 0.0f);
    }
};

double squaredSum(const QVector<double> &r)
{
    double sum = 0.0;
    for (double v : r)
        sum += v * v;
    return sum;
}

// Expects x, y, z in turn for each sample. The axis values divide by n, the total by 3n: a single
// residual (3, 0, 4) gives rmsX 3, rmsZ 4 and rms sqrt(25 / 3), about 2.89.
void fillRms(const QVector<double> &r, AxisCalibResult &result)
{
    const int n = r.size() / 3;
    // Without samples the divisions below would be by zero, so the values are set to 0.
    if (n == 0) {
        result.rms = 0.0;
        result.rmsX = result.rmsY = result.rmsZ = 0.0f;
        return;
    }
    double s[3] = {};
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            s[k] += r[3 * i + k] * r[3 * i + k];
    result.rmsX = float(std::sqrt(s[0] / n));
    result.rmsY = float(std::sqrt(s[1] / n));
    result.rmsZ = float(std::sqrt(s[2] / n));
    result.rms = std::sqrt((s[0] + s[1] + s[2]) / (3.0 * n));
}

} // namespace

// Returns the chain applied to q, the point less p11-p13 and the tool shift. Read a case from
// right to left to follow the point. In configuration 0 with all offsets and parameters 0 and a =
// 90, the point (0, 10, 0) turns about X to (0, 0, 10).
QVector3D machineTransform(const QVector3D &point, double a, double b, const AxisCalibParams &p,
                           const AxisCalibMachine &machine)
{
    const QVector3D q(float(point.x() - p[11] - machine.toolShift[0]), float(point.y() - p[12] - machine.toolShift[1]),
                      float(point.z() - p[13] - machine.toolShift[2]));
    const QVector3D w(float(machine.workOffset[0] + p[14]), float(machine.workOffset[1] + p[15]),
                      float(machine.workOffset[2] + p[16]));
    const double lx = machine.toolOffset[0];
    const double ly = machine.toolOffset[1];
    const double lz = machine.toolOffset[2];
    const QVector3D l{float(lx), float(ly), float(lz)};
    Chain c;
    // The leftmost step acts last, so the work offset and p14-p16 are subtracted in unrotated
    // coordinates.
    c.t(-w);
    // T(-q) acts first and moves q to the origin. What the rotations then swing is just the arm
    // (p7 - Lx, p8 - Ly, p9 - p10 - Lz); the T(q) further left in the chain puts the point back.
    const auto swingEnd = [&] {  // T(p7, p8, p9), T(-Lx, -Ly, -p10 - Lz), T(-q)
        c.t(p[7], p[8], p[9]);
        c.t(-lx, -ly, -p[10] - lz);
        c.t(-q);
    };
    // The same shift as swingEnd with its last two translations merged into one. p9 and p10 enter
    // only as p9 - p10 in both.
    const auto headEnd = [&] {  // T(p7, p8, p9), T(-q - (Lx, Ly, p10 + Lz))
        c.t(p[7], p[8], p[9]);
        c.t(-q - QVector3D(float(lx), float(ly), float(p[10] + lz)));
    };
    // Cases 0 to 5 have one rotary axis and ignore b. Cases 6 to 9 turn the arm with b, add q and
    // then turn the sum with a. Cases 10 to 13 swing the arm through both axes, and 14 to 18 turn
    // the point through both. p4-p6 is the shift between the two axes in cases 10 to 18.
    switch (machine.config) {
    case 0:
        c.r(a, X), c.r(-p[0], Y), c.r(-p[1], Z), c.t(-l);
        break;
    case 1:
        c.t(q), c.r(-p[1], Z), c.r(-p[0], Y), c.r(a, X), swingEnd();
        break;
    case 2:
    case 4:
        c.r(a, Y), c.r(-p[0], X), c.r(-p[1], Z), c.t(-l);
        break;
    case 3:
    case 5:
        c.t(q), c.r(-p[1], Z), c.r(-p[0], X), c.r(a, Y), swingEnd();
        break;
    case 6:
        c.r(a, Y), c.r(-p[0], X), c.r(-p[1], Z), c.t(q), c.r(-p[3], Z), c.r(-p[2], Y), c.r(b, X), headEnd();
        break;
    case 7:
        c.r(a, X), c.r(-p[0], Y), c.r(-p[1], Z), c.t(q), c.r(-p[3], Z), c.r(-p[2], X), c.r(b, Y), headEnd();
        break;
    case 8:
        c.r(a, Z), c.r(-p[0], X), c.r(-p[1], Y), c.t(q), c.r(-p[3], Z), c.r(-p[2], Y), c.r(b, X), headEnd();
        break;
    case 9:
        c.r(a, Z), c.r(-p[0], X), c.r(-p[1], Y), c.t(q), c.r(-p[3], Z), c.r(-p[2], X), c.r(b, Y), headEnd();
        break;
    case 10:
        c.t(q), c.r(-p[1], Z), c.r(-p[0], Y), c.r(a, X), c.t(p[4], p[5], p[6]), c.r(-p[3], Z), c.r(-p[2], X),
            c.r(b, Y), swingEnd();
        break;
    case 11:
        c.t(q), c.r(-p[1], Z), c.r(-p[0], X), c.r(a, Y), c.t(p[4], p[5], p[6]), c.r(-p[3], Z), c.r(-p[2], Y),
            c.r(b, X), swingEnd();
        break;
    case 12:
        c.t(q), c.r(-p[1], Y), c.r(-p[0], X), c.r(a, Z), c.t(p[4], p[5], p[6]), c.r(-p[3], Z), c.r(-p[2], Y),
            c.r(b, X), swingEnd();
        break;
    // In this chain the second X turn is p0 - p2. With a and p3 at 0 it cancels the -p0 turn to
    // its left, so p2 is the whole X tilt of the second axis and not an addition to p0.
    case 13:
        c.t(q), c.r(-p[1], Y), c.r(-p[0], X), c.r(a, Z), c.t(p[4], p[5], p[6]), c.r(-p[3], Z),
            c.r(p[0] - p[2], X), c.r(b, Y), swingEnd();
        break;
    // Here p0 - p2 stands left of the -p0 turn. With a and p3 at 0 the two add up to -p2, for
    // example 1 - 3 and -1 to -3.
    case 15:
        c.r(b, Z), c.r(p[0] - p[2], X), c.r(-p[3], Y), c.t(-p[4], -p[5], -p[6]), c.r(a, Y), c.r(-p[0], X),
            c.r(-p[1], Z), c.t(-l);
        break;
    // p3 is combined with p1 in the same way, about Z: with a and p0 at 0 the two Z turns add up
    // to -p3.
    case 16:
        c.r(b, Y), c.r(-p[2], X), c.r(p[1] - p[3], Z), c.t(-p[4], -p[5], -p[6]), c.r(a, X), c.r(-p[0], Y),
            c.r(-p[1], Z), c.t(-l);
        break;
    case 17:
        c.r(b, X), c.r(-p[2], Y), c.r(p[1] - p[3], Z), c.t(-p[4], -p[5], -p[6]), c.r(a, Y), c.r(-p[0], X),
            c.r(-p[1], Z), c.t(-l);
        break;
    case 18:
        c.r(b, X), c.r(-p[2], X), c.r(-p[3], Y), c.t(-p[4], -p[5], -p[6]), c.r(a, Z), c.r(-p[0], X),
            c.r(-p[1], Z), c.t(-l);
        break;
    // With a at 0 the two Y turns add up to -p3.
    default:  // 14 and every code outside 0 to 18
        c.r(b, Z), c.r(-p[2], X), c.r(p[0] - p[3], Y), c.t(-p[4], -p[5], -p[6]), c.r(a, X), c.r(-p[0], Y),
            c.r(-p[1], Z), c.t(-l);
        break;
    }
    return c.m.map(q);
}

// Entries 3i, 3i + 1 and 3i + 2 are the x, y and z differences of sample i from the reference. The
// other functions rely on this order.
QVector<double> transformCalibSamples(const QVector<AxisCalibSampleStruct> &samples, const AxisCalibParams &p,
                                      const QVector3D &reference, const AxisCalibMachine &machine)
{
    QVector<double> r;
    r.reserve(samples.size() * 3);
    for (const AxisCalibSampleStruct &s : samples) {
        const QVector3D d = machineTransform(QVector3D(s.x, s.y, s.z), s.angleA, s.angleB, p, machine) - reference;
        r << double(d.x()) << double(d.y()) << double(d.z());
    }
    return r;
}

AxisCalibStatistics evaluateAxisCalib(const QVector<AxisCalibSampleStruct> &samples, const AxisCalibParams &p,
                                      const QVector3D &reference, const AxisCalibMachine &machine)
{
    AxisCalibStatistics st;
    const QVector<double> r = transformCalibSamples(samples, p, reference, machine);
    const int n = samples.size();
    // The seeding below reads the first three residuals, so an empty list has to leave here with
    // the default statistics.
    if (n == 0)
        return st;
    AxisCalibResult rms;
    fillRms(r, rms);
    st.rmsX = rms.rmsX, st.rmsY = rms.rmsY, st.rmsZ = rms.rmsZ, st.rms = rms.rms;
    // Seeded from the first sample and not from 0, so that an axis whose differences are all
    // negative still gets a negative largest value.
    for (int k = 0; k < 3; ++k)
        st.largest[k] = st.smallest[k] = float(r[k]);
    for (int i = 0; i < n; ++i) {
        const double *d = &r[3 * i];
        for (int k = 0; k < 3; ++k) {
            st.largest[k] = std::max(st.largest[k], float(d[k]));
            st.smallest[k] = std::min(st.smallest[k], float(d[k]));
        }
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // The first sample is taken even when its length is 0. The strict comparison keeps the
        // earliest of equally long differences.
        if (st.worstSample < 0 || length > st.largestLength) {
            st.largestLength = length;
            // Sample numbers count from 1.
            st.worstSample = i + 1;
            for (int k = 0; k < 3; ++k)
                st.worst[k] = float(d[k]);
        }
    }
    return st;
}

// Position j in the result is the column of a free parameter in the equations, and its value is
// the index in the full parameter set; the fits use it to convert between the two.
QVector<int> freeParameterIndices(const AxisCalibMask &mask)
{
    QVector<int> indices;
    for (int i = 0; i < kAxisCalibParamCount; ++i)
        if (mask[i])
            indices << i;
    return indices;
}

// Gaussian elimination with row exchange, done in place: a is destroyed, and after a false return
// x holds no usable solution. For 2x + y = 5 and x + 3y = 10 the first row becomes x + 0.5y = 2.5,
// the second 2.5y = 7.5, so y = 3 and x = 2.5 - 1.5 = 1.
bool solveLinearSystem(QVector<QVector<double>> &a, const QVector<double> &rhs, QVector<double> &x)
{
    x = rhs;
    const int k = a.size();
    if (x.size() != k)
        return false;
    for (const QVector<double> &row : a)
        if (row.size() != k)
            return false;
    for (int c = 0; c < k; ++c) {
        int pivot = c;
        for (int r = c + 1; r < k; ++r)
            if (std::abs(a[r][c]) > std::abs(a[pivot][c]))
                pivot = r;
        // Written as a negated comparison so that a NaN pivot is refused as well as one too small
        // to divide by.
        if (!(std::abs(a[pivot][c]) >= 1e-18))
            return false;
        std::swap(a[pivot], a[c]);
        std::swap(x[pivot], x[c]);
        const double d = a[c][c];
        for (int j = c; j < k; ++j)
            a[c][j] /= d;
        x[c] /= d;
        for (int r = c + 1; r < k; ++r) {
            const double f = a[r][c];
            if (std::abs(f) < 1e-30)
                continue;
            for (int j = c; j < k; ++j)
                a[r][j] -= f * a[c][j];
            x[r] -= f * x[c];
        }
    }
    // Back substitution from the last row up. The rows were scaled to a diagonal of 1, so no
    // division is left to do.
    for (int r = k - 1; r >= 0; --r)
        for (int j = r + 1; j < k; ++j)
            x[r] -= a[r][j] * x[j];
    return true;
}

// Damped least squares (Levenberg-Marquardt): each round linearises the residuals around p, solves
// for a step and keeps it only if the cost falls. Parameters outside the mask keep their start
// values. A null bounds pointer means no limits.
AxisCalibResult refineAxisCalib(const QVector<AxisCalibSampleStruct> &samples, const AxisCalibParams &start,
                                const AxisCalibMask &mask, const QVector3D &reference,
                                const AxisCalibBounds *bounds, const AxisCalibSettings &settings,
                                const AxisCalibMachine &machine)
{
    AxisCalibResult result;
    result.params = start;
    const QVector<int> freeSet = freeParameterIndices(mask);
    // With nothing to fit, the start comes back without cost or rms computed; a caller that needs
    // them has to evaluate the parameters itself.
    if (freeSet.isEmpty())
        return result;
    const int k = freeSet.size();
    AxisCalibParams p = start;
    QVector<double> r = transformCalibSamples(samples, p, reference, machine);
    double cost = 0.5 * squaredSum(r);
    double lambda = settings.initialDamping;
    QVector<double> scale(k);
    for (int j = 0; j < k; ++j)
        scale[j] = freeSet[j] < kAngleParams ? settings.stepScaleAngle : settings.stepScaleLength;
    int iterations = 0;
    for (int iteration = 0; iteration < settings.maxIterations; ++iteration) {
        // Counts rounds that end in a failed solve or a rejected step as well.
        ++iterations;
        r = transformCalibSamples(samples, p, reference, machine);
        const int m = r.size();
        // Stored by parameter first: jac[j] is the column of the j-th free parameter over all
        // residuals.
        QVector<QVector<double>> jac(k, QVector<double>(m));
        for (int j = 0; j < k; ++j) {
            const int i = freeSet[j];
            // The step grows with the parameter, and the added 1 keeps it above zero at p = 0. A
            // length of 99 is varied by 100 times diffStepLength to both sides.
            const double h = (std::abs(p[i]) + 1.0) * (i < kAngleParams ? settings.diffStepAngle : settings.diffStepLength);
            AxisCalibParams plus = p;
            AxisCalibParams minus = p;
            plus[i] += h;
            minus[i] -= h;
            const QVector<double> rp = transformCalibSamples(samples, plus, reference, machine);
            const QVector<double> rm = transformCalibSamples(samples, minus, reference, machine);
            for (int e = 0; e < m; ++e)
                jac[j][e] = (rp[e] - rm[e]) / (2.0 * h);
        }
        QVector<double> wr = r;
        for (int e = 0; e < m; ++e) {
            // A residual beyond the limit is scaled back to the limit, so single bad samples pull
            // less: with a limit of 0.5 a residual of 2 gets the weight 0.25 and counts as 0.5.
            // The cost that decides on a step uses unweighted residuals.
            const double w = std::abs(r[e]) <= settings.huberLimit ? 1.0 : settings.huberLimit / std::abs(r[e]);
            wr[e] *= w;
            for (int j = 0; j < k; ++j)
                jac[j][e] *= w;
        }
        QVector<QVector<double>> a(k, QVector<double>(k, 0.0));
        QVector<double> g(k, 0.0);
        for (int j = 0; j < k; ++j) {
            for (int l = 0; l < k; ++l) {
                double sum = 0.0;
                for (int e = 0; e < m; ++e)
                    sum += jac[j][e] * jac[l][e];
                a[j][l] = sum * scale[j] * scale[l];
            }
            double sum = 0.0;
            for (int e = 0; e < m; ++e)
                sum += jac[j][e] * wr[e];
            g[j] = sum * scale[j];
            // Besides shortening the step, the damping keeps the matrix solvable when parameters
            // cannot be told apart, such as p9 and p10, which act only through their difference.
            a[j][j] += lambda;
        }
        QVector<double> minusG(k);
        for (int j = 0; j < k; ++j)
            minusG[j] = -g[j];
        QVector<double> delta;
        // A failed solve uses up this round; the next one repeats it from the same p with five
        // times the damping, at most 1e9.
        if (!solveLinearSystem(a, minusG, delta)) {
            lambda = std::min(5.0 * lambda, 1e9);
            continue;
        }
        AxisCalibParams trial = p;
        for (int j = 0; j < k; ++j) {
            const int i = freeSet[j];
            trial[i] += delta[j] / scale[j];
            // A bounds list shorter than the parameter index leaves that parameter unlimited.
            if (bounds) {
                if (i < bounds->lower.size())
                    trial[i] = std::max(trial[i], bounds->lower[i]);
                if (i < bounds->upper.size())
                    trial[i] = std::min(trial[i], bounds->upper[i]);
            }
        }
        const QVector<double> rt = transformCalibSamples(samples, trial, reference, machine);
        const double newCost = 0.5 * squaredSum(rt);
        double predicted = 0.0;
        double stepLength = 0.0;
        for (int j = 0; j < k; ++j) {
            // Sums to the cost decrease that the linearised, weighted residuals promise. With one
            // parameter, a curvature of 3, lambda = 1 and g = -8, delta is 8 / 4 = 2 and the
            // prediction 0.5 * 2 * (2 + 8) = 10.
            predicted += delta[j] * (lambda * delta[j] - g[j]);
            stepLength += delta[j] * delta[j];
        }
        predicted *= 0.5;
        // Compares the real decrease with the predicted one. An unusable prediction gives -1,
        // which raises the damping below.
        const double rho = predicted > 0.0 ? (cost - newCost) / predicted : -1.0;
        // Only a real decrease is accepted; a NaN cost fails the comparison and is rejected. A
        // ratio above 0.75 loosens the damping, one below 0.25 tightens it, and between them it
        // stays.
        if (newCost < cost) {
            p = trial;
            r = rt;
            cost = newCost;
            if (rho > 0.75)
                lambda = std::max(0.33 * lambda, 1e-9);
            else if (rho < 0.25)
                lambda = std::min(2.5 * lambda, 1e9);
            // Tested after accepted steps only, since a short rejected step just shows strong
            // damping. The length is that of delta, before the division by the scales.
            if (std::sqrt(stepLength) < settings.stopStep)
                break;
        } else {
            // p stays, so the next round tries a shorter step from the same point.
            lambda = std::min(2.5 * lambda, 1e9);
        }
    }
    result.params = p;
    const QVector<double> rf = transformCalibSamples(samples, p, reference, machine);
    fillRms(rf, result);
    result.cost = 0.5 * squaredSum(rf);
    result.iterations = iterations;
    return result;
}

// Runs the masks as successive stages, each starting from the best parameters of the one before.
// Returns the cheapest stage result; with no masks or no trials that is the start itself with
// infinite cost.
AxisCalibResult searchAxisCalib(const QVector<AxisCalibSampleStruct> &samples, const AxisCalibParams &start,
                                const QVector<AxisCalibMask> &masks, const QVector3D &reference, int trials,
                                const AxisCalibBounds &bounds, const AxisCalibSettings &settings,
                                const AxisCalibMachine &machine)
{
    AxisCalibMask perturbable{};
    for (const AxisCalibMask &mask : masks)
        for (int i = 0; i < kAxisCalibParamCount; ++i)
            perturbable[i] = perturbable[i] || mask[i];
    AxisCalibResult result;
    result.params = start;
    result.cost = std::numeric_limits<double>::infinity();
    AxisCalibParams base = start;
    for (const AxisCalibMask &mask : masks) {
        AxisCalibResult stageBest;
        stageBest.params = base;
        stageBest.cost = std::numeric_limits<double>::infinity();
        for (int t = 0; t < trials; ++t) {
            AxisCalibParams trial = base;
            // Trial 0 refines the unchanged base, so the random starts can only add to what a
            // plain refinement finds.
            if (t > 0) {
                for (int i = 0; i < kAxisCalibParamCount; ++i) {
                    if (!perturbable[i])
                        continue;
                    QT_WARNING_PUSH
                    QT_WARNING_DISABLE_DEPRECATED
                    const double step = double(qrand() % 2001 - 1000) / 1000.0;
                    QT_WARNING_POP
                    trial[i] = base[i] + (i < kAngleParams ? step : 2.0 * step);
                }
                // Parameters freed only in other stages go back to the base. Their random numbers
                // are drawn all the same, so each perturbed trial uses equally many draws whatever
                // the stage.
                for (int i = 0; i < kAxisCalibParamCount; ++i)
                    if (!mask[i])
                        trial[i] = base[i];
            }
            const AxisCalibResult refined =
                refineAxisCalib(samples, trial, mask, reference, &bounds, settings, machine);
            AxisCalibResult candidate;
            for (int i = 0; i < kAxisCalibParamCount; ++i)
                candidate.params[i] = mask[i] ? refined.params[i] : trial[i];
            // Evaluated again here because a refinement with an empty mask returns without cost or
            // rms.
            const QVector<double> r = transformCalibSamples(samples, candidate.params, reference, machine);
            candidate.cost = 0.5 * squaredSum(r);
            fillRms(r, candidate);
            candidate.iterations = refined.iterations;
            // The strict comparison keeps the earlier of equal trials and never lets a NaN cost
            // win.
            if (candidate.cost < stageBest.cost)
                stageBest = candidate;
        }
        if (stageBest.cost < result.cost)
            result = stageBest;
        base = stageBest.params;
    }
    return result;
}

// Frees the parameters among p0-p13 that appear in the chain of the configuration in
// machineTransform, so a changed chain needs a matching change here. A code outside 0 to 18 frees
// nothing, although the transform still gives it a chain.
AxisCalibMask currentModelMask(int config)
{
    AxisCalibMask m{};
    const auto set = [&m](int from, int to) {
        for (int i = from; i <= to; ++i)
            m[i] = true;
    };
    switch (config) {
    case 0: case 2: case 4: set(0, 1), set(11, 13); break;
    case 1: case 3: case 5: set(0, 1), set(7, 13); break;
    case 6: case 7: case 8: case 9: set(0, 3), set(7, 13); break;
    case 10: case 11: case 12: case 13: set(0, 13); break;
    case 14: case 15: case 16: case 17: case 18: set(0, 6), set(11, 13); break;
    default: break;
    }
    return m;
}

// The machine interpreter also fits p14-p16. In configurations 1, 3, 5 and 10 to 13 it holds
// p11-p13 fixed in exchange: there q survives only as an unrotated shift, so p11 and p14 act only
// through their sum and could not be separated. In the others q is rotated, which tells them
// apart.
AxisCalibMask freeParameterMask(int config, bool machineInterpreter)
{
    if (!machineInterpreter)
        return currentModelMask(config);
    AxisCalibMask m{};
    const auto set = [&m](int from, int to) {
        for (int i = from; i <= to; ++i)
            m[i] = true;
    };
    switch (config) {
    case 0: case 2: case 4: set(0, 1), set(11, 16); break;
    case 1: case 3: case 5: set(0, 1), set(7, 10), set(14, 16); break;
    case 6: case 7: case 8: case 9: set(0, 3), set(7, 16); break;
    case 10: case 11: case 12: case 13: set(0, 10), set(14, 16); break;
    case 14: case 15: case 16: case 17: case 18: set(0, 6), set(11, 16); break;
    default: break;
    }
    return m;
}

// The same scheme as refineAxisCalib with all residuals at full weight, one difference step for
// angles and lengths, and no bounds or step scales. An empty mask again returns the start without
// cost or rms.
AxisCalibResult refineAxisCalibPlain(const QVector<AxisCalibSampleStruct> &samples, const AxisCalibParams &start,
                                     const AxisCalibMask &mask, const QVector3D &reference, int maxIterations,
                                     double initialDamping, double tolerance, const AxisCalibMachine &machine)
{
    AxisCalibResult result;
    result.params = start;
    const QVector<int> freeSet = freeParameterIndices(mask);
    if (freeSet.isEmpty())
        return result;
    const int k = freeSet.size();
    AxisCalibParams p = start;
    double cost = 0.5 * squaredSum(transformCalibSamples(samples, p, reference, machine));
    double lambda = initialDamping;
    int iterations = 0;
    for (int iteration = 0; iteration < maxIterations; ++iteration) {
        ++iterations;
        const QVector<double> r = transformCalibSamples(samples, p, reference, machine);
        const int m = r.size();
        QVector<QVector<double>> jac(k, QVector<double>(m));
        for (int j = 0; j < k; ++j) {
            const int i = freeSet[j];
            const double h = (std::abs(p[i]) + 1.0) * 1e-6;
            AxisCalibParams plus = p;
            AxisCalibParams minus = p;
            plus[i] += h;
            minus[i] -= h;
            const QVector<double> rp = transformCalibSamples(samples, plus, reference, machine);
            const QVector<double> rm = transformCalibSamples(samples, minus, reference, machine);
            for (int e = 0; e < m; ++e)
                jac[j][e] = (rp[e] - rm[e]) / (2.0 * h);
        }
        QVector<QVector<double>> a(k, QVector<double>(k, 0.0));
        QVector<double> minusG(k, 0.0);
        for (int j = 0; j < k; ++j) {
            for (int l = 0; l < k; ++l)
                for (int e = 0; e < m; ++e)
                    a[j][l] += jac[j][e] * jac[l][e];
            // Accumulates the negated gradient directly, ready as the right-hand side.
            for (int e = 0; e < m; ++e)
                minusG[j] -= jac[j][e] * r[e];
            a[j][j] += lambda;
        }
        QVector<double> delta;
        if (!solveLinearSystem(a, minusG, delta)) {
            lambda *= 10.0;
            continue;
        }
        AxisCalibParams trial = p;
        double stepLength = 0.0;
        for (int j = 0; j < k; ++j) {
            trial[freeSet[j]] += delta[j];
            stepLength += delta[j] * delta[j];
        }
        const double newCost = 0.5 * squaredSum(transformCalibSamples(samples, trial, reference, machine));
        // Each accepted step cuts the damping to a third and each rejected one multiplies it by
        // five, without weighing how good the prediction was.
        if (newCost < cost) {
            p = trial;
            cost = newCost;
            if (std::sqrt(stepLength) < tolerance)
                break;
            lambda = std::max(0.33 * lambda, 1e-9);
        } else {
            lambda = std::min(5.0 * lambda, 1e9);
        }
    }
    result.params = p;
    const QVector<double> rf = transformCalibSamples(samples, p, reference, machine);
    fillRms(rf, result);
    result.cost = 0.5 * squaredSum(rf);
    result.iterations = iterations;
    return result;
}

// Follows the axis line through point to where coordinate kind (0 X, 1 Y, 2 Z) equals target. The
// angles are in radians, unlike those of the transforms. For kind 0 with alpha = 0, cos(beta) =
// 0.8 and sin(beta) = 0.6, the origin and target 4 give s = 5 and the result (4, 3, 0). Any other
// kind returns point unchanged.
QVector3D solveAxisCentre(int kind, const QVector3D &point, double alpha, double beta, double target)
{
    double d[3];
    const char *message = nullptr;
    switch (kind) {
    case 0:
        d[0] = std::cos(alpha) * std::cos(beta), d[1] = std::cos(alpha) * std::sin(beta), d[2] = -std::sin(alpha);
        message = "A轴方向近似平行YZ平面，无法根据X反算轴心";
        break;
    case 1:
        d[0] = -std::sin(beta) * std::cos(alpha), d[1] = std::cos(alpha) * std::cos(beta), d[2] = std::sin(alpha);
        message = "B轴方向近似平行XZ平面，无法根据Y反算轴心";
        break;
    case 2:
        d[0] = std::sin(beta) * std::cos(alpha), d[1] = -std::sin(alpha), d[2] = std::cos(alpha) * std::cos(beta);
        message = "C轴方向近似平行XY平面，无法根据Z反算轴心";
        break;
    default:
        return point;
    }
    // A line almost parallel to the plane of the target coordinate has no usable crossing, and the
    // division below would blow up.
    if (std::abs(d[kind]) < 1e-12)
        throw std::runtime_error(message);
    const double p[3] = {point.x(), point.y(), point.z()};
    const double s = (target - p[kind]) / d[kind];
    return QVector3D(float(p[0] + s * d[0]), float(p[1] + s * d[1]), float(p[2] + s * d[2]));
}

namespace {

// Inverts R(b, second) * R(a, first), so v is turned back by b first and then by a. For a = 90
// about X and b = 0, the vector (0, 0, 1) becomes (0, 1, 0).
QVector3D inverseRotate(double a, Axis first, double b, Axis second, const QVector3D &v)
{
    Chain c;
    c.r(b, second);
    c.r(a, first);
    return c.m.inverted().mapVector(v);
}

} // namespace

// In all three functions b belongs to the axis named first: b turns about Z and a about Y here,
// while the next two turn a about X and b about Z or Y.
QVector3D inverseRotateCB(double a, double b, const QVector3D &v) { return inverseRotate(a, Y, b, Z, v); }
QVector3D inverseRotateCA(double a, double b, const QVector3D &v) { return inverseRotate(a, X, b, Z, v); }
QVector3D inverseRotateBA(double a, double b, const QVector3D &v) { return inverseRotate(a, X, b, Y, v); }

// Undoes the chain of configuration 15 in machineTransform step by step in reverse order, provided
// the tool offset, tool shift, work offset and p14-p16 are 0. Changing one of the two chains
// breaks this round trip.
QVector3D machineTransformForward(const QVector3D &point, double a, double b, const AxisCalibParams &p)
{
    Chain c;
    c.t(p[11], p[12], p[13]);
    c.r(p[1], Z), c.r(p[0], X), c.r(-a, Y);
    c.t(p[4], p[5], p[6]);
    c.r(p[3], Y), c.r(p[2] - p[0], X), c.r(-b, Z);
    return c.m.map(point);
}
