/*
 * Describes a drawing while dxflib reads it: the callbacks log entities in #6000, file items in
 * the current block's group, store outline points in contour groups and draw a preview. Lines,
 * arcs and circles are finished in one callback; polylines and splines are opened, gather their
 * parts and are finished in endEntity. describeEntity hands out the contour group, and
 * blockEntityCount and contourCount move on only after the points are stored and drawn. An insert
 * fills the record its block made, so the block must come first.
 */
#include "cam/dxfcreationclass.h"

#include "param/paramgroups.h"
#include "param/paramnumbers.h"
#include "param/sequencetemplate.h"
#include "param/systemparam.h"
#include "cam/constants.h"
#include "cam/dxfpreview.h"
#include "cam/dxfrecords.h"
#include "cam/dxftessellation.h"
#include "cam/mydxfhandler.h"
#include "cam/texts.h"

#include <QDebug>
#include <cmath>
#include <cstdio>

using namespace cam;

namespace {

const QVector3D kYellow(1.0f, 1.0f, 0.0f);
const QVector3D kBlue(0.0f, 0.0f, 1.0f);
const QVector3D kRed(1.0f, 0.0f, 0.0f);

// QString::number ignores the locale: a point is the decimal separator everywhere.
QString real(double value)
{
    return QString::number(value, 'f', kDescribedDecimals);
}

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Judged by the record type and the first item alone, so an empty list does not count as a
// sequence list.
bool isSequenceList(const SystemParamStruct &record)
{
    return record.type == kRecordListParamType && !record.item.isEmpty()
           && record.item.first().canConvert<SEQUENCETEMPLATE>();
}

// Angles a1, a1 + step, ... below the end, then the end itself (the end plus 360 when it lies
// below the start). A sweep that would need more steps than any drawing gives nothing.
QVector<QVector3D> sampleArc(double cx, double cy, double z, double radius, double startDeg,
                             double endDeg, double stepDeg)
{
    // An arc from 350 to 10 degrees becomes 350 to 370; with a step of 5 that gives samples at
    // 350, 355, 360, 365 and 370.
    if (endDeg < startDeg)
        endDeg += 360.0;
    const double sweep = endDeg - startDeg;
    const double steps = std::ceil(sweep / stepDeg);
    // Written as a negated range so that NaN fails as well, as from a zero sweep over a zero step.
    // It must precede the conversion to int, which is undefined for values that do not fit.
    if (!(steps >= 0.0 && steps <= double(kMaxTessellationSpans)))
        return {};
    QVector<QVector3D> points;
    auto append = [&](double angleDeg) {
        const double theta = angleDeg * kPi / 180.0;
        points.append(QVector3D(float(cx + radius * std::cos(theta)),
                                float(cy + radius * std::sin(theta)), float(z)));
    };
    for (int i = 0; i < int(steps); ++i) {
        const double angle = startDeg + i * stepDeg;
        // Rounding can bring the last computed angle up to the end, which would then be listed
        // twice.
        if (angle >= endDeg)
            break;
        append(angle);
    }
    append(endDeg);
    return points;
}

// Step of a bulge arc: the chord height stays within the tolerance; a tolerance above the
// diameter takes the whole arc in one step. Without a usable tolerance the arc goes by degrees.
double chordStepDeg(double radius, double sweepDeg)
{
    const double tolerance = ParamHandle(kMotionParam, kChordErrorItem).toDouble();
    if (!(tolerance > 0.0))
        return kDescribedArcStepDeg;
    // Beyond the diameter 1 - tolerance / radius falls below -1, where acos gives NaN. A zero
    // radius leaves here too, before the division.
    if (tolerance > 2.0 * radius)
        return sweepDeg;
    // The chord height is radius * (1 - cos(step / 2)), solved here for the step: radius 10 and
    // tolerance 0.1 give acos(0.99), about 8.11 degrees, so a step of about 16.2.
    return 2.0 * std::acos(1.0 - tolerance / radius) * 180.0 / kPi;
}

} // namespace

// Creating the object already empties the preview, the log and the machining set group, so results
// of an earlier read must be taken before that.
DXF_CreationClass::DXF_CreationClass()
{
    clearDxfTrack();
    std::lock_guard<std::mutex> lock(paramMutex);
    resizeParamGroup(kDxfOptionsParam, 0);
    resizeParamGroup(kMachiningSetParam, 0);
}

double DXF_CreationClass::vectorAngle(double dx, double dy)
{
    // The leading :: picks the free function; without it the method would call itself without end.
    // bulgeToArc below needs it for the same reason.
    return ::vectorAngle(dx, dy);
}

