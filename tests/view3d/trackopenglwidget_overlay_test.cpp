// Tool paths, workpiece boxes, hints and icons: by their draws, and a few by their pixels.
#include "framefixture.h"

#include "view3d/trackdrawplan.h"

#include <QOpenGLTexture>
#include <QQuaternion>
#include <cmath>

using viewtest::FrameFixture;

namespace {

// Pixels of `image` inside `area` whose colour passes `test`.
int countPixels(const QImage &image, const QRect &area, const std::function<bool(QColor)> &test)
{
    // QRect's bottom() and right() are the last row and column inside the rectangle, so both loops
    // run with <=. A band of height 7 starting at y = 100 is read from row 100 to row 106. An
    // empty rectangle counts 0.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (test(image.pixelColor(x, y)))
                ++count;
        }
    }
    return count;
}

// The limits of these four tests do not overlap, so a pixel passes at most one of them. Yellow
// needs blue below 80 and white needs it above 200; red and green each need the other channel
// below 60, which yellow and white exceed.
bool isGreen(QColor c) { return c.green() > 200 && c.red() < 60 && c.blue() < 60; }
bool isRed(QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
bool isYellow(QColor c) { return c.red() > 150 && c.green() > 150 && c.blue() < 80; }
bool isWhite(QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }

// One red segment of sequence 0 along X through the scene origin, recorded on `lines`.
void appendRedSegments(trackOpenGLwidget &view, const QVector<int> &lines, const TrackKey &key = {})
{
    // Segment k owns vertices 2k and 2k + 1. What is not overwritten below keeps the value
    // makeBatch gave it.
    viewtest::Batch batch = viewtest::makeBatch(lines.size(), 0, key);
    for (int k = 0; k < lines.size(); ++k) {
        batch.segments[k].line = lines[k];
        // Each segment runs from -300 to 300, so they lie on top of each other and the next one
        // starts 600 away from where the last ended. No two of them join into a run, which the
        // draw counts in the tests below rely on.
        batch.vertices[2 * k].pos[0] = -300.0f;
        batch.vertices[2 * k + 1].pos[0] = 300.0f;
        batch.vertices[2 * k].colour[0] = batch.vertices[2 * k + 1].colour[0] = 1.0f;
    }
    view.appendTrack(batch.vertices, batch.segments);
}

// Paths as a producer hands them over, in batches of 2,000 segments: sequence 0 a helix
// that leaves the view and comes back, sequence 1 a dense wave of sub-pixel segments. Runs
// break where the colour changes (every 150 segments), at jumps (every 700) and at segments
// that end where they start; a producer's rounding leaves some joints a few bits apart.
void appendRepresentativePaths(trackOpenGLwidget &view)
{
    // At 0.02 radians a step, one turn takes about 314 segments while z climbs from -60 to 120
    // over the 6000. The radius jumps to 900 for the last 100 of every 1000 steps, which gives two
    // long segments: 899 going out and 999 coming back.
    auto helix = [](int k) {
        const double a = k * 0.02;
        const double r = k % 1000 < 900 ? 250.0 : 900.0;
        return QVector3D(float(r * std::cos(a)), float(0.6 * r * std::sin(a)), float(k * 0.03 - 60.0));
    };
    // Each step moves 0.004 along x, so 40,000 segments cover just 160 units, from -200 to -40.
    auto wave = [](int k) {
        return QVector3D(float(-200.0 + k * 0.004), float(100.0 + 20.0 * std::sin(k * 0.0007)), float(std::cos(k * 0.001)));
    };
    const struct {
        int sequence, segments;
        std::function<QVector3D(int)> point;
    } paths[] = {{0, 6000, helix}, {1, 40000, wave}};
    for (const auto &path : paths) {
        // Batches are always full, so a path's segment count must be a multiple of 2000: 6000
        // gives 3 batches, 40,000 gives 20.
        for (int first = 0; first < path.segments; first += 2000) {
            viewtest::Batch batch = viewtest::makeBatch(2000, path.sequence, {}, first);
            for (int k = 0; k < 2000; ++k) {
                // The index n counts through the whole path, not the batch, so the last end of one
                // batch meets the first start of the next and the break patterns carry on across
                // batches.
                const int n = first + k;
                QVector3D start = path.point(n);
                // Such a segment has no length, and it also leaves a gap: segment 507 ends at
                // point 507, but segment 508 starts at point 508.
                const QVector3D end = n % 500 == 7 ? start : path.point(n + 1);
                if (n % 700 == 0)
                    start += QVector3D(5.0f, -3.0f, 1.0f);
                // This moves the start to the next larger float while the previous segment's end
                // keeps the unchanged value, so the joint differs by the smallest possible step.
                if (n % 333 == 0)
                    start.setX(std::nextafter(start.x(), 1e9f));
                // Integer division makes blocks of 150: n = 149 gives 0 and is not rapid, 150 to
                // 299 give 1 and are, 300 gives 2 and is not.
                const bool rapid = (n / 150) % 2 == 1;
                for (int v = 0; v < 2; ++v) {
                    TrackVertex &vertex = batch.vertices[2 * k + v];
                    const QVector3D p = v == 0 ? start : end;
                    for (int axis = 0; axis < 3; ++axis)
                        vertex.pos[axis] = p[axis];
                    vertex.colour[0] = rapid ? 1.0f : 0.2f;
                    vertex.colour[1] = rapid ? 0.5f : 1.0f;
                    vertex.colour[2] = float(path.sequence) * 0.7f;
                }
            }
            view.appendTrack(batch.vertices, batch.segments);
        }
    }
}

void highlight(int sequence, int line)
{
    // Both values are written under one hold of the lock, so a reader that takes it never sees the
    // new sequence with the old line. Note that the two entries use different members. The setting
    // stays in force for later frames until the next call.
    std::lock_guard<std::mutex> lock(paramMutex);
    systemParam[9047].permission = sequence;
    systemParam[9048].version = line;
}

} // namespace

