// The tool-path view feed: each displayed segment becomes one or more coloured lines in the
// view's frame, collected per status refresh and handed to the 3D view through the feed the
// shell installs; the layout statistics are updated from the same points. GUI thread.
#include "machine/machineparams.h"
#include "machine/vorn1system.h"

#include "param/paramnumbers.h"
#include "param/parselist.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace {

// Rotary travel below this counts as none, so rounding noise in a linear move does not send it
// into the subdivision.
constexpr double kRotaryEpsilon = 1e-9;
// Type 1 shades feed lines grey by height and is never subdivided; the other non-zero types shade
// them green by radius.
constexpr int kReliefType = 1;
constexpr int kUnknownType = 0;

// Built on first use, so a feed can be installed at any point of start-up. No lock guards it, so
// install and use belong on the same thread.
TrackViewFeed &installedFeed()
{
    static TrackViewFeed feed;
    return feed;
}

// Only the attached callback is tested, and an empty feed reads as no view. Callers use clear and
// append straight after this test, so a feed that supplies attached must supply those two as well.
bool viewAttached()
{
    const TrackViewFeed &feed = installedFeed();
    return feed.attached && feed.attached();
}

// (v - low) / (high - low) clamped to 0..1; 1 when the limits are equal.
float level(double v, double low, double high)
{
    // Equal limits would divide by zero below.
    if (high == low)
        return 1.0f;
    // With limits 10 and 30, a value of 15 gives 0.25 and a value of 40 is held at 1.
    return float(std::clamp((v - low) / (high - low), 0.0, 1.0));
}

// Distance from the given axis: that axis's own coordinate is left out. Any number other than 0
// and 1 is taken as the third axis.
double radiusAbout(int axis, const double p[3])
{
    if (axis == 0)
        return std::hypot(p[1], p[2]);
    if (axis == 1)
        return std::hypot(p[0], p[2]);
    return std::hypot(p[0], p[1]);
}

struct Colour {
    float r, g, b;
};

// One vertex is ten floats: position, colour and four zeros. Whoever reads or builds these lists
// has to keep the same stride.
void appendVertex(QVector<float> &out, const double p[3], Colour c)
{
    out << float(p[0]) << float(p[1]) << float(p[2]) << c.r << c.g << c.b << 0.0f << 0.0f << 0.0f << 0.0f;
}

// Extents of #336 with strict comparisons; minimum and maximum are tested independently.
void widen(int minItem, int maxItem, double v)
{
    // A value that is not a number fails both tests and leaves the extents alone.
    if (v < machineParam(::kLayoutStatsParam, minItem).toDouble())
        storeMachineParam(::kLayoutStatsParam, minItem, float(v));
    if (v > machineParam(::kLayoutStatsParam, maxItem).toDouble())
        storeMachineParam(::kLayoutStatsParam, maxItem, float(v));
}

bool tilted(const PARSEBLOCK &block) { return block.gCodes[GroupRotation] == kGCode68_2; }

} // namespace

// Replaces the whole feed; installing an empty one detaches the view.
void setTrackViewFeed(TrackViewFeed feed) { installedFeed() = std::move(feed); }

