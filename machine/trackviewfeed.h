#pragma once
// The machine's way to the 3D view, which sits above it: the shell installs a feed that
// hands the tool-path batches to the view. Without a feed (or without a view) no lines are
// collected and nothing is drawn.
#include <QVector>
#include <QtGlobal>
#include <functional>

// Every vertex is 10 floats: position x, y, z; colour r, g, b; four index values (0 here,
// the view fills them). Each line is two vertices, start then end.
constexpr int kTrackVertexFloats = 10;

// The coordinate state of one line, in the view's record order.
struct TrackFeedSegment {
    qint32 sequence = 0;        // #333 item 2 when the line was made
    qint32 line = 0;            // program line (parse line under macro parse)
    qint64 position = -1;       // the block's file position
    qint32 lengthCompCode = 0;
    qint32 lengthCompNumber = 0;
    qint32 lengthCompPlane = 0;
    qint32 workOffsetIndex = 0;
    double coordinateOffset[6] = {};
    double g52Shift[6] = {};
};

struct TrackViewFeed {
    std::function<bool()> attached;  // a view exists
    std::function<void(const QVector<float> &vertices, const QVector<TrackFeedSegment> &segments)> append;
    std::function<void()> clear;
};

// GUI thread, at start-up (and by tests); an empty feed detaches.
void setTrackViewFeed(TrackViewFeed feed);
