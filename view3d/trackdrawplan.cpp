#include "view3d/trackdrawplan.h"

#include "param/paramconvert.h"
#include "view3d/constants.h"

namespace trackdraw {

namespace {

// Adding 2 to a channel saturates it at 1 in the frame buffer.
constexpr float kSaturate = 2.0f;

} // namespace

QMatrix4x4 pathColourMatrix(int mode)
{
    QMatrix4x4 matrix;
    if (mode == 1) {
        matrix.translate(0.0f, 1.0f, 0.0f);
        matrix.scale(1.0f, -1.0f, 1.0f);
    } else if (mode == 2) {
        matrix.translate(kSaturate, kSaturate, kSaturate);
    }
    return matrix;
}

QMatrix4x4 boxColourMatrix(int mode)
{
    QMatrix4x4 matrix;
    if (mode == 1)
        matrix.translate(1.0f, 0.0f, 0.0f);
    else if (mode == 2)
        matrix.translate(1.0f, 0.0f, 1.0f);
    return matrix;
}

QMatrix4x4 highlightColourMatrix(int indexInRun)
{
    QMatrix4x4 matrix;
    matrix.scale(1.0f, 0.0f, indexInRun % 2 == 0 ? 0.0f : 1.0f);
    matrix.translate(kSaturate, kSaturate, kSaturate);
    return matrix;
}

bool layoutApplies(const SEQUENCETEMPLATE &record)
{
    return record.toolPathType == view3d::kEditableLayoutType
           || record.toolPathType > view3d::kProgramParamLayoutType;
}

QMatrix4x4 rotationAbout(double centreX, double centreY, double degrees)
{
    QMatrix4x4 matrix;
    matrix.translate(float(centreX), float(centreY), 0.0f);
    matrix.rotate(float(degrees), 0.0f, 0.0f, 1.0f);
    matrix.translate(-float(centreX), -float(centreY), 0.0f);
    return matrix;
}

QMatrix4x4 layoutMatrix(const SEQUENCETEMPLATE &record, const WorkpieceTrack &track)
{
    QMatrix4x4 matrix;
    if (!layoutApplies(record))
        return matrix;
    matrix.translate(float(record.initialPosition[0]), float(record.initialPosition[1]),
                     float(record.initialPosition[2]));
    matrix *= rotationAbout(record.rotationCentreX, record.rotationCentreY, record.rotationAngle);
    matrix *= rotationAbout(track.layoutCentre[0], track.layoutCentre[1], -track.layoutAngle);
    matrix.translate(-float(track.layoutOffset[0]), -float(track.layoutOffset[1]), -float(track.layoutOffset[2]));
    return matrix;
}

QVector<DrawRange> planChunk(QVector<int> lines, int line, bool &highlightOn)
{
    QVector<DrawRange> ranges;
    const int n = lines.size();
    if (n == 0)
        return ranges;
    const bool none = line == -1;
    if ((!none && lines.first() > line) || lines.last() < line) {
        ranges.append({0, n, false});
        return ranges;
    }
    if (lines.first() < line || (lines.last() > line && !none)) {
        int a = findSortedInt(line, lines, true);
        if (a < 0)
            a = 0;
        if (lines.at(a) != line) {
            ranges.append({0, n, false});
            highlightOn = false;
            return ranges;
        }
        if (a > 0)
            ranges.append({0, a, false});
        const int b = findSortedInt(line, lines, false);
        ranges.append({a, b + 1, highlightOn});
        if (b + 1 < n)
            ranges.append({b + 1, n, false});
        return ranges;
    }
    ranges.append({0, n, highlightOn});
    return ranges;
}

} // namespace trackdraw