TEST_F(FrameFixture, BlackBackgroundWithGreenTravelBoxEdges)
{
    const QImage image = render();
    const QColor background = image.pixelColor(kWidth / 2, kHeight - 3);
    // No channel can be negative, so a sum of 0 means that all three are 0.
    EXPECT_EQ(background.red() + background.green() + background.blue(), 0);
    EXPECT_GT(countPixels(image, image.rect(), isGreen), 100);
}

TEST_F(FrameFixture, RecordedRedSegmentByColourScheme)
{
    viewtest::setSequenceRecords({viewtest::workpiece()});
    ParamHandle(331, 33).store(true);
    ParamHandle(331, 34).store(true);
    appendRedSegments(view, {1});
    // Seven rows centred on the middle one, where the segment through the scene origin lands; the
    // three rows on either side absorb rounding.
    const QRect band(0, kHeight / 2 - 3, kWidth, 7);
    EXPECT_GT(countPixels(render(), band, isRed), 50);
    // The vertices stay red as appended. The same track must change colour through the mode alone.
    view.setTrackColorMode(1);
    EXPECT_GT(countPixels(render(), band, isYellow), 50) << "mode 1 turns red yellow";
    view.setTrackColorMode(2);
    EXPECT_GT(countPixels(render(), band, isWhite), 50) << "mode 2 draws white";
}

TEST_F(FrameFixture, IconsDimmedAndHintsOnlyInSchemeZero)
{
    // With pure white icons, a pixel's red value is the dimming factor times 255: 0.4 gives 102,
    // 0.8 gives 204 and full brightness 255.
    QImage white(28, 28, QImage::Format_RGBA8888);
    white.fill(Qt::white);
    // Deleting and creating textures needs the view's OpenGL context to be current.
    view.makeCurrent();
    // The loop variable is a reference to the pointer, so the new texture lands in the view's own
    // slot in place of the deleted one.
    for (QOpenGLTexture *&texture : view.iconTextures) {
        delete texture;
        texture = new QOpenGLTexture(white);
    }
    view.doneCurrent();
    const QRect hints(0, 0, kWidth / 2, 80);

    QImage image = render();
    EXPECT_NEAR(image.pixelColor(kWidth - 20, kHeight - 20).red(), 102, 4) << "idle icons at 0.4";
    EXPECT_EQ(recorder.ofKind(DrawRecord::Kind::Text).size(), 4);
    EXPECT_GT(countPixels(image, hints, isYellow), 20);

    // Icon 1 sits 34 pixels above the one sampled before, hence kHeight - 54 instead of kHeight -
    // 20.
    view.activeIcon = 1;
    image = render();
    EXPECT_NEAR(image.pixelColor(kWidth - 20, kHeight - 54).red(), 255, 4) << "the hovered icon in full";
    view.activeIconPressed = 1;
    image = render();
    EXPECT_NEAR(image.pixelColor(kWidth - 20, kHeight - 54).red(), 204, 4) << "pressed at 0.8";

    view.setTrackColorMode(1);
    image = render();
    // Earlier frames drew four texts, so this holds only if the recorder keeps the draws of the
    // latest frame alone.
    EXPECT_TRUE(recorder.ofKind(DrawRecord::Kind::Text).isEmpty());
    EXPECT_EQ(countPixels(image, hints, isYellow), 0) << "mode 1 hides the hints";
    EXPECT_EQ(recorder.ofKind(DrawRecord::Kind::Icon).size(), 7) << "the icons stay";
}

