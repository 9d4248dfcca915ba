/*
 * Lists the closed regions of a drawing as items of a parameter group and turns the selected items
 * into labelled tool paths. The init step comes first: it fills the handler's contours and
 * islands, which the other built-ins look up by the same index. Those built-ins clear the track,
 * read the item table, draw the selection, compute their paths, draw the links between them and
 * clear the pick. Their maps go through the G-code script step, whose value becomes the result of
 * the script call.
 */
#include "cam/closedcontourbuiltins.h"

#include "param/paramgroups.h"
#include "param/paramnumbers.h"
#include "param/systemparam.h"
#include "cam/closedregions.h"
#include "cam/constants.h"
#include "cam/contourordering.h"
#include "cam/dxfitemtable.h"
#include "cam/dxfpreview.h"
#include "cam/inwardoffset.h"
#include "cam/monotonepartition.h"
#include "cam/outwardoffset.h"
#include "cam/pocketfill.h"
#include "cam/texts.h"
#include "script/hostfunctiontable.h"
#include "script/processcomplexverticesmap.h"

#include <algorithm>
#include <functional>

using namespace cam;

namespace {

const QVector3D kBlue(0.0f, 0.0f, 1.0f);
// Links between unchanged contours are cyan; links between offset contours or pocket fills are
// red.
const QVector3D kCyan(0.0f, 1.0f, 1.0f);
const QVector3D kRed(1.0f, 0.0f, 0.0f);

QString fixed3(double value)
{
    return QString::number(value, 'f', 3);
}

// Takes paramMutex itself, so it must not be called with that mutex held: std::mutex is not
// recursive and the thread would block on itself.
void clearPick()
{
    std::lock_guard<std::mutex> lock(paramMutex);
    clearDxfPickLocked();
}

void drawSelectedByItem(const DxfItemTable &table, const QVector<ContourStruct> &contours)
{
    // Row i of the table, contour i and track line i belong together. The loop ends at the shorter
    // list, so a table and a contour list of different length are not overrun.
    for (int i = 0; i < table.order.size() && i < contours.size(); ++i) {
        if (table.selected(i))
            appendDxfTrackPath(i, contours[i].points, kBlue);
    }
}

void drawTravels(const QVector<QVector<QVector3D>> &paths, int line, const QVector3D &colour)
{
    // Each link runs from the end of one path to the start of the next. An empty path interrupts
    // the chain: for A, empty, B no link is drawn, not even from A to B.
    for (int k = 1; k < paths.size(); ++k) {
        if (!paths[k - 1].isEmpty() && !paths[k].isEmpty())
            appendDxfTrackPath(line, {paths[k - 1].last(), paths[k].first()}, colour);
    }
}

QVector<QVector<QVector3D>> pointsOf(const QVector<ContourStruct> &contours)
{
    QVector<QVector<QVector3D>> paths;
    for (const ContourStruct &contour : contours)
        paths.append(contour.points);
    return paths;
}

// The ordering needs a start contour with points: the contours an offset emptied go after
// the ordered ones, where they still give their (empty) entries.
QVector<ContourStruct> orderKeepingEmpty(const QVector<ContourStruct> &contours)
{
    QVector<ContourStruct> filled;
    QVector<ContourStruct> empty;
    // With contours A, an emptied B and C, the ordering sees A and C, and B is appended behind
    // them. Several emptied contours keep their relative order.
    for (const ContourStruct &contour : contours)
        (contour.points.isEmpty() ? empty : filled).append(contour);
    return orderContours(filled, 0, kOrderMargin) + empty;
}

using Offset = std::function<QVector<QVector3D>(const QVector<QVector3D> &)>;

// The common body of the two offset built-ins.
DxfPathMap offsetContours(const MyDxfHandler &handler, const Offset &offset)
{
    clearDxfTrack();
    DxfItemTable table = DxfItemTable::read();
    const QVector<ContourStruct> &contours = handler.closedContours;
    drawSelectedByItem(table, contours);
    // The selection is a copy, so replacing its points below leaves the handler's contours as
    // extracted for the next call.
    QVector<ContourStruct> selection = table.selection(contours);
    for (ContourStruct &contour : selection)
        contour.points = offset(contour.points);
    const QVector<ContourStruct> ordered = orderKeepingEmpty(selection);
    for (const ContourStruct &contour : ordered)
        appendDxfTrackPath(contours.size(), contour.points, kBlue);
    drawTravels(pointsOf(ordered), contours.size(), kRed);

    DxfPathMap paths;
    // positions runs parallel to ordered and supplies the number in each label, while the item
    // label is found through the contour's original index, which must therefore survive offsetting
    // and ordering.
    const QVector<int> positions = table.placeInOrder(ordered);
    for (int c = 0; c < ordered.size(); ++c) {
        paths.insert(QString::fromUtf8(kOuterCloseContourLabel).arg(positions[c])
                         + table.label(ordered[c].index),
                     {ordered[c].points});
    }
    table.writeOrderAndClearPick();
    return paths;
}

// The pocket of one shrunk outline: without islands the outline itself, else the outline
// minus each island grown by the cutter radius, in pieces without holes.
QVector<QVector<QVector3D>> pocketPieces(const QVector<QVector3D> &shrunk,
                                         const QVector<QVector<QVector3D>> &islands, double d)
{
    if (islands.isEmpty())
        return {shrunk};
    // The outline is already shrunk by d; growing the islands by the same d keeps the cutter
    // centre that far from them too.
    QVector<QVector<QVector3D>> grown;
    for (const QVector<QVector3D> &island : islands) {
        const QVector<QVector3D> boundary = grownOuterBoundary(island, d);
        if (!boundary.isEmpty())
            grown.append(boundary);
    }
    return subtractIslands(shrunk, grown);
}

} // namespace