DL_ArcData DXF_CreationClass::bulgeToArc(double x1, double y1, double x2, double y2, double z,
                                         double bulge)
{
    return ::bulgeToArc(x1, y1, x2, y2, z, bulge);
}

QString DXF_CreationClass::describeAttributes()
{
    const DL_Attributes attributes = getAttributes();
    // Each part receives its argument before it is joined on, so a percent sign in a layer name is
    // not taken for a placeholder of a later part.
    QString description = text(kAttributesText).arg(decodeDxfName(attributes.getLayer()));
    const int colour = attributes.getColor();
    if (colour == kBylayerColour)
        description += text(kColourBylayerText);
    else if (colour == kByblockColour)
        description += text(kColourByblockText);
    else
        description += text(kColourText).arg(colour);
    std::fputs(kWidthStdoutText, stdout);
    const int width = attributes.getWidth();
    if (width == kBylayerWidth)
        description += text(kWidthBylayerText);
    else if (width == kByblockWidth)
        description += text(kWidthByblockText);
    else if (width == kDefaultWidth)
        description += text(kWidthDefaultText);
    else
        description += text(kWidthText).arg(width);
    const std::string lineType = attributes.getLinetype();
    description += text(kLineTypeText)
                       .arg(lineType.empty() ? text(kBylayerLineType) : decodeDxfName(lineType));
    return description;
}

void DXF_CreationClass::warnGroupLimit()
{
    if (groupLimitWarned)
        return;
    groupLimitWarned = true;
    qWarning().noquote()
        << text(kGroupLimitText).arg(kDxfLastBlockGroup).arg(kDxfLastContourGroup);
}

void DXF_CreationClass::logEntry(const QString &title)
{
    const QString description = describeAttributes();
    appendSystemParamItem(kDxfOptionsParam);
    std::lock_guard<std::mutex> lock(paramMutex);
    SystemParamStruct &log = systemParam[kDxfOptionsParam];
    const int index = paramItemCount(log) - 1;
    log.itemtitle[index] = title;
    log.itemdesc[index] = description;
}

// The group of the current block: #6000 before the first block; none past the bound.
int DXF_CreationClass::blockGroup()
{
    // blockCount is 1 inside the first block, so the third block files under #6003. The block
    // numbered kDxfLastBlockGroup still has a group.
    if (blockCount > kDxfLastBlockGroup)
        return kNoContourGroup;
    return kDxfOptionsParam + blockCount;
}

// Logs the entity and files its block item; a kind of -1 (a point) gets no contour group.
// Returns the contour group, emptied, titled and valued by kind, or -1.
int DXF_CreationClass::describeEntity(const QString &title, int kind)
{
    logEntry(title);
    const int block = blockGroup();
    int contour = kNoContourGroup;
    // Without a block group there is no contour group either. contourCount stays put here; the
    // callers raise it after storing the points, and only when a group was given.
    if (block >= 0 && kind >= 0) {
        if (contourCount > kDxfLastContourGroup) {
            warnGroupLimit();
        } else {
            contour = kDxfContourFirstParam + contourCount;
            std::lock_guard<std::mutex> lock(paramMutex);
            resizeParamGroup(contour, 0);
            systemParam[contour].title = title;
            systemParam[contour].value = kind;
        }
    }
    // Set for every kind and even without a group, so that finishPolyline and finishSpline cannot
    // write into the group of an earlier entity.
    pendingBlockGroup = block;
    pendingBlockItem = -1;
    pendingContourGroup = contour;
    if (block < 0)
        return contour;
    appendSystemParamItem(block);
    std::lock_guard<std::mutex> lock(paramMutex);
    SystemParamStruct &group = systemParam[block];
    pendingBlockItem = paramItemCount(group) - 1;
    group.itemtitle[pendingBlockItem] = title;
    group.item[pendingBlockItem] = contour;
    return contour;
}

// One real item per point: x as value, y as minimum, z as maximum.
void DXF_CreationClass::describePoints(int group, const QVector<QVector3D> &points,
                                       bool lineEnds)
{
    if (group < 0)
        return;
    std::lock_guard<std::mutex> lock(paramMutex);
    resizeParamGroup(group, points.size());
    SystemParamStruct &record = systemParam[group];
    for (int i = 0; i < points.size(); ++i) {
        const QVector3D &p = points[i];
        record.item[i] = double(p.x());
        record.itemmin[i] = p.y();
        record.itemmax[i] = p.z();
        record.itemtype[i] = kRealItemType;
        const char *title = kVertexTitle;
        if (lineEnds)
            title = i == 0 ? kStartPointTitle : kEndPointTitle;
        record.itemtitle[i] = text(title);
        record.itemdesc[i] = text(kPointDescription).arg(real(p.x()), real(p.y()), real(p.z()));
    }
}

