/*
 * Checks how one preview line is put together: drawline joins its arguments with the coordinate
 * state held in the parameter table at that moment and passes the result to the current track
 * sink, if there is one. builtinDrawline is the text-argument front of the same path. Tests set
 * the table before drawing, since later changes aren't meant to reach a recorded line.
 */
#include "cam/dxfbuiltins.h"
#include "cam/dxfpreview.h"
#include "cam/constants.h"
#include "interp/motion/trackclass_constants.h"
#include "param/systemparam.h"
#include "support/paramtable.h"
#include "support/tablebuilders.h"
#include "tracksink.h"

#include <gtest/gtest.h>

using namespace camtest;

namespace {

// Fills the items from index 0 without gaps, so leading zeros in a list are what places the later
// values.
void setItems(int number, const QVector<QVariant> &items)
{
    for (int i = 0; i < items.size(); ++i)
        vornvtest::setItem(number, i, items[i]);
}

class DxfPreviewTest : public ::testing::Test {
protected:
    void SetUp() override { vornvtest::resetParamTable(); }
    void TearDown() override { vornvtest::resetParamTable(); }
};

} // namespace

TEST_F(DxfPreviewTest, LineCarriesTheCoordinateStateOfItsMoment)
{
    // Items 4 to 7 are 55, 17, 43 and 2. The line's key takes them in the order 6, 7, 5, 4, which
    // gives 43, 2, 17, 55; distinct values make a swap visible.
    setItems(kMotionStatusParam, {0, 0, 0, 0, 55, 17, 43, 2});
    // The tool offset is read from item 6 on, whereas the local shift below starts at item 0.
    setItems(kFixedShiftParam, {0, 0, 0, 0, 0, 0, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5});
    setItems(kLocalShiftParam, {-1.0, -2.0, -3.0, -4.0, -5.0, -6.0});
    RecordingTrackSink sink;
    // Sequence and line, then start and end position, then start and end colour.
    drawline(3, 9, 1, 2, 3, 4, 5, 6, 1, 0, 0, 0, 1, 0);
    ASSERT_EQ(sink.lines.size(), 1);
    const DxfTrackLine &line = sink.lines[0];
    EXPECT_EQ(line.sequence, 3);
    EXPECT_EQ(line.line, 9);
    EXPECT_EQ(line.tag, -1);
    EXPECT_EQ(QVector<int>(line.key, line.key + 4), QVector<int>({43, 2, 17, 55}));
    EXPECT_EQ(QVector<double>(line.toolOffset, line.toolOffset + 6),
              QVector<double>({1.5, 2.5, 3.5, 4.5, 5.5, 6.5}));
    EXPECT_EQ(QVector<double>(line.g52Offset, line.g52Offset + 6),
              QVector<double>({-1, -2, -3, -4, -5, -6}));
    EXPECT_EQ(line.start.pos, QVector3D(1, 2, 3));
    EXPECT_EQ(line.end.pos, QVector3D(4, 5, 6));
    EXPECT_EQ(line.start.colour, QVector3D(1, 0, 0));
    EXPECT_EQ(line.end.colour, QVector3D(0, 1, 0));
    EXPECT_EQ(QVector<int>(line.end.index, line.end.index + 4), QVector<int>({0, 0, 0, 0}));
}

TEST_F(DxfPreviewTest, WithoutAViewNothingIsDrawn)
{
    // Both calls must simply return while no sink is set.
    drawline(0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 1);
    clearDxfTrack();
    RecordingTrackSink sink;
    // An empty sink takes the place of the recording one, so the next line must not arrive there.
    setDxfTrackSink({});
    drawline(0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 1);
    EXPECT_TRUE(sink.lines.isEmpty());
}

TEST_F(DxfPreviewTest, DrawlineBuiltinNeedsElevenValues)
{
    RecordingTrackSink sink;
    const QStringList values{"1", "7", "0", "0", "0", "10", "0", "0", "1", "0", "0"};
    // The return value is 0 with ten values and with eleven, so only the sink tells whether a line
    // was drawn.
    EXPECT_EQ(builtinDrawline(values.mid(0, 10)), 0);
    EXPECT_TRUE(sink.lines.isEmpty());
    EXPECT_EQ(builtinDrawline(values), 0);
    ASSERT_EQ(sink.lines.size(), 1);
    EXPECT_EQ(sink.lines[0].sequence, 1);
    EXPECT_EQ(sink.lines[0].line, 7);
    EXPECT_EQ(sink.lines[0].end.pos, QVector3D(10, 0, 0));
    EXPECT_EQ(sink.lines[0].start.colour, QVector3D(1, 0, 0));
    EXPECT_EQ(sink.lines[0].end.colour, QVector3D(0, 0, 1));
}
