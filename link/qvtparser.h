#pragma once
// The wire frame between the program and the controller, and its codec:
//
//   AA | command | length n (u16 LE, 0..1410) | n data bytes | sum of all bytes before | 55
//
// The receiver takes one byte at a time and resynchronises on the next 0xAA after a fault.
// Neither direction allocates: frames are written into the caller's buffer and reassembled in
// the parser's own one.
#include <QByteArray>
#include <QtGlobal>
#include <functional>

namespace qvtframe {

constexpr quint8 kStartByte = 0xAA;
constexpr quint8 kEndByte = 0x55;
constexpr int kHeaderBytes = 4;            // start byte, command, two length bytes
constexpr int kTrailerBytes = 2;           // checksum, end byte
constexpr int kMaxDataBytes = 1410;
constexpr int kMaxFrameBytes = kMaxDataBytes + kHeaderBytes + kTrailerBytes;  // 1416
constexpr int kMaxPayloadBytes = kMaxDataBytes + 1;                          // command included

} // namespace qvtframe

// 8-bit additive sum of `count` bytes, the frame's checksum.
quint8 frameChecksum(const quint8 *bytes, int count);

class QvtParser {
public:
    enum ParseError : int {
        BufferOverflow = 0,
        LengthTooLarge = 1,
        ChecksumMismatch = 2,
        BadEndByte = 3,
    };
    using ErrorHandler = std::function<void(ParseError)>;

    // Writes the frame of `payload` (command byte, then data) into `out`, which holds at
    // least qvtframe::kMaxFrameBytes bytes. Returns the frame length, or 0 with a warning
    // for an empty or over-long payload.
    static int motionDataToFrame(const QByteArray &payload, quint8 *out);

    // Takes one received byte; true exactly when it completed a valid frame, which stays
    // readable through command(), dataLength() and data() until the next byte is fed.
    bool feedByte(quint8 byte);

    const quint8 *buffer() const { return frame; }
    quint8 command() const { return frame[1]; }
    quint16 dataLength() const { return quint16(frame[2] | (frame[3] << 8)); }
    const quint8 *data() const { return frame + qvtframe::kHeaderBytes; }
    quint32 errorCount() const { return errors; }
    void setErrorHandler(ErrorHandler handler) { errorHandler = std::move(handler); }

private:
    enum State : quint8 { WaitStart = 0, Header = 1, Body = 2 };
    bool fault(ParseError error);

    ErrorHandler errorHandler;
    quint8 state = WaitStart;
    quint8 runningSum = 0;
    quint16 held = 0;
    quint32 errors = 0;
    quint8 frame[qvtframe::kMaxFrameBytes] = {};
};
