#pragma once
// Preview lines of the DXF built-ins for the 3D view's tool path. The view is reached through
// a sink that the shell installs; without one (no view) every preview is dropped.
#include <QVector3D>
#include <QVector>
#include <QtGlobal>
#include <functional>

struct DxfTrackVertex {
    QVector3D pos;
    QVector3D colour;   // red, green, blue from 0 to 1
    int index[4] = {0, 0, 0, 0};
};

// One line with the coordinate state it is drawn under, read when the line is made.
struct DxfTrackLine {
    int sequence = 0;
    int line = 0;
    qint64 tag = -1;
    int key[4] = {0, 0, 0, 0};  // length-comp code, length-comp number, plane, work offset
    double toolOffset[6] = {};
    double g52Offset[6] = {};
    DxfTrackVertex start;
    DxfTrackVertex end;
};

struct DxfTrackSink {
    std::function<void(const DxfTrackLine &)> append;
    std::function<void()> clear;
};

// GUI thread, set once at start-up; an empty sink drops previews.
void setDxfTrackSink(DxfTrackSink sink);

// Empties the view's tool path (when a view is attached).
void clearDxfTrack();

void drawline(int sequence, int line, double x0, double y0, double z0, double x1, double y1,
              double z1, double r0, double g0, double b0, double r1, double g1, double b1);

// The script host's copy of drawline; the same line.
void appendDxfTrackSegment(int sequence, int line, double x0, double y0, double z0, double x1,
                           double y1, double z1, double r0, double g0, double b0, double r1,
                           double g1, double b1);

// Every step of a point list as a preview line in one colour.
void appendDxfTrackPath(int line, const QVector<QVector3D> &points, const QVector3D &colour);