int builtinDxfCloseContourInit(MyDxfHandler &handler, const QString &label)
{
    handler.closedContours.clear();
    handler.closedContours = extractClosedRegions(handler, kChainTolerance, kArcStepDeg,
                                                  kCircleStepDeg, &handler.closedContourIslands);
    {
        // Extraction is finished before the lock is taken, so paramMutex is held just while the
        // item group is filled.
        std::lock_guard<std::mutex> lock(paramMutex);
        resizeParamGroup(kDxfItemParam, handler.closedContours.size());
        SystemParamStruct &items = systemParam[kDxfItemParam];
        for (const ContourStruct &contour : handler.closedContours) {
            // The contour's index is its row. The range test guards the row access, and the test
            // for points guards first() and last() below.
            const int i = contour.index;
            if (i < 0 || i >= items.itemdesc.size() || contour.points.isEmpty())
                continue;
            const QVector3D &first = contour.points.first();
            const QVector3D &last = contour.points.last();
            items.item[i] = QVariant(i);
            items.itemtitle[i] = QString::fromUtf8(kContourItemTitle)
                                     .arg(fixed3(first.x()), fixed3(first.y()), fixed3(last.x()),
                                          fixed3(last.y()));
            items.itemversion[i] = i;
            // itemmin carries the selection mark, so each region listed here starts out selected.
            items.itemmin[i] = kItemSelected;
            items.itemdesc[i] = label;
        }
        items.channel = kNoPick;
        systemParam[kProgramLineParam].version = kNoPick;
    }
    for (int p = 0; p < handler.closedContours.size(); ++p)
        appendDxfTrackPath(p, handler.closedContours[p].points, kBlue);
    return 0;
}

DxfPathMap builtinDxfCloseContour(const MyDxfHandler &handler)
{
    clearDxfTrack();
    DxfItemTable table = DxfItemTable::read();
    const QVector<ContourStruct> &contours = handler.closedContours;
    drawSelectedByItem(table, contours);
    // The outlines go to the ordering directly because extraction leaves out regions without an
    // outer boundary. The offset built-ins need orderKeepingEmpty since an offset can empty a
    // contour.
    const QVector<ContourStruct> ordered =
        orderContours(table.selection(contours), 0, kOrderMargin);
    drawTravels(pointsOf(ordered), contours.size(), kCyan);

    DxfPathMap paths;
    const QVector<int> positions = table.placeInOrder(ordered);
    for (int c = 0; c < ordered.size(); ++c) {
        paths.insert(QString::fromUtf8(kCloseContourLabel).arg(positions[c])
                         + table.label(ordered[c].index),
                     {ordered[c].points});
    }
    table.writeOrderAndClearPick();
    return paths;
}