// Works from a locked copy of the segment: offsets and base point first, then the programmed
// extents, then one or more lines queued for updateTrackView. Nothing is sent to the view here.
void VORN1System::updateLayoutStatistics(const PARSELIST *displayed)
{
    // Once the layout is marked known, segments add neither statistics nor lines.
    if (machineParam(kLayoutParam, machine::kLayoutKnownItem).toBool() || !viewAttached() || !displayed)
        return;
    // The consumer writes ids and block positions under the queue lock: work on a copy.
    PARSELIST copy;
    bool hasNext = false;
    double nextPosition[6] = {};
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        // The copy still carries the list's next pointer, which must not be followed after the
        // lock is released. The one thing needed from the next segment, its block position, is
        // therefore taken here.
        copy = *displayed;
        if (const PARSELIST *next = displayed->next) {
            hasNext = true;
            std::copy(next->block.blockPosition, next->block.blockPosition + 6, nextPosition);
        }
    }
    const PARSELIST *segment = &copy;
    if (segment->segmentType == SegmentProbe || segment->segmentType == SegmentSyncOutput)
        return;
    // 0 or less: every segment.
    const int interval = machineParam(::kTrackSamplingParam, 0).toInt();
    // An interval of 5 keeps ids 0, 5, 10 and so on. A skipped segment leaves a gap, because each
    // drawn line begins at its own segment's start, and its end is missing from the extents too.
    if (interval > 0 && segment->id % interval != 0)
        return;

    const PARSEBLOCK &block = segment->block;
    const bool rtcp = machineParam(::kMotionParam, ::kRtcpOnItem).toBool();
    const bool tiltedPlane = tilted(block);
    const bool feed = segment->subtype == SubtypeFeed;
    const int type = machineParam(kLayoutParam, machine::kToolPathTypeItem).toInt();

    // 2. Offsets: W work offset + G52, Q the start in program coordinates.
    double t[6];
    toolOffsetVector(block.lengthCompCode, block.lengthCompNumber, block.plane, t);
    double w[6] = {}, centre[6] = {}, jointOffset[3] = {}, q[6];
    // An index outside the table leaves the work offset at zero, so only the G52 shift is added
    // below.
    if (block.workOffsetIndex >= 0 && block.workOffsetIndex < ::kWorkOffsetCount)
        machineParamDoubles(kWorkOffsetFirstParam + block.workOffsetIndex, 0, 6, w);
    machineParamDoubles(kFixedShiftParam, 0, 6, centre);
    machineParamDoubles(kCoordinatesParam, ::kJointOffsetCoordItem, 3, jointOffset);
    for (int i = 0; i < 6; ++i) {
        w[i] += block.localShift[i];
        // A start of 150 with a work offset of 100, a G52 shift of 5 and the other offsets zero
        // gives 45. From here on w includes the G52 shift.
        q[i] = segment->startPosition[i] - w[i] - centre[i] - block.axisOffset[i] - t[i];
    }

    // 3. The record of every line of the segment.
    TrackFeedSegment record;
    record.sequence = machineParam(kSequenceStateParam, kSequenceEntryItem).toInt();
    // While the macro flag is set, the line number comes from the block's file line instead of its
    // program line.
    record.line = machineParam(kRunFlagsParam, kMacroParseItem).toBool() ? block.fileLine : block.line;
    record.position = qint64(block.position);
    record.lengthCompCode = block.lengthCompCode;
    record.lengthCompNumber = block.lengthCompNumber;
    record.lengthCompPlane = block.plane;
    record.workOffsetIndex = block.workOffsetIndex;
    std::copy(block.axisOffset, block.axisOffset + 6, record.coordinateOffset);
    std::copy(block.localShift, block.localShift + 6, record.g52Shift);

    // 4. Base point P, start angles and travels.
    double p[3];
    for (int i = 0; i < 3; ++i) {
        if (rtcp)
            p[i] = q[i];
        else if (tiltedPlane)
            p[i] = q[i] - block.localShift[i];
        else
            p[i] = segment->startPosition[i] - centre[i] - block.axisOffset[i] + jointOffset[i];
    }
    const double *d = segment->axisDelta;
    const double a0[3] = {segment->startPosition[3], segment->startPosition[4], segment->startPosition[5]};

    // 5. Programmed extents.
    if (feed) {
        double end[6];
        if (type == kReliefType && rtcp) {
            // The transform works in place, so the end point is read back from pose before the
            // tool offset and shift are removed.
            float pose[3] = {float(p[0] + d[0]), float(p[1] + d[1]), float(p[2] + d[2])};
            const float angles[3] = {float(a0[0]), float(a0[1]), float(a0[2])};
            Forwardkinematics(pose, angles, 1, 1);
            double shift[3];
            machineParamDoubles(kLocalShiftParam, 0, 3, shift);
            for (int i = 0; i < 3; ++i)
                end[i] = double(pose[i]) - t[i] - shift[i];
            for (int i = 3; i < 6; ++i)
                end[i] = a0[i - 3] + d[i];
        } else if (type == kReliefType && tiltedPlane) {
            // A block position is where its segment starts, so the next segment's position serves
            // as this one's end. The last segment in the list has no next and falls back to its
            // own.
            std::copy(hasNext ? nextPosition : block.blockPosition, (hasNext ? nextPosition : block.blockPosition) + 6,
                      end);
        } else {
            for (int i = 0; i < 6; ++i)
                end[i] = q[i] + d[i];
            const double rotationCentre[2] = {block.rotationCentre(0), block.rotationCentre(1)};
            rotateInPlane(block.plane, block.rotationAngle(0), rotationCentre, end, false);
        }
        // Items 0 to 5 hold the minima and 6 to 11 the maxima. Only end points count, so the point
        // a rapid move reaches before the first feed is not included.
        for (int i = 0; i < 6; ++i)
            widen(i, 6 + i, end[i]);
    }

    // 6. Lines: one, or n pieces of a rotary move each turned with its own angles.
    int n = 1;
    if (type != kReliefType
        && (std::fabs(d[3]) >= kRotaryEpsilon || std::fabs(d[4]) >= kRotaryEpsilon || std::fabs(d[5]) >= kRotaryEpsilon)) {
        const double da = std::fabs(d[3]), db = std::fabs(d[4]), dc = std::fabs(d[5]);
        const double largest = da > db && da > dc ? da : db > da && db > dc ? db : dc;
        // A travel of 12 with a step of 5 gives int(2.4) + 1 = 3 pieces. The limit is lowered by
        // one to leave room for that added piece.
        const double step = machineParam(::kMotionParam, ::kRotaryStepItem).toDouble();
        // A step of 0 or less draws the move as one line; very small steps are bounded.
        if (step > 0.0 && std::isfinite(largest / step))
            n = int(std::min(largest / step, double(machine::kMaxRotarySubdivisions - 1))) + 1;
    }

    const double wallLow = machineParam(kLayoutParam, machine::kWallMinItem).toDouble();
    const double wallHigh = machineParam(kLayoutParam, machine::kWallMinItem + 1).toDouble();
    const int drawAxis = machineParam(::kLayoutStatsParam, machine::kDrawAxisItem).toInt();
    for (int k = 0; k < n; ++k) {
        double s[3], e[3], sAngles[3], eAngles[3];
        for (int i = 0; i < 3; ++i) {
            // Both ends are computed from the base point, not summed piece by piece, so one
            // piece's end equals the next one's start exactly and no rounding builds up. With d =
            // 30 and n = 3, piece 1 runs from 10 to 20 beyond the base.
            s[i] = p[i] + k * d[i] / n;
            e[i] = p[i] + (k + 1) * d[i] / n;
            sAngles[i] = a0[i] + k * d[3 + i] / n;
            eAngles[i] = a0[i] + (k + 1) * d[3 + i] / n;
        }
        float ts[3] = {float(s[0]), float(s[1]), float(s[2])};
        float te[3] = {float(e[0]), float(e[1]), float(e[2])};
        // Each end is turned with the angles reached there, which bends a straight programmed line
        // into a chain of short chords.
        rtcpTransformPoint(ts, float(sAngles[0]), float(sAngles[1]), float(sAngles[2]), 1);
        rtcpTransformPoint(te, float(eAngles[0]), float(eAngles[1]), float(eAngles[2]), 1);
        const double drawnS[3] = {ts[0], ts[1], ts[2]};
        const double drawnE[3] = {te[0], te[1], te[2]};

        // 8. Statistics points.
        double statS[3], statE[3];
        for (int i = 0; i < 3; ++i) {
            const bool transformed = type == kReliefType || rtcp || tiltedPlane;
            statS[i] = transformed ? drawnS[i] : s[i] + w[i];
            statE[i] = transformed ? drawnE[i] : e[i] + w[i];
        }

        // 7. Colours.
        Colour cs{0, 0, 1}, ce{0, 0, 1};
        if (!feed) {
            cs = ce = type == kReliefType ? Colour{1, 0, 0} : Colour{0, 0, 1};
        } else if (type == kUnknownType) {
            cs = ce = Colour{1, 1, 1};
        } else if (type == kReliefType) {
            // This type is never subdivided, so s and e are the ends of the whole segment and the
            // heights may be taken from q and d directly.
            double hs, he;
            if (rtcp) {
                const float angles[3] = {float(a0[0]), float(a0[1]), float(a0[2])};
                float ps[3] = {float(s[0]), float(s[1]), float(s[2])};
                float pe[3] = {float(e[0]), float(e[1]), float(e[2])};
                Forwardkinematics(ps, angles, 0, 1);
                Forwardkinematics(pe, angles, 0, 1);
                hs = ps[2] - w[2] - t[2];
                he = pe[2] - w[2] - t[2];
            } else if (tiltedPlane) {
                hs = block.blockPosition[2];
                he = hasNext ? nextPosition[2] : hs + d[2];
            } else {
                hs = q[2];
                he = q[2] + d[2];
            }
            const float ls = level(hs, wallLow, wallHigh), le = level(he, wallLow, wallHigh);
            cs = Colour{ls, ls, ls};
            ce = Colour{le, le, le};
        } else {
            // The wall limits are radii here, measured about the chosen draw axis, whereas the
            // relief branch uses the same two items as heights.
            cs = Colour{0, level(radiusAbout(drawAxis, statS), wallLow, wallHigh), 0};
            ce = Colour{0, level(radiusAbout(drawAxis, statE), wallLow, wallHigh), 0};
        }
        // Two vertices and one record go in together. Keep the three appends paired, or the
        // records no longer match their lines; all pieces of a split move carry the same record.
        appendVertex(pendingTrackVertices, drawnS, cs);
        appendVertex(pendingTrackVertices, drawnE, ce);
        pendingTrackSegments.append(record);

        // Every piece's end is measured, so the bulge of a turning move between its two ends is
        // caught as well. The first group stores three minima and then three maxima, while the
        // radii are stored as a minimum and maximum pair per axis: axis 1 uses offsets 2 and 3.
        if (feed) {
            for (int i = 0; i < 3; ++i)
                widen(machine::kRtcpMinItem + i, machine::kRtcpMinItem + 3 + i, drawnE[i]);
            for (int axis = 0; axis < 3; ++axis)
                widen(machine::kWallRadiusXItem + 2 * axis, machine::kWallRadiusXItem + 2 * axis + 1,
                      radiusAbout(axis, statE));
        }
    }
}

