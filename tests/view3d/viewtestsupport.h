#pragma once
// Shared pieces of the 3D view tests: table set-up, segment batches, a GL context when the
// platform gives one, and the switch set of one test.
#include "param/paramgroups.h"
#include "param/systemparam.h"
#include "view3d/trackrecords.h"
#include "view3d/viewbuildswitches.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QVariant>
#include <memory>

namespace viewtest {

// Sizes a plain group and fills its items with `value`.
inline void setUpGroup(int number, int count, const QVariant &value = 0)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    systemParam[number] = SystemParamStruct();
    resizeParamGroup(number, count);
    for (int i = 0; i < count; ++i)
        systemParam[number].item[i] = value;
}

// `count` segments of one sequence and key, segment k from (k, 0, 0) to (k + 1, 0, 0).
struct Batch {
    QVector<TrackVertex> vertices;
    QVector<TrackSegment> segments;
};
inline Batch makeBatch(int count, int sequence = 0, const TrackKey &key = {}, int firstLine = 0)
{
    Batch batch;
    for (int k = 0; k < count; ++k) {
        TrackSegment segment;
        segment.sequence = sequence;
        segment.line = firstLine + k;
        segment.key = key;
        batch.segments.append(segment);
        TrackVertex start;
        start.pos[0] = float(k);
        TrackVertex end;
        end.pos[0] = float(k + 1);
        batch.vertices << start << end;
    }
    return batch;
}

// A current GL context on an offscreen surface, or none when the platform has no GL.
class GlContext {
public:
    GlContext()
    {
        context = std::make_unique<QOpenGLContext>();
        if (!context->create())
            return;
        surface.setFormat(context->format());
        surface.create();
        current = surface.isValid() && context->makeCurrent(&surface);
    }
    ~GlContext()
    {
        if (current)
            context->doneCurrent();
    }
    bool available() const { return current; }
    QOpenGLContext *get() const { return context.get(); }

private:
    std::unique_ptr<QOpenGLContext> context;
    QOffscreenSurface surface;
    bool current = false;
};

inline const char kNoGlMessage[] = "no OpenGL context on this platform (run under a virtual X display)";

// Installs a switch set for one test and puts the full set back afterwards.
class SwitchSet {
public:
    explicit SwitchSet(const ViewBuildSwitches &set) { installViewBuildSwitches(set); }
    ~SwitchSet() { installViewBuildSwitches(ViewBuildSwitches::full); }
};

} // namespace viewtest
