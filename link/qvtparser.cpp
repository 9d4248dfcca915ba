/*
 * Builds wire frames from outgoing payloads and reassembles incoming ones byte by byte. Encoding
 * fills the caller's buffer in one pass. Decoding collects the header, takes the data length from
 * it, then counts through data, checksum and end byte, keeping a running sum so that a finished
 * frame need not be walked again. A rejected frame goes through fault(), which counts it and sets
 * the parser back to waiting for a start byte.
 */
#include "link/qvtparser.h"

#include "link/texts.h"

#include <QtDebug>
#include <cstring>

using namespace qvtframe;

quint8 frameChecksum(const quint8 *bytes, int count)
{
    quint8 sum = 0;
    for (int i = 0; i < count; ++i)
        sum = quint8(sum + bytes[i]);
    return sum;
}

int QvtParser::motionDataToFrame(const QByteArray &payload, quint8 *out)
{
    if (payload.isEmpty()) {
        qWarning("%s", linktexts::kEmptyPayload);
        return 0;
    }
    // The command byte is part of the payload but not of the length field: a 3-byte payload gives
    // length 2 and an 8-byte frame.
    const int length = payload.size() - 1;
    if (length > kMaxDataBytes) {
        qWarning("%s %d", linktexts::kPayloadTooLarge, length);
        return 0;
    }
    out[0] = kStartByte;
    out[1] = quint8(payload.at(0));
    out[2] = quint8(length & 0xFF);
    out[3] = quint8(length >> 8);
    std::memcpy(out + kHeaderBytes, payload.constData() + 1, size_t(length));
    out[kHeaderBytes + length] = frameChecksum(out, kHeaderBytes + length);
    out[kHeaderBytes + length + 1] = kEndByte;
    return length + kHeaderBytes + kTrailerBytes;
}

// The handler hears of a fault before it is counted, except for an overflow, which first
// clears the state so a handler that feeds on cannot write past the buffer.
bool QvtParser::fault(ParseError error)
{
    if (error == BufferOverflow) {
        ++errors;
        state = WaitStart;
        if (errorHandler)
            errorHandler(error);
        return false;
    }
    if (errorHandler)
        errorHandler(error);
    ++errors;
    state = WaitStart;
    return false;
}

bool QvtParser::feedByte(quint8 byte)
{
    switch (state) {
    case WaitStart:
        if (byte == kStartByte) {
            frame[0] = byte;
            held = 1;
            runningSum = byte;
            state = Header;
        }
        return false;
    case Header:
        if (held >= kMaxFrameBytes)
            return fault(BufferOverflow);
        frame[held++] = byte;
        runningSum = quint8(runningSum + byte);
        if (held == kHeaderBytes) {
            // Checked before the first data byte is taken, so a frame that passes fits the buffer.
            if (dataLength() > kMaxDataBytes)
                return fault(LengthTooLarge);
            state = Body;
        }
        return false;
    case Body: {
        if (held >= kMaxFrameBytes)
            return fault(BufferOverflow);
        frame[held++] = byte;
        // With 2 data bytes this is 7: the bytes up to the 6th enter the sum, the 7th is compared
        // with it and the 8th must be the end byte.
        const int checksumAt = dataLength() + kHeaderBytes + 1;  // bytes held once it arrives
        if (held < checksumAt) {
            runningSum = quint8(runningSum + byte);
            return false;
        }
        if (held == checksumAt)
            return byte == runningSum ? false : fault(ChecksumMismatch);
        state = WaitStart;
        return byte == kEndByte ? true : fault(BadEndByte);
    }
    default:
        state = WaitStart;
        return false;
    }
}