// Called once per refresh. A clear request takes the whole pass; otherwise the collected lines are
// handed over and the lists emptied.
void VORN1System::updateTrackView()
{
    if (machineParam(kLayoutParam, kClearTrackItem).toBool()) {
        // Lines collected before the request go to the view on the next refresh.
        if (viewAttached())
            installedFeed().clear();
        // Reset even with no view attached, or the request would block every later refresh.
        storeMachineParam(kLayoutParam, kClearTrackItem, false);
        return;
    }
    if (viewAttached() && !pendingTrackSegments.isEmpty())
        installedFeed().append(pendingTrackVertices, pendingTrackSegments);
    // Emptied whether or not a view took them, so the lists do not grow while none is attached.
    pendingTrackVertices.clear();
    pendingTrackSegments.clear();
}

// Clears at once, without waiting for a refresh. Lines still collected in the pending lists are
// kept.
void VORN1System::clearViewToolPath()
{
    if (viewAttached())
        installedFeed().clear();
    // Withdraws a waiting request too, which would otherwise wipe lines appended after this call
    // at the next refresh.
    storeMachineParam(kLayoutParam, kClearTrackItem, false);
}

// Goes straight to the view, past the pending lists and the statistics. The vertices need the
// layout of appendVertex, two for each segment record.
void VORN1System::appendViewToolPath(const QVector<float> &vertices, const QVector<TrackFeedSegment> &segments)
{
    if (viewAttached())
        installedFeed().append(vertices, segments);
}

// #320 through the base, then item 21 of each logical axis's group.
void VORN1System::setAxisDirections(const PARSELIST *segment)
{
    // The base runs even for a null segment; only the per-axis items below are skipped then.
    GExecute::setAxisDirections(segment);
    if (!segment)
        return;
    // The axis groups are consecutive records from this one on, and any non-zero direction is
    // stored as true.
    const int base = controllerGroupNumber(0);
    for (int axis = 0; axis < machine::kAxisCount; ++axis)
        storeMachineParam(base + axis, machine::kAxisGroupDirectionItem, segment->axisDirection[axis] != 0);
}