TEST_F(FrameFixture, HighlightedLineIsWideRedThenMagenta)
{
    viewtest::setSequenceRecords({viewtest::workpiece()});
    appendRedSegments(view, {10, 11, 11, 12, 13});
    // The four numbers of each draw are checked in the order listed. Parity counts highlighted
    // segments, not positions in the chunk: in the first row segment 1 is the first highlighted
    // one and gets 0, segment 2 gets 1. Each highlighted segment is a draw of its own, while
    // normal neighbours share one, such as segments 3 and 4.
    struct Row {
        const char *name;
        int sequence, line;
        QVector<QVector<int>> draws;  // first, count, line width, parity (-1 normal)
    } rows[] = {
        {"line 11 of this path", 0, 11, {{0, 1, 1, -1}, {1, 1, 5, 0}, {2, 1, 5, 1}, {3, 2, 1, -1}}},
        {"another sequence highlighted", 4, 11, {{0, 5, 1, -1}}},
        {"no line: the whole path", 0, -1, {{0, 1, 5, 0}, {1, 1, 5, 1}, {2, 1, 5, 0}, {3, 1, 5, 1}, {4, 1, 5, 0}}},
    };
    for (const Row &row : rows) {
        highlight(row.sequence, row.line);
        render();
        const QVector<DrawRecord> tracks = recorder.ofKind(DrawRecord::Kind::Track);
        // Stops the test on a wrong count, since the loop below indexes row.draws by the recorded
        // draws.
        ASSERT_EQ(tracks.size(), row.draws.size()) << row.name;
        for (int i = 0; i < tracks.size(); ++i) {
            const QVector<int> &want = row.draws[i];
            EXPECT_EQ(tracks[i].first, want[0]) << row.name << " draw " << i;
            EXPECT_EQ(tracks[i].count, want[1]) << row.name << " draw " << i;
            EXPECT_EQ(tracks[i].lineWidth, float(want[2])) << row.name << " draw " << i;
            // The expected matrix comes from trackdraw itself, so this pins which matrix a draw
            // gets, not the numbers in it.
            const QMatrix4x4 colours = want[3] < 0 ? trackdraw::pathColourMatrix(0)
                                                   : trackdraw::highlightColourMatrix(want[3]);
            EXPECT_EQ(tracks[i].colourMatrix, colours) << row.name << " draw " << i;
        }
    }
}

namespace {

// The pointer rests on the view's centre, so the next frame runs the pick pass before drawing;
// the pass needs each segment's own pick colour and draws pairs.
template <typename View, typename Recorder, typename Render>
void expectHoverFrameDrawsThePickPassAsPairs(View &view, const Recorder &recorder, int width, int height,
                                             Render render)
{
    view.pickPos[0] = width / 2;
    view.pickPos[1] = height / 2;
    // The flag and the position must be set before render(), as the pick happens within that
    // frame.
    view.trackPickPending = true;
    render();
    const auto tracks = recorder.ofKind(DrawRecord::Kind::Track);
    // Pick draws and picture draws add up to 4 for both callers: two chunks picked and then drawn
    // give 2 + 2, one chunk picked whole and then drawn in three parts gives 1 + 3. The pick pass
    // comes first, so its draw is tracks[0].
    ASSERT_EQ(tracks.size(), 4);
    EXPECT_FALSE(tracks[0].strips) << "the pick pass needs each segment's own pick colour";
}

} // namespace

