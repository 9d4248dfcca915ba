/*
 * Connects the drawing reader, the DXF item list and the preview for the script host. A read fills
 * the handler's layers; an init call turns them into holes or contours, lists them as selected
 * items and draws them. The G-code calls then take the selection from the item list, put the
 * chosen holes or contours in machining order, draw the travel between them, write the new order
 * back and return labelled paths. So a read must come first, then the matching init, then the
 * G-code call.
 */
#include "cam/dxfbuiltins.h"
#include "cam/dxfitemtable.h"

#include "param/paramgroups.h"
#include "param/paramnumbers.h"
#include "param/systemparam.h"
#include "cam/constants.h"
#include "cam/contourchaining.h"
#include "cam/contourordering.h"
#include "cam/drillholes.h"
#include "cam/drillordering.h"
#include "cam/dxfpreview.h"
#include "cam/texts.h"

#include <dxflib/dl_dxf.h>

#include <QDebug>
#include <QFile>
#include <algorithm>

using namespace cam;

namespace {

const QVector3D kBlue(0.0f, 0.0f, 1.0f);
const QVector3D kCyan(0.0f, 1.0f, 1.0f);

QString fixed3(double value)
{
    return QString::number(value, 'f', 3);
}

// A position outside the list is dropped without a write, so the lists of a record may differ in
// length.
template <typename T>
void setAt(QVector<T> &list, int i, const T &value)
{
    if (i >= 0 && i < list.size())
        list[i] = value;
}

// One #6001 item per result, all selected and in list order. Caller holds paramMutex.
void listItemLocked(SystemParamStruct &items, int i, const QString &title, const QString &label)
{
    setAt(items.item, i, QVariant(i));
    setAt(items.itemtitle, i, title);
    setAt(items.itemversion, i, i);
    setAt(items.itemmin, i, kItemSelected);
    setAt(items.itemdesc, i, label);
}

void drawTravel(const QVector<QVector3D> &from, const QVector<QVector3D> &to, int line,
                const QVector3D &colour)
{
    if (from.isEmpty() || to.isEmpty())
        return;
    appendDxfTrackPath(line, {from.last(), to.first()}, colour);
}

// The reader sizes some arrays by counts the file declares; a count no memory can hold throws.
// Such a file is as unreadable as a missing one, and leaves nothing half read behind.
bool readDrawingFile(MyDxfHandler &handler, const QString &path)
{
    try {
        DL_Dxf reader;
        // The file system's own encoding: a GBK conversion cannot name a UTF-8 path.
        return reader.in(QFile::encodeName(path).toStdString(), &handler);
    } catch (const std::exception &e) {
        qWarning().noquote() << QString::fromUtf8(kDrawingUnreadableText) + path << e.what();
        handler.clear();
        return false;
    }
}

} // namespace

int builtinReadDxf(MyDxfHandler &handler, const QString &path)
{
    // Preview, item list and handler are emptied before the file is opened, so a failed read
    // leaves none of the former preview or items.
    clearDxfTrack();
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        resizeParamGroup(kDxfItemParam, 0);
    }
    handler.clear();
    if (!readDrawingFile(handler, path))
        return 1;
    handler.finishSpline();
    handler.finishPolyline();
    for (const QVector<DxfEntityStruct> &entities : handler.layers) {
        for (const DxfEntityStruct &entity : entities)
            visitDxfEntity(entity);
    }
    return 0;
}

int builtinDxfDrillInit(MyDxfHandler &handler, const QString &label)
{
    handler.drillHoles.clear();
    handler.drillHoles = collectDrillHoles(handler, kDrillRadiusLimit, kDrillTakeAll);
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        // The list is sized before it is filled, because setAt drops anything past its end.
        resizeParamGroup(kDxfItemParam, handler.drillHoles.size());
        SystemParamStruct &items = systemParam[kDxfItemParam];
        for (const DrillHoleStruct &hole : handler.drillHoles) {
            const QString title = QString::fromUtf8(kDrillItemTitle)
                                      .arg(fixed3(hole.center.x()), fixed3(hole.center.y()),
                                           fixed3(hole.radius));
            listItemLocked(items, hole.index, title, label);
        }
        clearDxfPickLocked();
    }
    // Each hole's preview number is its list position; the travel lines drawn later use the hole
    // count, one past the last of these.
    for (int p = 0; p < handler.drillHoles.size(); ++p)
        appendDxfTrackPath(p, handler.drillHoles[p].outline, kBlue);
    return 0;
}

