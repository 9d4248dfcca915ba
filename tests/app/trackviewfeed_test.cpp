/*
 * Sends one small machine batch through toViewRecords and checks that the vertex floats and
 * segment fields arrive in the matching view records.
 */
#include "app/trackviewfeed.h"

#include <gtest/gtest.h>

TEST(TrackViewFeed, MachineBatchesBecomeTheViewsRecords)
{
    QVector<float> vertices;
    // Float k of vertex v is 10 * v + k, so a value names its source: 15 is float 5 of vertex 1,
    // which must land in colour[2].
    for (int v = 0; v < 2; ++v)
        for (int k = 0; k < kTrackVertexFloats; ++k)
            vertices << float(10 * v + k);
    vertices << 99.0f;  // a partial vertex is not a line
    TrackFeedSegment segment;
    segment.sequence = 3;
    segment.line = 7;
    segment.position = -5;
    segment.lengthCompCode = 43;
    segment.lengthCompNumber = 2;
    segment.lengthCompPlane = 1;
    segment.workOffsetIndex = 4;
    segment.coordinateOffset[5] = 1.5;
    segment.g52Shift[0] = -2.0;

    QVector<TrackVertex> viewVertices;
    QVector<TrackSegment> viewSegments;
    // Two segments go in with one whole pair of vertices, so the surplus segment must be dropped
    // like the partial vertex.
    toViewRecords(vertices, {segment, segment}, viewVertices, viewSegments);
    ASSERT_EQ(viewSegments.size(), 1) << "one line for each whole pair of vertices";
    ASSERT_EQ(viewVertices.size(), 2);
    EXPECT_EQ(viewVertices[1].pos[0], 10.0f);
    EXPECT_EQ(viewVertices[1].colour[2], 15.0f);
    EXPECT_EQ(viewVertices[1].index[3], 19.0f);
    const TrackSegment &s = viewSegments[0];
    EXPECT_EQ(s.sequence, 3);
    EXPECT_EQ(s.line, 7);
    EXPECT_EQ(s.tag, -5);
    EXPECT_EQ(s.key.lengthCompCode, 43);
    EXPECT_EQ(s.key.lengthCompNumber, 2);
    EXPECT_EQ(s.key.lengthCompPlane, 1);
    EXPECT_EQ(s.key.workCoordinateSystem, 4);
    EXPECT_EQ(s.key.toolOffset[5], 1.5);
    EXPECT_EQ(s.key.g52Offset[0], -2.0);
}
