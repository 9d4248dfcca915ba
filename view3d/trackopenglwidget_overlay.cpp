// The tool paths, the workpiece boxes and the 2D overlay (hint lines and icon buttons) of a
// frame of the 3D view.
#include "view3d/trackopenglwidget.h"

#include "view3d/constants.h"
#include "view3d/trackdrawplan.h"
#include "view3d/trackglbuffers.h"
#include "view3d/trackstore.h"
#include "view3d/viewcamera.h"

#include <QFont>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QPainter>

namespace {

const char kHintFontFamily[] = "等线";

} // namespace

// Each chunk is placed by the work offset it was recorded in (its current value), its
// recorded G52 offset, the current table frame and the workpiece's current layout.
void trackOpenGLwidget::drawToolPaths()
{
    const QMatrix4x4 pathColours = trackdraw::pathColourMatrix(trackColorMode);
    setTrackColourMatrix(pathColours);
    if (!trackStore || int(frameParams.value(view3d::kLayoutParam)) == view3d::kHiddenTrackValue)
        return;
    const QVector<SEQUENCETEMPLATE> &records = frameParams.sequences();
    QMatrix4x4 beforeLayout = frame.viewMatrix;
    beforeLayout.translate(frame.movingTableOffset);
    beforeLayout *= framestate::translation(frame.centreAndToolOffset);
    const int highlightedSequence = frameParams.permission(view3d::kProgramLinkParam);
    for (const WorkpieceTrack &track : trackStore->workpieceTracks()) {
        if (track.sequence < 0 || track.sequence >= records.size() || !records.at(track.sequence).selected)
            continue;
        bool highlightOn = highlightedSequence == track.sequence;
        const int line = highlightOn ? frameParams.version(view3d::kProgramLineParam) : -1;
        const QMatrix4x4 placed = beforeLayout * trackdraw::layoutMatrix(records.at(track.sequence), track);
        const QVector<TrackChunk> chunks = track.chunks;
        for (int k = 0; k < chunks.size(); ++k) {
            const TrackChunk &chunk = chunks.at(k);
            const QMatrix4x4 matrix = placed * frame.tableRotation * chunkOffset(chunk);
            setTrackMatrix(matrix);
            const bool inView = !trackBuffers || !trackdraw::outsideView(projection * matrix, trackBuffers->bounds(chunk));
            drawTrackChunk(chunk, track.sequence, k, line, highlightOn, inView);
        }
    }
}

QMatrix4x4 trackOpenGLwidget::chunkOffset(const TrackChunk &chunk) const
{
    Vec3d offset = framestate::workOffset(frameParams, chunk.key.workCoordinateSystem);
    for (int axis = 0; axis < 3; ++axis)
        offset[size_t(axis)] += chunk.key.g52Offset[axis];
    return framestate::translation(offset);
}

// The highlighted segments are drawn wide, one by one, alternating red and magenta. The
// driver's work grows with every segment handed to it, so a chunk wholly out of view is not
// drawn; its wide highlighted segments still are, as their edges may reach into the view.
void trackOpenGLwidget::drawTrackChunk(const TrackChunk &chunk, int sequence, int chunkIndex, int line,
                                       bool &highlightOn, bool inView)
{
    const QMatrix4x4 pathColours = trackdraw::pathColourMatrix(trackColorMode);
    for (const trackdraw::DrawRange &range : trackdraw::planChunk(chunk.lines, line, highlightOn)) {
        if (!range.highlight) {
            if (!inView)
                continue;
            setTrackColourMatrix(pathColours);
            setLineWidth(1.0f);
            drawTrackRange(chunk, sequence, chunkIndex, range.first, range.end, true);
            continue;
        }
        setLineWidth(view3d::kHighlightLineWidth);
        for (int segment = range.first; segment < range.end; ++segment) {
            setTrackColourMatrix(trackdraw::highlightColourMatrix(segment - range.first));
            drawTrackRange(chunk, sequence, chunkIndex, segment, segment + 1);
        }
        setLineWidth(1.0f);
    }
}

// The frame's 1-pixel runs go as line strips where the buffers hold them so (the same pixels
// from about half the vertices); the pick pass and the wide highlighted segments draw pairs.
void trackOpenGLwidget::drawTrackRange(const TrackChunk &chunk, int sequence, int chunkIndex, int first, int end,
                                       bool strips)
{
    if (!drawState.trackMatrixFinite || end <= first)
        return;
    DrawRecord entry;
    entry.sequence = sequence;
    entry.chunk = chunkIndex;
    entry.first = first;
    entry.count = end - first;
    record(DrawRecord::Kind::Track, std::move(entry));
    if (strips && trackStrips && trackBuffers && trackBuffers->drawStrips(chunk, first, end)) {
        if (drawRecorder)
            drawRecorder->records.last().strips = true;
        return;
    }
    glBindVertexArray(chunk.vao);
    glDrawArrays(GL_LINES, kVerticesPerSegment * first, kVerticesPerSegment * (end - first));
    glBindVertexArray(0);
}

