/*
 * Streams the view state as a flat run of ten numbers and passes it to and from the running
 * program through the functions in paramHooks.
 */
#include "param/viewstate.h"

#include "param/paramhooks.h"

void writeViewState(QDataStream &out, const ViewStateBlock &view)
{
    // This order is the file layout and must match the indexes in readViewState.
    const float values[10] = {view.viewPan.x(),    view.viewPan.y(),    view.viewDistance,
                              view.viewOrigin.x(), view.viewOrigin.y(), view.viewOrigin.z(),
                              view.viewRotation.scalar(), view.viewRotation.x(),
                              view.viewRotation.y(), view.viewRotation.z()};
    for (float value : values)
        out << double(value);
}

bool readViewState(QDataStream &in, ViewStateBlock *view)
{
    // Read into a local array first, so a stream that ends early leaves the caller's view
    // untouched.
    double values[10] = {};
    for (double &value : values)
        in >> value;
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
    const auto read = paramHooks().readViewState;
    // Without a hook the caller gets a default block: zeros and the identity rotation.
    return read ? read() : ViewStateBlock();
}

void setMachineViewState(const ViewStateBlock &view)
{
    if (const auto write = paramHooks().writeViewState)
        write(view);
}
