// The built-in machine's drawing and the pick passes are not built yet: each logs once and
// leaves the frame as it is (the table rotation stays the identity, nothing is drawn or
// picked).
#include "view3d/trackopenglwidget.h"

#include <QtDebug>
#include <atomic>

namespace {

void logNotBuilt(std::atomic<bool> &logged, const char *name)
{
    if (!logged.exchange(true))
        qWarning("trackOpenGLwidget::%s is not built yet", name);
}

} // namespace

void trackOpenGLwidget::applyTableRotation(QMatrix4x4 &)
{
    static std::atomic<bool> logged{false};
    logNotBuilt(logged, "applyTableRotation");
}

void trackOpenGLwidget::drawTableParts(QMatrix4x4)
{
    static std::atomic<bool> logged{false};
    logNotBuilt(logged, "drawTableParts");
    noteStep("drawTableParts");
}

void trackOpenGLwidget::drawSpindleHead(QMatrix4x4, bool, bool)
{
    static std::atomic<bool> logged{false};
    logNotBuilt(logged, "drawSpindleHead");
    noteStep("drawSpindleHead");
}

void trackOpenGLwidget::drawRotaryLinks(QMatrix4x4, bool, bool)
{
    static std::atomic<bool> logged{false};
    logNotBuilt(logged, "drawRotaryLinks");
    noteStep("drawRotaryLinks");
}

void trackOpenGLwidget::drawArmAndTool(QMatrix4x4, bool, bool)
{
    static std::atomic<bool> logged{false};
    logNotBuilt(logged, "drawArmAndTool");
    noteStep("drawArmAndTool");
}

void trackOpenGLwidget::pickScene()
{
    static std::atomic<bool> logged{false};
    logNotBuilt(logged, "pickScene");
    noteStep("pickScene");
}

void trackOpenGLwidget::pickTrack(const Vec3d &)
{
    static std::atomic<bool> logged{false};
    logNotBuilt(logged, "pickTrack");
    noteStep("pickTrack");
}

