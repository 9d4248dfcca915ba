// The probed-point file of the measured surface: one "x,y,z" line per point.
#include "cam/surfacemesh.h"

#include "cam/constants.h"
#include "cam/texts.h"

#include <QFile>
#include <QTextStream>
#include <QtDebug>

// Unusable lines are logged and skipped one at a time. File order is kept, and it matters: of
// points sharing an (x, y), buildSurfaceMesh uses the first.
int bulidMeshFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    QTextStream in(&file);
    QVector<QVector3D> points;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty())
            continue;
        // Empty parts are dropped before counting, so a trailing comma as in "1,2,3," does not add
        // a fourth field.
        const QStringList fields = line.split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (fields.size() != cam::kSurfaceFieldCount) {
            qWarning() << cam::kSurfaceLineInvalid << line;
            continue;
        }
        bool okX = false;
        bool okY = false;
        bool okZ = false;
        // toFloat ignores the system locale: the decimal mark is a point.
        const float x = fields[0].toFloat(&okX);
        const float y = fields[1].toFloat(&okY);
        const float z = fields[2].toFloat(&okZ);
        if (okX && okY && okZ)
            points.append(QVector3D(x, y, z));
        else
            qWarning() << cam::kSurfaceLineUnconvertible << line;
    }
    file.close();
    buildSurfaceMesh(points);
    return 1;
}