// Every enabled workpiece at the active work offset plus its layout; the selected one red with
// point grids on its faces.
void trackOpenGLwidget::drawWorkpieceBoxes()
{
    setTrackColourMatrix(trackdraw::boxColourMatrix(trackColorMode));
    if (frameParams.flag(view3d::kLayoutParam, view3d::kHideWorkpieceBoxesItem))
        return;
    const Vec3d active = framestate::workOffset(
        frameParams, frameParams.integer(view3d::kMotionStatusParam, ::kCurrentWorkOffsetItem));
    QMatrix4x4 table = frame.viewMatrix;
    table.translate(frame.movingTableOffset);
    table *= framestate::translation(frame.centreAndToolOffset) * frame.tableRotation;
    const QVector<SEQUENCETEMPLATE> &records = frameParams.sequences();
    for (int i = 0; i < records.size(); ++i) {
        const SEQUENCETEMPLATE &s = records.at(i);
        if (!s.selected)
            continue;
        QMatrix4x4 place = table;
        place *= framestate::translation({active[0] + s.initialPosition[0], active[1] + s.initialPosition[1],
                                          active[2] + s.initialPosition[2]});
        if (trackdraw::layoutApplies(s))
            place *= trackdraw::rotationAbout(s.rotationCentreX, s.rotationCentreY, s.rotationAngle);
        setTrackMatrix(place);
        const float x0 = float(s.minCoordinate[0]), y0 = float(s.minCoordinate[1]), z0 = float(s.minCoordinate[2]);
        const float x1 = float(s.maxCoordinate[0]), y1 = float(s.maxCoordinate[1]), z1 = float(s.maxCoordinate[2]);
        const bool selected = i == selectedWorkpiece - 1;
        if (selected && x0 < x1 && y0 < y1 && z0 < z1) {
            const float step = view3d::kWorkpieceGridStep;
            drawPointGrid(x0, y0, z0, x1, y0, z1, step);
            drawPointGrid(x0, y0, z0, x1, y1, z0, step);
            drawPointGrid(x0, y0, z0, x0, y1, z1, step);
            drawPointGrid(x0, y1, z0, x1, y1, z1, step);
            drawPointGrid(x0, y0, z1, x1, y1, z1, step);
            drawPointGrid(x1, y0, z0, x1, y1, z1, step);
        }
        drawBox(x0, x1, y0, y1, z0, z1, false, selected ? 1 : 0);
    }
}

// Painted over the GL drawing; the painter leaves GL in its own state, so the frame's depth
// test is put back after it.
void trackOpenGLwidget::drawHints()
{
    if (trackColorMode != 0)
        return;
    setDepthTest(false);
    QPainter painter(this);
    painter.setPen(Qt::yellow);
    painter.setFont(QFont(QString::fromUtf8(kHintFontFamily), view3d::kHintPointSize, view3d::kHintWeight, false));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (int i = 0; i < view3d::kHintCount; ++i) {
        painter.drawText(view3d::kHintLeft, view3d::kHintBaselineFirst + view3d::kHintBaselineStep * i, hintTexts[i]);
        DrawRecord entry;
        entry.name = hintTexts[i];
        entry.state = i;
        record(DrawRecord::Kind::Text, std::move(entry));
    }
    painter.end();
    setDepthTest(true);
    setTransparent(false);
}

// Hovered in full colour, pressed slightly darker, the others dimmed.
void trackOpenGLwidget::drawIcons()
{
    iconProgram->bind();
    iconProgram->setUniformValue("matrix", iconProjection);
    glActiveTexture(GL_TEXTURE0);
    for (int i = 0; i < viewcamera::kIconCount; ++i) {
        const float k = activeIcon != i ? view3d::kIconIdle : activeIconPressed == 0 ? 1.0f : view3d::kIconPressed;
        const QMatrix4x4 colourMatrix(k, 0, 0, 0, 0, k, 0, 0, 0, 0, k, 0, 0, 0, 0, 1);
        iconProgram->setUniformValue(iconColMatrixLocation, colourMatrix);
        DrawRecord entry;
        entry.colourMatrix = colourMatrix;
        entry.state = i;
        record(DrawRecord::Kind::Icon, std::move(entry));
        glBindVertexArray(iconVaos[size_t(i)]);
        QOpenGLTexture *texture = iconTextures[size_t(i)];
        if (texture && texture->isCreated())
            texture->bind();
        else
            glBindTexture(GL_TEXTURE_2D, 0);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    }
    glBindVertexArray(0);
    iconProgram->release();
}
