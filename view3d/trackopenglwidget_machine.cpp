// Full build: the collision check between the placing and the drawing pass of the parts. Not
// built yet: it logs once and leaves the parts as placed.
#include "view3d/trackopenglwidget.h"

#include <QtDebug>
#include <atomic>

void trackOpenGLwidget::collisionPass()
{
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
        qWarning("trackOpenGLwidget::collisionPass is not built yet");
    noteStep("collisionPass");
}