void DXF_CreationClass::previewLine(const QVector3D &from, const QVector3D &to,
                                    const QVector3D &fromColour, const QVector3D &toColour)
{
    // Preview numbers start at 0 for the first block and are -1 before it. blockEntityCount gives
    // all steps of one entity the same number, so it may go up only after the drawing.
    drawline(blockCount - 1, blockEntityCount, from.x(), from.y(), from.z(), to.x(), to.y(),
             to.z(), fromColour.x(), fromColour.y(), fromColour.z(), toColour.x(), toColour.y(),
             toColour.z());
}

// A yellow cross on the first point, then the steps in blue.
void DXF_CreationClass::drawContour(const QVector<QVector3D> &points)
{
    if (points.isEmpty())
        return;
    const QVector3D &first = points.first();
    const float half = float(kContourCrossLength / 2.0);
    previewLine(first - QVector3D(half, 0, 0), first + QVector3D(half, 0, 0), kYellow, kYellow);
    previewLine(first - QVector3D(0, half, 0), first + QVector3D(0, half, 0), kYellow, kYellow);
    for (int i = 1; i < points.size(); ++i)
        previewLine(points[i - 1], points[i], kBlue, kBlue);
}

QVector3D DXF_CreationClass::relative(double x, double y, double z) const
{
    // Subtracted in double before narrowing: 10000000.25 with base 10000000 gives 0.25, while a
    // float of the first number alone would have lost the fraction.
    return QVector3D(float(x - blockBase[0]), float(y - blockBase[1]), float(z - blockBase[2]));
}

void DXF_CreationClass::addLayer(const DL_LayerData &data)
{
    logEntry(text(kLayerText).arg(decodeDxfName(data.name)).arg(data.flags));
}

void DXF_CreationClass::addBlock(const DL_BlockData &data)
{
    const QString name = decodeDxfName(data.name);
    logEntry(text(kBlockText).arg(name, QString::number(data.flags), real(data.bpx),
                                  real(data.bpy), real(data.bpz)));
    // Raised before blockGroup() is asked, so the group belongs to the new block; entity numbers
    // start again at 0 with it.
    ++blockCount;
    blockEntityCount = 0;
    blockName = name;
    blockBase[0] = data.bpx;
    blockBase[1] = data.bpy;
    blockBase[2] = data.bpz;
    const int group = blockGroup();
    if (group < 0)
        warnGroupLimit();

    SEQUENCETEMPLATE record;
    record.selected = true;
    // The decoded name is the key by which addInsert finds this record again.
    record.programPath = name;
    record.startLine = 0;
    record.endLine = -1;
    // Past the bound the record names no program parameter.
    record.toolPathType = group < 0 ? 0 : group;
    std::lock_guard<std::mutex> lock(paramMutex);
    SystemParamStruct &fileSet = systemParam[kMachiningSetParam];
    if (isSequenceList(fileSet))
        fileSet.item.append(QVariant::fromValue(record));
    if (group >= 0)
        resizeParamGroup(group, 0);
}

void DXF_CreationClass::endBlock()
{
    logEntry(text(kBlockEndText) + blockName);
    blockName.clear();
    // Later entities keep their drawing coordinates. blockCount is left as it is, so until the
    // next block they still file under this one's group.
    blockBase[0] = blockBase[1] = blockBase[2] = 0.0;
}

void DXF_CreationClass::addPoint(const DL_PointData &data)
{
    describeEntity(text(kPointText).arg(real(data.x), real(data.y), real(data.z)),
                   kNoContourGroup);
    const QVector3D p = relative(data.x, data.y, data.z);
    const float half = float(kPointCrossLength / 2.0);
    previewLine(p - QVector3D(half, 0, 0), p + QVector3D(half, 0, 0), kBlue, kBlue);
    previewLine(p - QVector3D(0, half, 0), p + QVector3D(0, half, 0), kBlue, kBlue);
    ++blockEntityCount;
}

void DXF_CreationClass::addLine(const DL_LineData &data)
{
    const QString title = text(kLineText).arg(real(data.x1), real(data.y1), real(data.z1),
                                              real(data.x2), real(data.y2), real(data.z2));
    const int group = describeEntity(title, kDescribedLine);
    const QVector<QVector3D> points{relative(data.x1, data.y1, data.z1),
                                    relative(data.x2, data.y2, data.z2)};
    describePoints(group, points, true);
    drawContour(points);
    ++blockEntityCount;
    if (group >= 0)
        ++contourCount;
}