int builtinDxfContourInit(MyDxfHandler &handler, const QString &label)
{
    handler.openContours.clear();
    handler.openContours = chainContours(handler, kChainTolerance, kArcStepDeg, kCircleStepDeg);
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        resizeParamGroup(kDxfItemParam, handler.openContours.size());
        SystemParamStruct &items = systemParam[kDxfItemParam];
        for (const ContourStruct &contour : handler.openContours) {
            // first() and last() need at least one point, so chainContours must not hand over an
            // empty contour.
            const QVector3D &first = contour.points.first();
            const QVector3D &last = contour.points.last();
            const QString title = QString::fromUtf8(kContourItemTitle)
                                      .arg(fixed3(first.x()), fixed3(first.y()),
                                           fixed3(last.x()), fixed3(last.y()));
            listItemLocked(items, contour.index, title, label);
        }
        clearDxfPickLocked();
    }
    for (int p = 0; p < handler.openContours.size(); ++p)
        appendDxfTrackPath(p, handler.openContours[p].points, kBlue);
    return 0;
}

DxfPathMap builtinDxfDrill(const MyDxfHandler &handler)
{
    clearDxfTrack();
    DxfItemTable table = DxfItemTable::read();
    // Selected holes first, each group in its former order.
    std::stable_sort(table.order.begin(), table.order.end(), [&table](qint32 a, qint32 b) {
        // With order 0, 1, 2, 3 and only 1 and 3 selected, the result is 1, 3, 0, 2.
        return table.flag(a) != 0.0 && table.flag(b) == 0.0;
    });
    const QVector<DrillHoleStruct> &holes = handler.drillHoles;
    for (int i = 0; i < table.order.size() && i < holes.size(); ++i)
        appendDxfTrackPath(i, holes[i].outline, kBlue);

    const QVector<DrillHoleStruct> selection = table.selection(holes);
    int mode;
    bool serpentine;
    {
        // Both options are read under one lock, so they belong to the same state of the
        // parameters.
        std::lock_guard<std::mutex> lock(paramMutex);
        mode = paramHandleIntLocked(ParamHandle(kDxfOptionsParam, kDrillModeItem));
        serpentine = paramHandleBoolLocked(ParamHandle(kDxfOptionsParam, kSerpentineItem));
    }
    const QVector<DrillHoleStruct> ordered =
        orderDrillHoles(selection, mode, 0, serpentine, kDrillRowTolerance);
    for (int s = 1; s < ordered.size(); ++s)
        drawTravel({ordered[s - 1].center}, {ordered[s].center}, holes.size(), kBlue);

    DxfPathMap paths;
    for (int s = 0; s < ordered.size(); ++s) {
        const DrillHoleStruct &hole = ordered[s];
        // The selected holes fill the front of the order, which works because the sort above put
        // them there: 1, 3, 0, 2 with the route 3, 1 becomes 3, 1, 0, 2.
        setAt(table.order, s, qint32(hole.index));
        // The position s keeps the keys apart when holes share a label; equal keys would replace
        // each other in the map.
        paths.insert(QString::fromUtf8(kDrillLabel).arg(s) + table.label(hole.index),
                     {QVector<QVector3D>{hole.center}});
    }
    table.writeOrderAndClearPick();
    return paths;
}

DxfPathMap builtinDxfContour(const MyDxfHandler &handler)
{
    clearDxfTrack();
    DxfItemTable table = DxfItemTable::read();
    const QVector<ContourStruct> &contours = handler.openContours;
    for (int i = 0; i < table.order.size() && i < contours.size(); ++i) {
        if (table.selected(i))
            appendDxfTrackPath(i, contours[i].points, kBlue);
    }
    const QVector<ContourStruct> ordered =
        orderContours(table.selection(contours), 0, kOrderMargin);
    for (int c = 1; c < ordered.size(); ++c)
        drawTravel(ordered[c - 1].points, ordered[c].points, contours.size(), kCyan);

    // Unselected positions keep their own item; the selected positions take the contours in
    // machining order, and each label carries its table position.
    DxfPathMap paths;
    int p = 0;
    for (const ContourStruct &contour : ordered) {
        // p walks the table positions alongside the contours. With positions 0 and 2 selected and
        // contours arriving as 2, 0, position 0 takes 2, position 1 keeps 1 and position 2 takes
        // 0. The bound stops the walk at the table's end, where setAt then writes nothing.
        while (p < table.order.size() && table.flag(p) == 0.0) {
            table.order[p] = p;
            ++p;
        }
        setAt(table.order, p, qint32(contour.index));
        paths.insert(QString::fromUtf8(kContourLabel).arg(p) + table.label(contour.index),
                     splitAtCorners(contour.points, kCornerThresholdDeg).toList());
        ++p;
    }
    table.writeOrderAndClearPick();
    return paths;
}

int builtinDrawline(const QStringList &values)
{
    if (values.size() <= 10)
        return 0;
    float v[11];
    // Text that is not a number becomes 0, as toFloat does.
    for (int i = 2; i < 11; ++i)
        v[i] = values[i].toFloat();
    // Values 0 and 1 number the line, 2 to 4 are its start, 5 to 7 its end and 8 to 10 the start
    // colour; the end colour is fixed at blue.
    drawline(values[0].toInt(), values[1].toInt(), v[2], v[3], v[4], v[5], v[6], v[7], v[8],
             v[9], v[10], 0.0, 0.0, 1.0);
    return 0;
}
