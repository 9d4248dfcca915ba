#include "view3d/trackopenglwidget.h"

#include "machine/vorn1system.h"
#include "param/systemparam.h"
#include "view3d/constants.h"


trackOpenGLwidget::trackOpenGLwidget(QWidget *parent) : QOpenGLWidget(parent)
{
    connect(this, &trackOpenGLwidget::loadmodelsignal, this, &trackOpenGLwidget::loadmodel);
}

trackOpenGLwidget::~trackOpenGLwidget() = default;

void trackOpenGLwidget::setTrackColorMode(int mode)
{
    if (mode < 0 || mode >= view3d::kTrackColorModeCount || mode == colorMode)
        return;
    colorMode = mode;
    update();
}

void trackOpenGLwidget::setViewPreset(int newPreset)
{
    if (newPreset < 0 || newPreset >= view3d::kViewPresetCount)
        return;
    preset = newPreset;
    machineSystem.viewPan[0] = 0.0f;
    machineSystem.viewPan[1] = 0.0f;
    update();
}

void trackOpenGLwidget::loadmodel(bool load)
{
    customModel = load ? ParamHandle(view3d::kCustomModelParam).toString() : QString();
    update();
}
