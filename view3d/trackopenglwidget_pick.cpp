// The pick passes: the scene (corner triad arrows and the machine head) and the tool path are
// drawn with index colours into the frame buffer, which the frame then clears, and a few
// pixels under the cursor are read back and decoded.
#include "view3d/trackopenglwidget.h"

#include "machine/vorn1system.h"
#include "param/systemparam.h"
#include "view3d/constants.h"
#include "view3d/texts.h"
#include "view3d/trackdrawplan.h"
#include "view3d/trackpick.h"
#include "view3d/trackstore.h"

#include <QCursor>
#include <QOpenGLShaderProgram>
#include <QScreen>
#include <QToolTip>
#include <cmath>

namespace {

// One store into the table under its lock, without the change dispatcher.
template <typename Write>
void storeLocked(int number, Write write)
{
    // The lock is held while the callback runs, so the callback must not take paramMutex again:
    // std::mutex is not recursive. Two calls in a row are two separate locked steps.
    std::lock_guard<std::mutex> lock(paramMutex);
    write(systemParam[number]);
}

QString threeDecimals(float value)
{
    // QString::number uses the C locale, so the decimal mark is a point whatever the user's
    // settings: 12.5 becomes 12.500.
    return QString::number(double(value), 'f', 3);
}

} // namespace

double trackOpenGLwidget::pickPixelRatio() const
{
    const QScreen *s = screen();
    return s ? s->devicePixelRatio() : 1.0;
}

// Pixels outside the viewport read as zero bytes: nothing picked there.
trackpick::Block trackOpenGLwidget::readPickBlock(bool singlePixel)
{
    // Zeroed first, because the copy below fills only the entries whose pixels lie inside the
    // viewport.
    trackpick::Block block{};
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int view[4] = {viewport[0], viewport[1], viewport[2], viewport[3]};
    const double dpr = pickPixelRatio();
    const trackpick::Rect wanted = singlePixel ? trackpick::pixelUnder(pickPos[0], pickPos[1], dpr, viewport[3])
                                               : trackpick::blockAround(pickPos[0], pickPos[1], dpr, viewport[3]);
    const trackpick::Rect inside = trackpick::clipTo(wanted, view);
    if (inside.width <= 0 || inside.height <= 0)
        return block;
    QVector<quint8> bytes(inside.width * inside.height * 4);
    // Rows must come back without padding, since the copy below takes each row as width * 4 bytes.
    // An alignment of 8 would pad rows of an odd width.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(inside.x, inside.y, inside.width, inside.height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    const int side = singlePixel ? 1 : trackpick::kBlockSide;
    for (int row = 0; row < inside.height; ++row) {
        for (int column = 0; column < inside.width; ++column) {
            // The block keeps the layout of the unclipped rectangle. If wanted.x is -2 and
            // inside.x is 0, the first pixel read goes to column 2 of its row, and columns 0 and 1
            // stay zero.
            const int i = (inside.y - wanted.y + row) * side + (inside.x - wanted.x + column);
            const quint8 *from = bytes.constData() + (row * inside.width + column) * 4;
            std::copy(from, from + 4, block[size_t(i)].begin());
        }
    }
    return block;
}

void trackOpenGLwidget::beginPickPass(float lineWidth)
{
    setTransparent(false);
    // This clear uses the clear colour in force on entry; the colour set below applies from the
    // next glClear on.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    setDepthTest(true);
    glClearColor(float(clearColor.redF()), float(clearColor.greenF()), float(clearColor.blueF()),
                 float(clearColor.alphaF()));
    setLineWidth(lineWidth);
}