void DXF_CreationClass::addArc(const DL_ArcData &data)
{
    const QString title = text(kArcText).arg(real(data.cx), real(data.cy), real(data.cz),
                                             real(data.radius), real(data.angle1),
                                             real(data.angle2));
    const int group = describeEntity(title, kDescribedArc);
    const QVector3D centre = relative(data.cx, data.cy, data.cz);
    // An unusable sweep gives an empty list: the group then holds no points and nothing is drawn,
    // but the entity and its group still count.
    const QVector<QVector3D> points = sampleArc(centre.x(), centre.y(), centre.z(), data.radius,
                                                data.angle1, data.angle2, kDescribedArcStepDeg);
    describePoints(group, points, false);
    drawContour(points);
    ++blockEntityCount;
    if (group >= 0)
        ++contourCount;
}

void DXF_CreationClass::addCircle(const DL_CircleData &data)
{
    const QString title =
        text(kCircleText).arg(real(data.cx), real(data.cy), real(data.cz), real(data.radius));
    const int group = describeEntity(title, kDescribedCircle);
    const QVector3D centre = relative(data.cx, data.cy, data.cz);
    const QVector<QVector3D> points = tessellateCircle(
        DL_CircleData(centre.x(), centre.y(), centre.z(), data.radius), kDescribedArcStepDeg);
    describePoints(group, points, false);
    drawContour(points);
    ++blockEntityCount;
    if (group >= 0)
        ++contourCount;
}

void DXF_CreationClass::addPolyline(const DL_PolylineData &data)
{
    // Takes the group now, while the points are filled in by finishPolyline. The vertices that
    // follow only add log lines, so the pending group stays valid until then.
    describeEntity(text(kPolylineText).arg(data.number).arg(data.flags), kDescribedPolyline);
    pendingKind = kPendingPolyline;
    polylineFlags = data.flags;
    polylineVertices.clear();
}

void DXF_CreationClass::addVertex(const DL_VertexData &data)
{
    logEntry(text(kVertexText).arg(real(data.x), real(data.y), real(data.z), real(data.bulge)));
    if (pendingKind == kPendingPolyline)
        polylineVertices.append(data);
}

void DXF_CreationClass::addSpline(const DL_SplineData &data)
{
    describeEntity(text(kSplineText).arg(data.degree).arg(data.nKnots).arg(data.nControl)
                       .arg(data.nFit),
                   kDescribedSpline);
    pendingKind = kPendingSpline;
    splineDegree = data.degree;
    splineKnotCount = data.nKnots;
    splineControlCount = data.nControl;
    splineControlPoints.clear();
    splineKnots.clear();
    splinePoints.clear();
}

void DXF_CreationClass::addControlPoint(const DL_ControlPointData &data)
{
    logEntry(text(kControlPointText).arg(real(data.x), real(data.y), real(data.z), real(data.w)));
    // Made relative here, so the curve computed from them needs no further shift.
    if (pendingKind == kPendingSpline)
        splineControlPoints.append(relative(data.x, data.y, data.z));
}

void DXF_CreationClass::addFitPoint(const DL_FitPointData &data)
{
    // Fit points are only logged; the curve is built from control points and knots.
    logEntry(text(kFitPointText).arg(real(data.x), real(data.y), real(data.z)));
}

void DXF_CreationClass::addKnot(const DL_KnotData &data)
{
    logEntry(text(kKnotText).arg(real(data.k)));
    if (pendingKind == kPendingSpline)
        splineKnots.append(data.k);
}

void DXF_CreationClass::addInsert(const DL_InsertData &data)
{
    const QString name = decodeDxfName(data.name);
    std::lock_guard<std::mutex> lock(paramMutex);
    SystemParamStruct &fileSet = systemParam[kMachiningSetParam];
    if (!isSequenceList(fileSet))
        return;
    for (QVariant &entry : fileSet.item) {
        SEQUENCETEMPLATE record = sequenceTemplateOf(entry);
        if (record.programPath != name)
            continue;
        record.initialPosition[0] = data.ipx;
        record.initialPosition[1] = data.ipy;
        record.initialPosition[2] = data.ipz;
        record.rotationAngle = data.angle;
        // record is a separate copy, so the change reaches the list only by this assignment; the
        // first record with the name is the one filled.
        entry = QVariant::fromValue(record);
        return;
    }
}

