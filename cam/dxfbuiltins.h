#pragma once
// Bodies of the script host's DXF built-ins, with plain arguments: the handler, the texts the
// dispatcher has already evaluated. They fill and read the DXF item list #6001 and draw the
// previews; the G-code built-ins return the labelled tool paths for the extension script.
#include "cam/mydxfhandler.h"

#include <QList>
#include <QMap>
#include <QStringList>

// Label ("drill3:T1") to the tool paths of that entry.
using DxfPathMap = QMap<QString, QList<QVector<QVector3D>>>;

// "readDxf": 0 read, 1 the file cannot be opened. The path is the operator's text.
int builtinReadDxf(MyDxfHandler &handler, const QString &path);
// "dxfDrillInit": every circle becomes a listed, selected hole labelled with the text.
int builtinDxfDrillInit(MyDxfHandler &handler, const QString &label);
// "dxfContourInit": the chained contours, labelled with the evaluated label text.
int builtinDxfContourInit(MyDxfHandler &handler, const QString &label);
// "dxfDrill": the selected holes in machining order; the order list is rewritten.
DxfPathMap builtinDxfDrill(const MyDxfHandler &handler);
// "dxfContour": the selected open contours ordered and split at corners.
DxfPathMap builtinDxfContour(const MyDxfHandler &handler);
// "drawline": the display texts of the evaluated expressions; fewer than eleven draw nothing.
int builtinDrawline(const QStringList &values);
