#pragma once
// Turns the DXF tool paths into G-code text through the extension script
// "extScripts/processComplexVerticesMap.js" below the application folder.
#include <QList>
#include <QMap>
#include <QString>
#include <QVector3D>
#include <QVector>

// Runs the script in a fresh JavaScript engine with the globals "dataMap" (one property per
// key, set in the map's plain-text key order; each an array of point-list arrays of {x, y, z})
// and "outputFlag". The script's completion value as text; empty when the file is missing or
// unreadable or the script fails.
QString processComplexVerticesMap(const QMap<QString, QList<QVector<QVector3D>>> &dataMap, const QString &outputFlag);