TEST_F(FrameFixture, ChunkOutOfViewIsNotDrawnUnlessHighlighted)
{
    viewtest::setSequenceRecords({viewtest::workpiece()});
    ParamHandle(331, 33).store(true);
    ParamHandle(331, 34).store(true);
    appendRedSegments(view, {1});
    TrackKey far;
    far.g52Offset[0] = 100000.0;  // the chunk's own offset carries it far to the right
    appendRedSegments(view, {2}, far);
    highlight(4, 2);
    const QImage image = render();
    QVector<DrawRecord> tracks = recorder.ofKind(DrawRecord::Kind::Track);
    ASSERT_EQ(tracks.size(), 1);
    EXPECT_EQ(tracks[0].chunk, 0);
    const QRect band(0, kHeight / 2 - 3, kWidth, 7);
    EXPECT_GT(countPixels(image, band, isRed), 50) << "the chunk in view is drawn";

    // Line -1 takes in all of sequence 0, and so both chunks.
    highlight(0, -1);
    render();
    tracks = recorder.ofKind(DrawRecord::Kind::Track);
    ASSERT_EQ(tracks.size(), 2) << "highlighted segments are drawn wherever they lie";
    EXPECT_EQ(tracks[1].chunk, 1);
    EXPECT_EQ(tracks[1].lineWidth, 5.0f);

    expectHoverFrameDrawsThePickPassAsPairs(view, recorder, kWidth, kHeight, [this] { render(); });
}

TEST_F(FrameFixture, PathsArePlacedByTheirRecordedStateAndSwitchedOff)
{
    SEQUENCETEMPLATE record = viewtest::workpiece();
    record.toolPathType = 1;
    viewtest::setSequenceRecords({record});
    TrackKey key;
    key.workCoordinateSystem = 2;
    key.g52Offset[0] = 1.0;
    key.g52Offset[1] = 2.0;
    appendRedSegments(view, {1}, key);
    ParamHandle(303, 0).store(10.0);
    ParamHandle(324, 4).store(0);  // the active system does not place recorded chunks
    render();
    QVector<DrawRecord> tracks = recorder.ofKind(DrawRecord::Kind::Track);
    ASSERT_EQ(tracks.size(), 1);
    // The view matrix is read after render(), so it is the one that frame used.
    QMatrix4x4 expected = view.frame.viewMatrix;
    // x is the stored 10 plus the key's own 1, y is the key's 2.
    expected.translate(11, 2, 0);
    EXPECT_TRUE(qFuzzyCompare(tracks[0].matrix, expected));

    record.initialPosition[1] = 40.0;  // the workpiece moved after the path was recorded
    // The list holds a copy of the record, so a change to the local one takes effect only when it
    // is handed over again.
    viewtest::setSequenceRecords({record});
    render();
    // This adds to the earlier translation, making (11, 42, 0) in all.
    expected.translate(0, 40, 0);
    EXPECT_TRUE(qFuzzyCompare(recorder.ofKind(DrawRecord::Kind::Track)[0].matrix, expected));

    TrackKey outside;
    outside.workCoordinateSystem = 12;
    appendRedSegments(view, {2}, outside);
    render();
    tracks = recorder.ofKind(DrawRecord::Kind::Track);
    ASSERT_EQ(tracks.size(), 2);
    // Starts afresh from the view matrix because expected already contains the first chunk's
    // offsets.
    QMatrix4x4 noOffset = view.frame.viewMatrix;
    noOffset.translate(0, 40, 0);
    EXPECT_TRUE(qFuzzyCompare(tracks[1].matrix, noOffset)) << "system 12 selects no work offset";

    ParamHandle(331).store(1);
    render();
    EXPECT_TRUE(recorder.ofKind(DrawRecord::Kind::Track).isEmpty()) << "#331 value 1 hides every path";
    EXPECT_FALSE(recorder.ofKind(DrawRecord::Kind::Box).isEmpty());

    // Paths are switched on again first, so that the empty result below can come only from the
    // deselected record.
    ParamHandle(331).store(0);
    record.selected = false;
    viewtest::setSequenceRecords({record});
    render();
    EXPECT_TRUE(recorder.ofKind(DrawRecord::Kind::Track).isEmpty()) << "a disabled workpiece hides its path";
}

