/*
 * Pins down the binary form of a PARSELIST segment, which contains a PARSEBLOCK and may itself
 * travel inside a QVariant. A sample segment is streamed to bytes, read back and compared, and its
 * bytes are also matched with a stored hex file. The next and prev links belong to the list in
 * memory: they are not restored and do not take part in the comparison. Writer and reader have to
 * agree on the stream version, and the type must be registered by name before a QVariant holding
 * it is read.
 */
#include "param/parselist.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Shared by writer and reader. Another version could change the QVariant encoding and with it the
// byte counts and the golden file.
constexpr int kStreamVersion = 19;

QByteArray streamed(const PARSELIST &segment)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << segment;
    return bytes;
}

// Returns whatever was read even if the stream ended early, so a caller that cares about
// completeness has to pass status.
PARSELIST readBack(const QByteArray &bytes, QDataStream::Status *status = nullptr)
{
    QDataStream in(bytes);
    in.setVersion(kStreamVersion);
    PARSELIST segment;
    in >> segment;
    if (status)
        *status = in.status();
    return segment;
}

// A segment with a distinct value in every field group, words of several types.
PARSELIST sampleSegment()
{
    PARSELIST s;
    PARSEBLOCK &b = s.block;
    // The two arrays use different hundreds, so an array written in the wrong place or an index
    // shifted by one changes the bytes.
    for (int i = 0; i < kGCodeGroupCount; ++i) {
        b.gCodesBefore[i] = 100 + i;
        b.gCodes[i] = 200 + i;
    }
    // Replaces the plain number with 131140, which needs more than 16 bits, so a field streamed
    // too narrowly would lose the tenths.
    b.gCodesBefore[GroupRotation] = kGCode68_2;
    for (int i = 0; i < kMCodeGroupCount; ++i)
        b.mCodes[i] = 300 + i;
    // Double, int and text are mixed because each QVariant carries its own type in the stream.
    // Words not set here stay invalid and cover that form too.
    b.wordsBefore[WordX] = 1.5;
    b.wordsBefore[WordF] = 1200;
    b.words[WordP] = -0.25;
    b.words[WordT] = QStringLiteral("T5");
    b.blockProgram = 9001;
    b.readProgram = 9002;
    b.repeatLimit = 3;
    b.repeatCount = 2;
    b.line = 12;
    b.position = 345;
    b.fileLine = 40;
    b.workOffsetIndex = 2;
    for (int i = 0; i < kBlockAxisCount; ++i) {
        b.blockPosition[i] = 10.0 + i;
        b.localShift[i] = -1.0 - i;
        b.axisOffset[i] = 0.125 * i;
        b.rotationVector[i] = 30.0 + i;
    }
    b.plane = 1;
    b.lengthCompNumber = 7;
    b.lengthCompCode = kGCode43_4;
    b.radiusCompNumber = 8;
    b.toolDiameter = 3.175;
    b.radiusCompType = -1;
    b.compPlaneOffset[0] = 0.5;
    b.compPlaneOffset[1] = -0.5;
    b.displayLine = 13;
    b.displayPosition = 346;
    b.outputMask = 0x0F;
    b.outputBits = 0x05;
    b.spindleSpeed = 18000.0;
    b.subFile = true;
    b.mainPosition = 77;
    b.mainLine = 6;
    b.feedRate = 2500.0;

    s.segmentType = SegmentStraight;
    s.subtype = SubtypeFeed;
    for (int i = 0; i < kBlockAxisCount; ++i) {
        s.axisDelta[i] = 1.0 + i;
        s.startPosition[i] = -100.0 + i;
        s.startDirection[i] = 0.1 * i;
        // For i = 0 this yields -0.0, which compares equal to 0.0 but has its sign bit set in the
        // stream, so the golden bytes depend on the expression as written.
        s.endDirection[i] = -0.1 * i;
        s.axisDirection[i] = i % 2;
    }
    s.givenVelocity = 1.0;
    s.feed = 2500.0;
    s.acceleration = 800.0;
    s.jerk = 16000.0;
    s.junctionAcceleration = 400.0;
    s.entryVelocity = 300.0;
    s.exitVelocity = 600.0;
    s.length = 9.5;
    s.decelDistance = 1.25;
    s.cornerAngle = 180.0;
    s.profileKind = 4;
    s.n1[0] = 5;
    s.n1[1] = 6;
    s.n2[0] = 7;
    s.n2[1] = 8;
    s.k[0] = 1;
    s.k[1] = 2;
    // The three flags alternate, so an exchange of neighbouring ones shows up.
    s.ready = true;
    s.sent = false;
    s.displayed = true;
    s.id = 4242;
    return s;
}

