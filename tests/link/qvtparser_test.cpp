/*
 * Checks the frame encoder and the byte-wise parser against frames written out in hex. A frame is
 * AA, the command, the data length with its low byte first, the data, a checksum and 55; the
 * checksum is the low byte of the sum of everything before it. encode() and decode() wrap the two
 * directions, and decode() starts a new parser for each stream, so no state passes between rows.
 * Tests about state that outlives a frame or a fault feed a parser of their own.
 */
#include "link/qvtparser.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace {

QByteArray hexBytes(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The payload starts with the command byte. A refused payload has length 0 and gives an empty
// array.
QByteArray encode(const QByteArray &payload)
{
    quint8 out[qvtframe::kMaxFrameBytes + 16];
    const int length = QvtParser::motionDataToFrame(payload, out);
    return QByteArray(reinterpret_cast<const char *>(out), length);
}

// All that one stream produced: the completed frames, the faults in order, and the parser's own
// count to compare with them.
struct Decoded {
    std::vector<QByteArray> payloads;  // command byte then data, one per completed frame
    std::vector<QvtParser::ParseError> errors;
    quint32 errorCount = 0;
};

// The frame is copied as soon as feedByte() reports it complete, because the next start byte may
// overwrite the parser's buffer. Putting the command in front makes the result comparable with the
// input of encode().
Decoded decode(const QByteArray &stream)
{
    QvtParser parser;
    Decoded result;
    parser.setErrorHandler([&result](QvtParser::ParseError e) { result.errors.push_back(e); });
    for (char byte : stream) {
        if (parser.feedByte(quint8(byte)))
            result.payloads.push_back(QByteArray(1, char(parser.command()))
                                      + QByteArray(reinterpret_cast<const char *>(parser.data()),
                                                   parser.dataLength()));
    }
    result.errorCount = parser.errorCount();
    return result;
}

// Global because qInstallMessageHandler() takes a plain function, which can carry no state of its
// own. The mutex is there because Qt calls the handler on whichever thread logs.
QStringList warnings;
std::mutex warningsMutex;
void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    std::lock_guard<std::mutex> lock(warningsMutex);
    if (type == QtWarningMsg)
        warnings.append(message);
}

} // namespace