// Draws the triad and the head with index colours, reads the block around the cursor and lets
// sceneHit reduce it to one index. Axis hits toggle selectedAxis, a head hit toggles the tool
// selection and moves the view origin.
void trackOpenGLwidget::pickScene()
{
    noteStep("pickScene");
    beginPickPass(1.0f);
    const ViewCameraState camera = machineCamera();
    modelProgram->bind();
    flatColouring();
    QMatrix4x4 triad = overlayProjection;
    triad.translate(view3d::kCornerTriadPlace, view3d::kCornerTriadPlace, view3d::kCornerTriadPlace);
    triad.scale(view3d::kCornerTriadPlace);
    // QMatrix4x4 calls multiply on the right, so a vertex is first turned with the camera, then
    // scaled and finally moved to the corner.
    triad.rotate(camera.rotation);
    // In a picking pass drawAxisTriad ignores the highlight value, so the selected axis keeps its
    // index colour. The call leaves triad turned, which is harmless as it is not used again.
    drawAxisTriad(triad, true, selectedAxis - view3d::kAxisX, false);

    const QMatrix4x4 scene = projection * framestate::viewMatrix(camera, framestate::sceneScale(frameParams));
    const bool toolSelected = selectedWorkpiece == 0;
    drawSpindleHead(scene, true, toolSelected);
    drawRotaryLinks(scene, true, toolSelected);
    drawArmAndTool(scene, true, toolSelected);
    modelProgram->release();

    const int hit = trackpick::sceneHit(readPickBlock(false));
    // Picking the selected axis again clears the selection to -1; another axis replaces it.
    auto toggle = [this](int axis) { selectedAxis = selectedAxis == axis ? -1 : axis; };
    switch (hit) {
    // The numbers 1, 2 and 3 are kPickX, kPickZ and kPickY, which drawAxisTriad writes to the red
    // channel. Z comes before Y there too, so change both places together.
    case 1: toggle(view3d::kAxisX); break;
    case 2: toggle(view3d::kAxisZ); break;
    case 3: toggle(view3d::kAxisY); break;
    case view3d::kPickHead: {
        if (frameParams.flag(view3d::kLayoutParam, view3d::kHideMachineItem))
            break;
        // Selecting and deselecting both go on to set the view origin and clear the pan.
        selectedWorkpiece = selectedWorkpiece == 0 ? -1 : 0;
        const QVector3D origin = framestate::followOrigin(frameParams, followKinematics);
        for (int k = 0; k < 3; ++k)
            machineSystem.viewOrigin[k] = origin[k];
        machineSystem.viewPan[0] = 0.0f;
        machineSystem.viewPan[1] = 0.0f;
        break;
    }
    default:
        break;
    }
}