DxfPathMap builtinDxfOuterCloseContour(const MyDxfHandler &handler, double d)
{
    return offsetContours(handler, [d](const QVector<QVector3D> &points) {
        return offsetOutward(points, d);
    });
}

DxfPathMap builtinDxfInnerCloseContour(const MyDxfHandler &handler, double d)
{
    return offsetContours(handler, [d](const QVector<QVector3D> &points) {
        return offsetInward(points, d);
    });
}

DxfPathMap builtinDxfMilling(const MyDxfHandler &handler, double d)
{
    clearDxfTrack();
    // The table is const here: milling does not rewrite the order, so it ends with clearPick
    // instead of writeOrderAndClearPick.
    const DxfItemTable table = DxfItemTable::read();
    const QVector<ContourStruct> &contours = handler.closedContours;
    drawSelectedByItem(table, contours);
    // Lines lie one cutter diameter apart up to the cap: d = 3 gives 6, d = 8 gives 10 instead of
    // 16.
    const double spacing = std::min(kMaxPocketSpacing, 2.0 * d);

    DxfPathMap paths;
    QVector<QVector<QVector3D>> fills;
    for (const ContourStruct &contour : table.selection(contours)) {
        const QVector<QVector3D> shrunk = offsetInward(contour.points, d);
        // A region that shrinks to nothing gets no entry at all, unlike in the offset built-ins.
        if (shrunk.isEmpty())
            continue;
        // value() returns an empty list for an index without islands, which pocketPieces treats as
        // a plain outline.
        const QVector<QVector<QVector3D>> islands = handler.closedContourIslands.value(contour.index);
        for (const QVector<QVector3D> &piece : pocketPieces(shrunk, islands, d)) {
            // A pocket is broken down twice, first into pieces without holes and then into
            // monotone parts, because the zig-zag fill works on one monotone part at a time.
            for (const QVector<QVector3D> &monotone : partitionMonotone(piece)) {
                if (monotone.isEmpty())
                    continue;
                const QVector<QVector3D> fill = zigzagPocketFill(monotone, spacing);
                if (fill.isEmpty())
                    continue;
                appendDxfTrackPath(contours.size(), fill, kBlue);
                // The number of fills so far is the running number, so it must be read before the
                // append. A region split into three parts gets 0, 1 and 2, which keeps the map
                // keys distinct.
                paths.insert(QString::fromUtf8(kOuterCloseContourLabel).arg(fills.size())
                                 + table.label(contour.index),
                             {fill});
                fills.append(fill);
            }
        }
    }
    drawTravels(fills, contours.size(), kRed);
    clearPick();
    return paths;
}

void registerClosedContourBuiltins()
{
    HostFunctionTable &table = hostFunctionTable();
    // The label is an expression list of which only the first expression is shown.
    table.setBody("dxfCloseContourInit", [](const HostCall &call, QVariant &) {
        // value(0) gives an empty label when the expression list is empty.
        builtinDxfCloseContourInit(dxfHandler,
                                   hostExpressionTexts(call.widgetParam.toString()).value(0));
    });
    // The bodies outlive this function, so they capture this helper by value.
    const auto gcode = [](const DxfPathMap &paths) {
        return QVariant(processComplexVerticesMap(paths, QString::fromUtf8(kGCodeOutputFlag)));
    };
    table.setBody("dxfCloseContour", [gcode](const HostCall &, QVariant &result) {
        result = gcode(builtinDxfCloseContour(dxfHandler));
    });
    table.setBody("dxfOuterCloseContour", [gcode](const HostCall &call, QVariant &result) {
        result = gcode(builtinDxfOuterCloseContour(dxfHandler, call.widgetParam.toDouble()));
    });
    table.setBody("dxfInnerCloseContour", [gcode](const HostCall &call, QVariant &result) {
        result = gcode(builtinDxfInnerCloseContour(dxfHandler, call.widgetParam.toDouble()));
    });
    table.setBody("dxfMilling", [gcode](const HostCall &call, QVariant &result) {
        result = gcode(builtinDxfMilling(dxfHandler, call.widgetParam.toDouble()));
    });
}
