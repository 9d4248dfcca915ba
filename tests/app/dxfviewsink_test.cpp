/*
 * Checks that a preview line is flattened into one segment record plus a vertex for each end, and
 * that a clear request is reset even when no view exists to draw into.
 */
#include "app/dxfviewsink.h"
#include "param/paramnumbers.h"
#include "param/systemparam.h"
#include "support/paramtable.h"

#include <gtest/gtest.h>

TEST(DxfViewSink, PreviewLineBecomesOneSegmentWithItsTwoVertices)
{
    DxfTrackLine line;
    line.sequence = 3;
    line.line = 7;
    line.key[0] = 43;
    line.key[1] = 2;
    line.key[2] = 1;
    line.key[3] = 4;
    line.toolOffset[5] = 1.5;
    line.g52Offset[0] = -2.0;
    line.start.pos = QVector3D(1, 2, 3);
    line.start.colour = QVector3D(1, 0, 0);
    line.end.pos = QVector3D(4, 5, 6);
    line.end.colour = QVector3D(0, 0, 1);

    QVector<TrackVertex> vertices;
    QVector<TrackSegment> segments;
    // The first vertex is taken from the line's start and the second from its end: the 3.0
    // expected below is the start's z, the 4.0 the end's x.
    appendDxfTrackRecords(line, vertices, segments);
    ASSERT_EQ(segments.size(), 1);
    ASSERT_EQ(vertices.size(), 2);
    const TrackSegment &s = segments[0];
    EXPECT_EQ(s.sequence, 3);
    EXPECT_EQ(s.line, 7);
    // The test gives the line no tag, and -1 is what the record carries then.
    EXPECT_EQ(s.tag, -1);
    EXPECT_EQ(s.key.lengthCompCode, 43);
    EXPECT_EQ(s.key.lengthCompNumber, 2);
    EXPECT_EQ(s.key.lengthCompPlane, 1);
    EXPECT_EQ(s.key.workCoordinateSystem, 4);
    EXPECT_EQ(s.key.toolOffset[5], 1.5);
    EXPECT_EQ(s.key.g52Offset[0], -2.0);
    EXPECT_EQ(vertices[0].pos[2], 3.0f);
    EXPECT_EQ(vertices[0].colour[0], 1.0f);
    EXPECT_EQ(vertices[1].pos[0], 4.0f);
    EXPECT_EQ(vertices[1].colour[2], 1.0f);
    EXPECT_EQ(vertices[1].index[3], 0.0f);
}

TEST(DxfViewSink, ClearWithoutAViewResetsTheClearRequest)
{
    vornvtest::resetParamTable();
    {
        // The lock ends with this block; a std::mutex still held here would deadlock in a later
        // call that takes it on this thread.
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[kLayoutParam].item = {0, 0, true};
    }
    installDxfViewSink();
    clearDxfTrack();
    drawline(0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 1);  // no view: dropped
    EXPECT_FALSE(ParamHandle(kLayoutParam, kClearTrackItem).toBool());
    vornvtest::resetParamTable();
}