// Draws the selected tracks with index colours and decodes the pixel under the cursor to a
// sequence, chunk and line. Any hit updates the parameters and texts; only a click also moves the
// view origin. toolPosition serves to place the moving table.
void trackOpenGLwidget::pickTrack(const Vec3d &toolPosition)
{
    noteStep("pickTrack");
    beginPickPass(view3d::kTrackPickLineWidth);
    QMatrix4x4 tableRotation;
    applyTableRotation(tableRotation);
    trackProgram->bind();
    trackProgram->setUniformValue(projMatrixLocation, projection);
    setIndexMatrix(QMatrix4x4());
    QMatrix4x4 zero;
    // A new QMatrix4x4 is the identity, so it has to be filled to become zero. With it the track
    // colours add nothing to the index colours.
    zero.fill(0.0f);
    setTrackColourMatrix(zero);
    const QMatrix4x4 view = framestate::viewMatrix(machineCamera(), framestate::sceneScale(frameParams));
    const QVector3D movingTable = framestate::movingTableOffset(frameParams, toolPosition);
    const Vec3d centre = framestate::centreAndToolOffset(frameParams);
    const QVector<SEQUENCETEMPLATE> &records = frameParams.sequences();
    const QVector<WorkpieceTrack> &tracks = workpieceTracks();
    if (int(frameParams.value(view3d::kLayoutParam)) != view3d::kHiddenTrackValue) {
        QMatrix4x4 beforeLayout = view;
        beforeLayout.translate(movingTable);
        beforeLayout *= framestate::translation(centre);
        for (const WorkpieceTrack &track : tracks) {
            // The range is tested before records.at(), which requires a valid index. Tracks of
            // unselected records are not drawn and so cannot be hit.
            if (track.sequence < 0 || track.sequence >= records.size() || !records.at(track.sequence).selected)
                continue;
            const QMatrix4x4 placed = beforeLayout * trackdraw::layoutMatrix(records.at(track.sequence), track);
            for (int k = 0; k < track.chunks.size(); ++k) {
                const TrackChunk &chunk = track.chunks.at(k);
                // Read from the right: the chunk offset comes first, then the table rotation, the
                // layout, the centre and tool offset, the table offset and the view.
                setTrackMatrix(placed * tableRotation * chunkOffset(chunk));
                drawTrackRange(chunk, track.sequence, k, 0, chunk.segmentCount());
            }
        }
    }
    trackProgram->release();

    // The exact pixel under the cursor has priority. Only if it shows no segment is the
    // surrounding block searched, so a near miss of a thin line still counts.
    trackpick::Pixel pixel = readPickBlock(true)[0];
    if (!trackpick::showsSegment(pixel)) {
        const trackpick::Block block = readPickBlock(false);
        const int first = trackpick::firstSegmentPixel(block);
        if (first < 0)
            return;
        pixel = block[size_t(first)];
    }
    trackpick::TrackHit hit;
    // Nothing has been stored up to here, so a pixel that does not decode leaves parameters, hint
    // and view as they were.
    if (!trackpick::decodeTrackPixel(pixel, tracks, records.size(), &hit))
        return;
    // hit.sequence indexes both records and tracks, so the track at position i has to belong to
    // record i.
    const SEQUENCETEMPLATE &record = records.at(hit.sequence);
    const TrackChunk &chunk = tracks.at(hit.sequence).chunks.at(hit.chunk);
    storeLocked(view3d::kProgramLinkParam, [&](SystemParamStruct &r) { r.permission = hit.sequence; });
    storeLocked(view3d::kProgramLineParam, [&](SystemParamStruct &r) { r.version = hit.line; });
    showPickedLineText(record, hit.w, hit.line);
    offerProgramStart(record, hit.sequence, hit.line);
    if (pickIsClick != 1)
        return;

    // The origin goes to the segment's start placed by its work offset and the layout offset;
    // the layout rotation and the G52 offset take no part.
    selectedWorkpiece = -1;
    const QMatrix4x4 place = framestate::translation(
                                 {double(movingTable.x()), double(movingTable.y()), double(movingTable.z())})
                             * tableRotation
                             * framestate::translation(framestate::workOffset(frameParams, chunk.key.workCoordinateSystem));
    const TrackSegmentInfo &info = chunk.infos.at(hit.position);
    const QVector3D q = place.map(QVector3D(info.start[0], info.start[1], info.start[2]));
    QVector3D origin;
    // The centre and the record's initial position are added after the rotation and are not turned
    // with the table. The sum is made in double and rounded to float once.
    for (int k = 0; k < 3; ++k)
        origin[k] = float(double(q[k]) + centre[size_t(k)] + record.initialPosition[k]);
    for (int k = 0; k < 3; ++k)
        machineSystem.viewOrigin[k] = origin[k];
    hintTexts[0] = QString::fromUtf8(view3d::texts::kOriginHint)
                       .arg(threeDecimals(origin.x()), threeDecimals(origin.y()), threeDecimals(origin.z()));
    machineSystem.viewPan[0] = 0.0f;
    machineSystem.viewPan[1] = 0.0f;
}

