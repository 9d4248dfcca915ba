// The view's side of the tool-path store: its GL context around every store operation.
#include "view3d/trackopenglwidget.h"

#include "param/systemparam.h"
#include "view3d/constants.h"
#include "view3d/trackstore.h"

void trackOpenGLwidget::appendTrack(QVector<TrackVertex> &vertices, QVector<TrackSegment> &segments)
{
    if (!trackProgram || !trackStore)
        return;
    // An empty batch only asks for a repaint. The store is not called, so no old chunk is dropped.
    if (vertices.isEmpty()) {
        update();
        return;
    }
    // Read for each batch, so the limit is not cached here.
    const int chunkLimit = ParamHandle(::kDisplaySettingsParam, ::kChunkLimitItem).toInt();
    makeCurrent();
    trackStore->append(vertices, segments, chunkLimit);
    doneCurrent();
    update();
}

void trackOpenGLwidget::clearTrack()
{
    if (!trackStore)
        return;
    makeCurrent();
    trackStore->clear();
    doneCurrent();
}

const QVector<WorkpieceTrack> &trackOpenGLwidget::workpieceTracks() const
{
    // Being static, the empty vector outlives the call and the returned reference stays valid
    // without a store.
    static const QVector<WorkpieceTrack> none;
    return trackStore ? trackStore->workpieceTracks() : none;
}
