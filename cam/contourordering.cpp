/*
 * Reorders contours or plain point lists to shorten the straight moves between them, and cuts a
 * point list into pieces at its corners. Both orderings run through orderByTravel, which reaches
 * either item type through the pointsOf overloads: it picks the nearest next end, then tries
 * pairwise swaps measured by travelLength. splitAtCorners works apart from these and stores the
 * headings from headingDeg in each point's z.
 */
#include "cam/contourordering.h"

#include "cam/constants.h"
#include "cam/contourchaining.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace cam;

namespace {

const QVector<QVector3D> &pointsOf(const ContourStruct &contour) { return contour.points; }
QVector<QVector3D> &pointsOf(ContourStruct &contour) { return contour.points; }
const QVector<QVector3D> &pointsOf(const QVector<QVector3D> &points) { return points; }
QVector<QVector3D> &pointsOf(QVector<QVector3D> &points) { return points; }

template <typename Item>
double travelLength(const QVector<Item> &items)
{
    // Only the gaps count, from one item's last point to the next item's first. Items must not be
    // empty, which orderByTravel ensures by leaving empty ones out.
    double length = 0.0;
    for (int i = 1; i < items.size(); ++i)
        length += distance2D(pointsOf(items[i - 1]).last(), pointsOf(items[i]).first());
    return length;
}

template <typename Item>
struct Candidate {
    int position;
    Item item;
    QVector3D first;
    QVector3D last;
};

// Greedy nearest-end order from the start, then swap passes; shared by both orderings.
template <typename Item>
QVector<Item> orderByTravel(const QVector<Item> &items, int start, double margin)
{
    if (items.isEmpty() || start < 0 || start >= items.size() || pointsOf(items[start]).isEmpty())
        return {};
    QVector<Candidate<Item>> candidates;
    for (int i = 0; i < items.size(); ++i) {
        const QVector<QVector3D> &points = pointsOf(items[i]);
        if (i != start && !points.isEmpty())
            candidates.append({i, items[i], points.first(), points.last()});
    }
    QVector<Item> result{items[start]};
    QVector3D current = pointsOf(items[start]).last();
    while (!candidates.isEmpty()) {
        int best = -1;
        bool bestReversed = false;
        double bestDistance = std::numeric_limits<double>::max();
        for (int c = 0; c < candidates.size(); ++c) {
            const double a = distance2D(current, candidates[c].first);
            const double b = distance2D(current, candidates[c].last);
            const double m = std::min(a, b);
            if (m < bestDistance) {
                bestDistance = m;
                best = c;
                // A tie keeps the stored direction. From (0,0), a candidate running (9,0) to (1,0)
                // has a = 9 and b = 1, so it is reversed and the next search starts at (9,0).
                bestReversed = b < a;
            }
        }
        // A NaN distance never compares below the maximum; if no candidate does, the loop ends and
        // the remaining ones are left out.
        if (best < 0)
            break;
        Item chosen = candidates[best].item;
        if (bestReversed) {
            QVector<QVector3D> &points = pointsOf(chosen);
            std::reverse(points.begin(), points.end());
        }
        current = pointsOf(chosen).last();
        result.append(chosen);
        candidates.remove(best);
    }

    const int n = result.size();
    if (n <= 2)
        return result;
    for (int pass = 0; pass < kSwapPassLimit; ++pass) {
        bool improved = false;
        // Starting at 1 keeps the start item first.
        for (int i = 1; i <= n - 2; ++i) {
            for (int j = i; j <= n - 1; ++j) {
                const double before = travelLength(result);
                std::swap(result[i], result[j]);
                // A swap stays only if it saves more than the margin: at 0.001, going from 25 to
                // 24.9995 is undone. Without a margin, rounding could keep equally long orders
                // swapping until the pass limit.
                if (travelLength(result) + margin < before)
                    improved = true;
                else
                    std::swap(result[i], result[j]);
            }
        }
        if (!improved)
            break;
    }
    return result;
}

float headingDeg(const QVector3D &from, const QVector3D &to)
{
    const float dx = to.x() - from.x();
    const float dy = to.y() - from.y();
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > kShortStepLength))
        return 0.0f;
    float h = float(double(std::atan2(dy, dx) * 180.0f) / kPi);
    // atan2 covers -180 to 180 degrees: a step along (0,-1) gives -90 and becomes 270.
    if (h < 0.0f)
        h += 360.0f;
    return h;
}

} // namespace

QVector<ContourStruct> orderContours(const QVector<ContourStruct> &contours, int start,
                                     double margin)
{
    QVector<ContourStruct> result = orderByTravel(contours, start, margin);
    // Set after ordering, because an item may have been reversed on the way.
    for (ContourStruct &contour : result)
        contour.endPoints = {contour.points.first(), contour.points.last()};
    return result;
}

QVector<QVector<QVector3D>> orderPointLists(const QVector<QVector<QVector3D>> &lists, int start,
                                            double margin)
{
    return orderByTravel(lists, start, margin);
}

QVector<QVector<QVector3D>> splitAtCorners(const QVector<QVector3D> &points, float thresholdDeg)
{
    if (points.size() < 2)
        return {points};
    QVector<QVector<QVector3D>> pieces;
    QVector<QVector3D> piece{points.first()};
    float previous = 0.0f;
    for (int k = 0; k + 1 < points.size(); ++k) {
        const float h = headingDeg(points[k], points[k + 1]);
        float turn = std::fabs(h - previous);
        // Headings wrap at 360: from 350 to 10 the difference is 340, but the turn is 20.
        if (turn > 180.0f)
            turn = 360.0f - turn;
        if (k > 0 && turn > thresholdDeg) {
            // The corner ends this piece with the heading that reached it and starts the next
            // piece with the heading that leaves it, so the step from it is cut too.
            piece.last().setZ(previous);
            pieces.append(piece);
            QVector3D corner = points[k];
            corner.setZ(h);
            piece = {corner};
        } else {
            // Replaces the heading of the arriving step, so a point inside a piece holds that of
            // the step leaving it. With a threshold of 10, (0,0), (10,0), (10,10) become (0,0) and
            // (10,0) with z = 0, then (10,0) and (10,10) with z = 90.
            piece.last().setZ(h);
        }
        QVector3D next = points[k + 1];
        next.setZ(h);
        piece.append(next);
        previous = h;
    }
    pieces.append(piece);
    return pieces;
}
