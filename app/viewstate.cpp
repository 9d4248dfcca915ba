/*
 * Carries the 3D view's pan, distance, origin and rotation between a ViewStateBlock, a data stream
 * and machineSystem. writeViewState() and readViewState() share one fixed order of ten values, so
 * a change to one needs the same change in the other.
 */
#include "app/viewstate.h"

#include "app/processobjects.h"

void writeViewState(QDataStream &out, const ViewStateBlock &view)
{
    const float values[10] = {view.viewPan.x(),    view.viewPan.y(),    view.viewDistance,
                              view.viewOrigin.x(), view.viewOrigin.y(), view.viewOrigin.z(),
                              view.viewRotation.scalar(), view.viewRotation.x(),
                              view.viewRotation.y(), view.viewRotation.z()};
    // Written as double because readViewState() reads doubles; both streams must also use the same
    // floating-point precision setting, which decides how many bytes each value takes.
    for (float value : values)
        out << double(value);
}

bool readViewState(QDataStream &in, ViewStateBlock *view)
{
    double values[10] = {};
    for (double &value : values)
        in >> value;
    // Tested before the first assignment, so a short or damaged stream leaves *view as it was. The
    // status is sticky: an error from an earlier read on the same stream fails here too.
    if (in.status() != QDataStream::Ok)
        return false;
    view->viewPan = QVector2D(float(values[0]), float(values[1]));
    view->viewDistance = float(values[2]);
    view->viewOrigin = QVector3D(float(values[3]), float(values[4]), float(values[5]));
    view->viewRotation = QQuaternion(float(values[6]), float(values[7]), float(values[8]),
                                     float(values[9]));
    return true;
}

ViewStateBlock machineViewState()
{
    ViewStateBlock view;
    view.viewPan = QVector2D(machineSystem.viewPan[0].load(), machineSystem.viewPan[1].load());
    view.viewDistance = machineSystem.viewDistance.load();
    view.viewOrigin = QVector3D(machineSystem.viewOrigin[0].load(), machineSystem.viewOrigin[1].load(),
                                machineSystem.viewOrigin[2].load());
    view.viewRotation = machineSystem.viewRotation;
    return view;
}

void setMachineViewState(const ViewStateBlock &view)
{
    machineSystem.viewPan[0].store(view.viewPan.x());
    machineSystem.viewPan[1].store(view.viewPan.y());
    machineSystem.viewDistance.store(view.viewDistance);
    for (int k = 0; k < 3; ++k)
        machineSystem.viewOrigin[k].store(view.viewOrigin[k]);
    machineSystem.viewRotation = view.viewRotation;
}