// The frame draws contiguous runs as line strips; every view of representative paths must
// come out pixel for pixel as when every segment is drawn as a pair.
TEST_F(FrameFixture, StripsDrawTheSamePixelsAsSegmentPairs)
{
    // One record for each of the two sequences the paths use.
    viewtest::setSequenceRecords({viewtest::workpiece(), viewtest::workpiece()});
    appendRepresentativePaths(view);
    const struct {
        const char *name;
        QQuaternion rotation;
        float distance;
        int colourMode;
        int highlightSequence, highlightLine;
    } views[] = {
        {"whole scene from above", QQuaternion(), -2.0f, 0, -1, 0},
        {"turned, highlighted line", QQuaternion::fromEulerAngles(35, 20, 10), -2.0f, 0, 0, 3000},
        {"close up, paths leave the view", QQuaternion::fromEulerAngles(-60, 0, 45), -0.3f, 1, -1, 0},
        {"dense wave, white", QQuaternion::fromEulerAngles(10, -30, 0), -0.15f, 2, 1, 20000},
        {"edge on", QQuaternion::fromEulerAngles(90, 0, 0), -1.0f, 0, -1, 0},
    };
    for (const auto &v : views) {
        // Camera, rotation, colour mode and highlight are set once per view and shared by both
        // renders, so trackStrips is the one setting that differs between the two images.
        viewtest::setCamera(v.distance);
        machineSystem.viewRotation = v.rotation;
        view.setTrackColorMode(v.colourMode);
        highlight(v.highlightSequence, v.highlightLine);
        view.trackStrips = true;
        const QImage strips = render();
        int stripDraws = 0;
        for (const DrawRecord &draw : recorder.ofKind(DrawRecord::Kind::Track))
            stripDraws += draw.strips ? 1 : 0;
        // Without this check the comparison would also pass if both frames had drawn pairs.
        EXPECT_GT(stripDraws, 0) << v.name;
        view.trackStrips = false;
        const QImage pairs = render();
        ASSERT_EQ(strips.size(), pairs.size());
        int differing = 0;
        int lit = 0;
        for (int y = 0; y < pairs.height(); ++y) {
            for (int x = 0; x < pairs.width(); ++x) {
                differing += strips.pixel(x, y) != pairs.pixel(x, y) ? 1 : 0;
                // Counts pixels that are not black, since two empty pictures would match as well.
                lit += qGray(pairs.pixel(x, y)) > 0 ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0) << v.name;
        EXPECT_GT(lit, 500) << v.name << ": the paths are in the picture";
    }
    view.trackStrips = true;
}

TEST_F(FrameFixture, BrokenUpRunsAndThePickPassDrawPairs)
{
    viewtest::setSequenceRecords({viewtest::workpiece()});
    appendRedSegments(view, {1, 2, 3, 4});  // every segment starts where the last began
    render();
    QVector<DrawRecord> tracks = recorder.ofKind(DrawRecord::Kind::Track);
    ASSERT_EQ(tracks.size(), 1);
    EXPECT_FALSE(tracks[0].strips) << "runs of one segment";

    // These 100 segments extend the chunk of the four loose ones. A separate chunk would need a
    // draw of its own and make four draws instead of three.
    viewtest::Batch batch = viewtest::makeBatch(100, 0, {}, 10);  // joined, along X
    view.appendTrack(batch.vertices, batch.segments);
    // One segment matches, which splits the chunk into the part before it, the segment itself and
    // the part after. The first part still draws as strips although it begins with the four
    // single-segment runs.
    highlight(0, 50);
    render();
    tracks = recorder.ofKind(DrawRecord::Kind::Track);
    ASSERT_EQ(tracks.size(), 3);
    EXPECT_TRUE(tracks[0].strips && !tracks[1].strips && tracks[2].strips)
        << "the wide highlighted segment is a pair, the runs around it strips";
    EXPECT_EQ(tracks[1].lineWidth, 5.0f);

    expectHoverFrameDrawsThePickPassAsPairs(view, recorder, kWidth, kHeight, [this] { render(); });
}