// Golden frames, checksums summed by hand.
TEST(QvtParser, EncodesGoldenFramesAndDecodesThemBack)
{
    struct Row {
        const char *name;
        const char *payload;
        const char *frame;
    };
    // In the last row AA + 46 + 04 + 00 + 00 + FF + 2B + 01 is 0x21F, so the checksum is 1F. AA
    // and 55 inside the data are not escaped; the length alone tells the parser where the data
    // ends.
    const Row rows[] = {
        {"keep-alive", "02", "AA 02 00 00 AC 55"},
        {"discovery", "FF", "AA FF 00 00 A9 55"},
        {"queue count", "27", "AA 27 00 00 D1 55"},
        {"network configuration", "03", "AA 03 00 00 AD 55"},
        {"device information", "01", "AA 01 00 00 AB 55"},
        {"axis assignment", "36 02 01", "AA 36 02 00 02 01 E5 55"},
        {"start and end bytes as data", "10 AA 55", "AA 10 02 00 AA 55 BB 55"},
        {"parameter address", "46 00 FF 2B 01", "AA 46 04 00 00 FF 2B 01 1F 55"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray frame = encode(hexBytes(row.payload));
        EXPECT_EQ(frame.toHex(' ').toUpper(), QByteArray(row.frame));
        const Decoded decoded = decode(frame);
        ASSERT_EQ(decoded.payloads.size(), 1u);
        EXPECT_EQ(decoded.payloads.front(), hexBytes(row.payload));
        EXPECT_EQ(decoded.errorCount, 0u);
    }
}

TEST(QvtParser, LargestPayloadFitsAndOneMoreIsRefused)
{
    QByteArray largest(qvtframe::kMaxPayloadBytes, '\0');
    // A changing pattern, so that a shifted or repeated byte would be noticed.
    for (int i = 0; i < largest.size(); ++i)
        largest[i] = char(i * 7 + 3);
    const QByteArray frame = encode(largest);
    // The largest payload is the command and 1410 data bytes; start, two length bytes, checksum
    // and end make it 1416.
    ASSERT_EQ(frame.size(), 1416);
    EXPECT_EQ(quint8(frame.at(2)), 0x82);  // 1410 = 0x0582
    EXPECT_EQ(quint8(frame.at(3)), 0x05);
    EXPECT_EQ(quint8(frame.at(1414)), frameChecksum(reinterpret_cast<const quint8 *>(frame.constData()), 1414));
    const Decoded decoded = decode(frame);
    ASSERT_EQ(decoded.payloads.size(), 1u);
    EXPECT_EQ(decoded.payloads.front(), largest);

    warnings.clear();
    // Installed around the two refused calls only and put back before the checks, so no other
    // warning gets into the list.
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    quint8 out[qvtframe::kMaxFrameBytes];
    // 1412 bytes are the command and 1411 data bytes; the warning names the data length.
    const int tooLarge = QvtParser::motionDataToFrame(QByteArray(1412, '\x10'), out);
    const int empty = QvtParser::motionDataToFrame(QByteArray(), out);
    qInstallMessageHandler(previous);
    EXPECT_EQ(tooLarge, 0);
    EXPECT_EQ(empty, 0);
    EXPECT_EQ(warnings, QStringList({QStringLiteral("QvtParser::motionDataToFrame: payload too large 1411"),
                                     QStringLiteral("QvtParser::motionDataToFrame: empty data")}));
}

TEST(QvtParser, ResynchronisesAfterEveryFault)
{
    using E = QvtParser::ParseError;
    struct Row {
        const char *name;
        const char *stream;
        std::vector<const char *> payloads;
        std::vector<E> errors;
    };
    // A length is judged as soon as its second byte is in: 83 05 is 1411 and fails at once, so the
    // next AA starts a frame. 82 05 is 1410 and valid, so the following frame is taken as data and
    // nothing completes. A byte that causes a fault is used up: an AA in place of the end byte
    // starts nothing, and the rest is dropped as garbage. AA 06 read as a length is 1706.
    const Row rows[] = {
        {"garbage before the start byte is dropped uncounted", "00 11 55 FF AA 02 00 00 AC 55", {"02"}, {}},
        {"start byte inside the data", "AA 10 02 00 AA 55 BB 55", {"10 AA 55"}, {}},
        {"two frames in one buffer", "AA 02 00 00 AC 55 AA FF 00 00 A9 55", {"02", "FF"}, {}},
        {"length 1411", "AA 10 83 05 AA 02 00 00 AC 55", {"02"}, {E::LengthTooLarge}},
        {"largest length with bytes missing waits", "AA 10 82 05 AA 02 00 00 AC 55", {}, {}},
        {"bad checksum", "AA 02 00 00 AD 55 AA 02 00 00 AC 55", {"02"}, {E::ChecksumMismatch}},
        {"bad end byte", "AA 02 00 00 AC 56 AA 01 00 00 AB 55", {"01"}, {E::BadEndByte}},
        {"the faulting byte is no new start", "AA 02 00 00 AC AA 02 00 00 AC 55", {}, {E::BadEndByte}},
        {"a length made of a new start byte", "AA 02 AA 06 AA 02 00 00 AC 55", {"02"}, {E::LengthTooLarge}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Decoded decoded = decode(hexBytes(row.stream));
        std::vector<QByteArray> expected;
        for (const char *payload : row.payloads)
            expected.push_back(hexBytes(payload));
        EXPECT_EQ(decoded.payloads, expected);
        EXPECT_EQ(decoded.errors, row.errors);
        EXPECT_EQ(decoded.errorCount, row.errors.size());
    }
}

// The handler hears of a fault before it is counted; a reset parser has no handler and
// counts from zero.
TEST(QvtParser, HandlerRunsBeforeTheCountAndResetClearsBoth)
{
    QvtParser parser;
    std::vector<quint32> countsSeen;
    // Records the count as it stands inside the handler, 0 at the first fault and 1 at the second.
    parser.setErrorHandler([&](QvtParser::ParseError) { countsSeen.push_back(parser.errorCount()); });
    // The first frame has a wrong checksum and its 55 is then skipped as garbage; the second fails
    // on its end byte.
    for (char byte : hexBytes("AA 02 00 00 00 55 AA 02 00 00 AC 00"))
        parser.feedByte(quint8(byte));
    EXPECT_EQ(countsSeen, (std::vector<quint32>{0, 1}));
    EXPECT_EQ(parser.errorCount(), 2u);

    parser = QvtParser();
    EXPECT_EQ(parser.errorCount(), 0u);
    // The new parser counts this fault, but the old handler is gone, so countsSeen stays at two
    // entries.
    for (char byte : hexBytes("AA 02 00 00 00 55"))
        parser.feedByte(quint8(byte));
    EXPECT_EQ(countsSeen.size(), 2u);
    EXPECT_EQ(parser.errorCount(), 1u);
}

// A completed frame stays readable until the next start byte; other bytes leave it alone.
TEST(QvtParser, CompletedFrameStaysUntilTheNextStartByte)
{
    QvtParser parser;
    bool complete = false;
    // Only the result for the last byte survives the loop; the frame completes on its end byte.
    for (char byte : hexBytes("AA 36 02 00 02 01 E5 55"))
        complete = parser.feedByte(quint8(byte));
    ASSERT_TRUE(complete);
    EXPECT_FALSE(parser.feedByte(0x00));
    EXPECT_EQ(parser.command(), 0x36);
    EXPECT_EQ(parser.dataLength(), 2);
    EXPECT_EQ(parser.data()[1], 0x01);
}