TEST(ParseList, DefaultRecordStreamsToItsHandCountedLength)
{
    // 778 bytes of plain fields and 44 invalid word values of 5 bytes each (type 0, null flag).
    const QByteArray bytes = streamed(PARSELIST());
    // The 44 words are the two arrays of 22 in the block, so the total is 778 + 220 = 998 bytes.
    EXPECT_EQ(bytes.size(), 778 + 44 * 5);
    QDataStream::Status status;
    EXPECT_EQ(readBack(bytes, &status), PARSELIST());
    EXPECT_EQ(status, QDataStream::Ok);
}

TEST(ParseList, StreamsAndReadsBackEqualWithNullLinks)
{
    PARSELIST original = sampleSegment();
    PARSELIST neighbour;
    // Non-null links on both sides make the check meaningful: the copy has to end with null
    // pointers and still equal the original, so the comparison must leave the links out.
    original.next = &neighbour;
    original.prev = &neighbour;

    QDataStream::Status status;
    PARSELIST copy;
    copy.next = &neighbour;
    copy = readBack(streamed(original), &status);
    EXPECT_EQ(status, QDataStream::Ok);
    EXPECT_EQ(copy, original);
    EXPECT_EQ(copy.next, nullptr);
    EXPECT_EQ(copy.prev, nullptr);
    EXPECT_EQ(copy.block.words[WordT].toString(), QStringLiteral("T5"));
    EXPECT_TRUE(copy.ready);
    EXPECT_FALSE(copy.sent);
}

// Bytes reviewed field by field once; a change here changes every stored breakpoint and
// parameter file holding a segment.
TEST(ParseList, MatchesGoldenBytes)
{
    QFile golden(QStringLiteral(VORNV_TEST_DATA "/parselist_sample.hex"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly | QIODevice::Text));
    // Whitespace is removed before decoding, so the hex file can be wrapped and spaced for
    // reading.
    const QByteArray expected = QByteArray::fromHex(golden.readAll().simplified().replace(' ', ""));
    EXPECT_EQ(streamed(sampleSegment()).toHex(), expected.toHex());
}

TEST(ParseList, TruncatedStreamReportsPastEnd)
{
    const QByteArray bytes = streamed(sampleSegment());
    QDataStream::Status status;
    // Only the tail is missing and most fields are still filled, so the stream status is the sign
    // of the damage; the returned segment is ignored.
    readBack(bytes.left(bytes.size() - 3), &status);
    EXPECT_EQ(status, QDataStream::ReadPastEnd);
}

TEST(ParseList, TravelsInsideAVariantUnderItsRegisteredName)
{
    registerParseListMetaType();
    // The second call shows that registering again is harmless, which matters when several users
    // register the type on their own.
    registerParseListMetaType();
    // Qt writes a custom type inside a QVariant by its name, so the name has to resolve to the
    // same type id when the bytes are read.
    EXPECT_EQ(QMetaType::type("PARSELIST"), qMetaTypeId<PARSELIST>());

    const PARSELIST original = sampleSegment();
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out << QVariant::fromValue(original);
    }
    QDataStream in(bytes);
    in.setVersion(kStreamVersion);
    QVariant value;
    in >> value;
    ASSERT_EQ(in.status(), QDataStream::Ok);
    ASSERT_EQ(value.userType(), qMetaTypeId<PARSELIST>());
    EXPECT_EQ(value.value<PARSELIST>(), original);
}

TEST(ParseList, CopiesAreWholeAndIndependent)
{
    PARSELIST original = sampleSegment();
    PARSELIST copy = original;
    EXPECT_EQ(copy, original);
    // The words are QVariants with shared internal data; changing one in the copy must not reach
    // the original.
    copy.block.words[WordP] = 9.0;
    copy.sent = true;
    EXPECT_EQ(original.block.words[WordP].toDouble(), -0.25);
    EXPECT_FALSE(original.sent);
}

} // namespace
