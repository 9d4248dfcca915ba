#pragma once
// How the tool path and the workpiece boxes are placed and coloured in a frame, as pure
// functions: colour matrices of the three schemes, the layout matrix that moves a finished
// path with its workpiece, and the split of a chunk around the highlighted program line.
#include "param/sequencetemplate.h"
#include "view3d/trackrecords.h"

#include <QMatrix4x4>
#include <QVector>
#include <limits>

namespace trackdraw {

// Tool-path colours: 0 as recorded, 1 green inverted, 2 white.
QMatrix4x4 pathColourMatrix(int mode);
// Workpiece boxes: 0 as drawn, 1 green to yellow, 2 green to white and red to magenta.
QMatrix4x4 boxColourMatrix(int mode);
// Highlighted segments alternate red (even) and magenta (odd) from the first of a run.
QMatrix4x4 highlightColourMatrix(int indexInRun);

// The layout rotation and edits apply to a record whose field 13 is 1 or above 6000.
bool layoutApplies(const SEQUENCETEMPLATE &record);
// Rc(centre, a) = T(centre, 0) x Rz(a) x T(-centre, 0).
QMatrix4x4 rotationAbout(double centreX, double centreY, double degrees);
// Identity, or the record's current layout after undoing the one the path was recorded under.
QMatrix4x4 layoutMatrix(const SEQUENCETEMPLATE &record, const WorkpieceTrack &track);

struct DrawRange {
    int first = 0;   // segments [first, end)
    int end = 0;
    bool highlight = false;

    bool operator==(const DrawRange &o) const
    {
        return first == o.first && end == o.end && highlight == o.highlight;
    }
};

// A box around vertex positions: empty until a point is added. A point that is not finite
// leaves it unbounded, so that it never counts as out of view.
struct Bounds {
    float low[3] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::infinity()};
    float high[3] = {-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                     -std::numeric_limits<float>::infinity()};
    bool bounded = true;

    void add(const float point[3]);
};

// True when nothing inside the box can reach the frame: all its corners lie beyond one and the
// same plane of the view volume of `clip` (projection x matrix), by a margin far above the
// rounding of single-precision vertex transforms. False for an empty or unbounded box.
bool outsideView(const QMatrix4x4 &clip, const Bounds &box);

// The ranges of a chunk with ascending `lines` around the highlighted line `line` (-1 none).
// `highlightOn` is the path's flag; it goes off for the rest of the path when the line falls
// between two of this chunk's segments.
QVector<DrawRange> planChunk(QVector<int> lines, int line, bool &highlightOn);

} // namespace trackdraw