// A program held in a parameter (field 13 above 6000) has its lines as that parameter's item
// titles: the picked line's text becomes a tool tip and hint line 1.
void trackOpenGLwidget::showPickedLineText(const SEQUENCETEMPLATE &record, int w, int line)
{
    const int holder = record.toolPathType;
    if (holder <= view3d::kProgramParamLayoutType)
        return;
    // Both stores come before the checks on holder and line, so they are made even when no text
    // can be shown. With the 6000 named above, w = 12 is stored as 6012.
    storeLocked(view3d::kDxfOptionsParam, [&](SystemParamStruct &r) { r.channel = w + view3d::kProgramParamLayoutType; });
    storeLocked(view3d::kDxfOptionsParam, [&](SystemParamStruct &r) { r.value = line; });
    // Keeps the index into systemParam and the one into its titles in range; the upper end of line
    // is tested under the lock below.
    if (holder > ::kParamNumberMax || line < 0)
        return;
    QString text;
    QString prefixTitle;
    bool havePrefix = false;
    {
        // The titles are copied under the lock, and the hint and tool tip are set after it is
        // released. If the line has no title, the previous hint stays.
        std::lock_guard<std::mutex> lock(paramMutex);
        const QVector<QString> &titles = systemParam[holder].itemtitle;
        if (line >= titles.size())
            return;
        text = titles.at(line);
        const QVector<QString> &hintTitles = systemParam[::kTrackSamplingParam].itemtitle;
        havePrefix = hintTitles.size() > view3d::kPickPrefixTitle;
        if (havePrefix)
            prefixTitle = hintTitles.at(view3d::kPickPrefixTitle);
    }
    hintTexts[0] = text;
    showToolTip(text);
    // arg() applies only to the number part, so a percent sign in the configured title is not
    // taken for a place marker.
    const QString prefix = havePrefix ? prefixTitle + QString::fromUtf8(view3d::texts::kPickPrefixNumber).arg(w)
                                      : QString::fromUtf8(view3d::texts::kPickPrefix).arg(w);
    // The prefix goes only into the hint line; the tool tip was already given the bare text.
    hintTexts[0] = prefix + hintTexts[0];
}

void trackOpenGLwidget::showToolTip(const QString &text)
{
    DrawRecord entry;
    entry.name = text;
    record(DrawRecord::Kind::ToolTip, std::move(entry));
    // After the frame: a tool tip is a window of its own, and making one inside the GL paint
    // is not safe on every platform.
    QMetaObject::invokeMethod(
        this, [text] { QToolTip::showText(QCursor::pos(), text); }, Qt::QueuedConnection);
}

// While #9997 holds one blank (no error standing), the pick offers its line for the program
// start; the selection itself changes only while no program runs and #9048 allows it.
void trackOpenGLwidget::offerProgramStart(const SEQUENCETEMPLATE &record, int sequence, int line)
{
    bool open = false;
    bool haveItems = false;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        const SystemParamStruct &lastError = systemParam[view3d::kLastErrorParam];
        // Exactly one blank opens the offer; an empty string does not.
        open = lastError.value.toString() == QLatin1String(" ");
        haveItems = lastError.item.size() >= 2;
    }
    if (!open)
        return;
    if (haveItems) {
        storeLocked(view3d::kLastErrorParam, [&](SystemParamStruct &r) {
            // The size is tested again because the lock was released after haveItems was read, and
            // the list may have changed since.
            if (r.item.size() > view3d::kLastErrorPathItem)
                r.item[view3d::kLastErrorPathItem] = record.programPath;
        });
        storeLocked(view3d::kLastErrorParam, [&](SystemParamStruct &r) {
            if (r.item.size() > view3d::kLastErrorLineItem)
                r.item[view3d::kLastErrorLineItem] = line;
        });
    }
    bool running = false;
    bool allowed = false;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        // paramHandleBoolLocked is called with paramMutex already held, so the run flag and the
        // limit below are read in one locked step.
        running = paramHandleBoolLocked(ParamHandle(kRunFlagsParam, kRunRequestItem));
        const QVector<double> &limits = systemParam[view3d::kProgramLineParam].itemmax;
        // The fraction is cut off, so a limit of 0.7 or -0.5 still allows the selection, while 1.0
        // does not. An empty list, NaN or infinity refuses it.
        allowed = !limits.isEmpty() && std::isfinite(limits.first()) && std::trunc(limits.first()) == 0.0;
    }
    // The path and line offered above stay stored even when the selection is refused here.
    if (running || !allowed)
        return;
    storeLocked(view3d::kProgramLineParam, [&](SystemParamStruct &r) { r.value = sequence; });
    storeLocked(view3d::kProgramLinkParam, [&](SystemParamStruct &r) { r.value = record.programPath; });
    storeLocked(view3d::kProgramLineParam, [&](SystemParamStruct &r) { r.channel = line - 1; });
}