void DXF_CreationClass::add3dFace(const DL_3dFaceData &data)
{
    QString title = text(k3dFaceText);
    // arg() replaces the lowest-numbered placeholder left, so the text must number x, y, z of the
    // first corner, then of the second, and so on up to the twelfth value.
    for (int corner = 0; corner < 4; ++corner)
        title = title.arg(real(data.x[corner])).arg(real(data.y[corner])).arg(real(data.z[corner]));
    logEntry(title);
}

void DXF_CreationClass::endEntity()
{
    if (pendingKind == kPendingPolyline)
        finishPolyline();
    else if (pendingKind == kPendingSpline)
        finishSpline();
    // From here on a vertex or knot is logged only, until the next polyline or spline opens.
    pendingKind = kPendingNothing;
}

// The vertices, each bulged step replaced by its arc; a closed polyline returns to its first
// vertex with a red-to-blue closing line.
void DXF_CreationClass::finishPolyline()
{
    const bool closed = polylineFlags & 1;
    if (pendingBlockGroup >= 0 && pendingBlockItem >= 0) {
        const QString title = text(closed ? kClosedOutlineText : kOpenOutlineText)
                                  .arg(polylineVertices.size());
        std::lock_guard<std::mutex> lock(paramMutex);
        SystemParamStruct &group = systemParam[pendingBlockGroup];
        // The lock was released since the item was filed, so its position is checked again before
        // the write.
        if (pendingBlockItem < group.itemtitle.size())
            group.itemtitle[pendingBlockItem] = title;
    }
    QVector<QVector3D> points;
    for (int i = 0; i < polylineVertices.size(); ++i) {
        const DL_VertexData &v = polylineVertices[i];
        const QVector3D vertex = relative(v.x, v.y, v.z);
        // A DXF bulge belongs to the segment that leaves its vertex, so the arc arriving at vertex
        // i takes the bulge of vertex i - 1.
        const double bulge = i > 0 ? polylineVertices[i - 1].bulge : 0.0;
        if (bulge != 0.0) {
            // points is not empty here: a bulge is used only from i = 1 on, and each earlier
            // vertex added at least one point.
            const QVector3D &from = points.last();
            const DL_ArcData arc =
                bulgeToArc(from.x(), from.y(), vertex.x(), vertex.y(), vertex.z(), bulge);
            double sweep = arc.angle2 - arc.angle1;
            if (sweep < 0.0)
                sweep += 360.0;
            QVector<QVector3D> samples = sampleArc(arc.cx, arc.cy, arc.cz, arc.radius, arc.angle1,
                                                   arc.angle2, chordStepDeg(arc.radius, sweep));
            // sampleArc runs with rising angles, while a negative bulge turns clockwise, so the
            // samples are turned round to start at the previous vertex.
            if (bulge < 0.0)
                std::reverse(samples.begin(), samples.end());
            // The first sample is the step's own start, already listed.
            if (samples.size() >= 2) {
                points += samples.mid(1);
                continue;
            }
        }
        // Also reached by a bulged step whose arc gave fewer than two samples; it becomes a
        // straight step.
        points.append(vertex);
    }
    const bool closing = closed && !points.isEmpty();
    if (closing)
        points.append(points.first());
    describePoints(pendingContourGroup, points, false);
    // The closing point is stored but left out here, as its step has colours of its own. A square
    // of four corners stores five points and draws three blue steps plus the closing one.
    drawContour(closing ? points.mid(0, points.size() - 1) : points);
    // Even a single vertex has its copy behind it, so size() - 2 is at least 0.
    if (closing)
        previewLine(points[points.size() - 2], points.last(), kRed, kBlue);
    ++blockEntityCount;
    if (pendingContourGroup >= 0)
        ++contourCount;
}

QVector<QVector3D> DXF_CreationClass::evaluateSpline() const
{
    DxfSplineStruct spline;
    spline.data = DL_SplineData(int(splineDegree), int(splineKnotCount), int(splineControlCount),
                                0, 0);
    for (const QVector3D &p : splineControlPoints)
        spline.controlPoints.append(DL_ControlPointData(p.x(), p.y(), p.z(), 1.0));
    spline.knots = splineKnots;
    return tessellateSpline(spline, kDescribedSplineSteps);
}

void DXF_CreationClass::finishSpline()
{
    // The counters go up last, as for a polyline: storing uses the group reserved in addSpline,
    // and previewLine reads the current entity number.
    splinePoints = evaluateSpline();
    describePoints(pendingContourGroup, splinePoints, false);
    drawContour(splinePoints);
    ++blockEntityCount;
    if (pendingContourGroup >= 0)
        ++contourCount;
}
