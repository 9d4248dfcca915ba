// Feeds arbitrary bytes to the frame receiver. Every frame it reports complete must be one
// the encoder would write: start and end bytes, a length within the limit, the checksum of
// its bytes; encoding its payload again must give the same bytes. The error count only grows.
#include "link/qvtparser.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QvtParser parser;
    quint32 faults = 0;
    parser.setErrorHandler([&faults](QvtParser::ParseError error) {
        if (error < QvtParser::BufferOverflow || error > QvtParser::BadEndByte)
            std::abort();
        ++faults;
    });
    quint32 lastCount = 0;
    for (size_t i = 0; i < size; ++i) {
        const bool complete = parser.feedByte(data[i]);
        if (parser.errorCount() < lastCount || parser.errorCount() != faults)
            std::abort();
        lastCount = parser.errorCount();
        if (!complete)
            continue;
        const int length = parser.dataLength();
        const int total = length + qvtframe::kHeaderBytes + qvtframe::kTrailerBytes;
        const quint8 *frame = parser.buffer();
        if (length > qvtframe::kMaxDataBytes || i + 1 < size_t(total) || frame[0] != qvtframe::kStartByte
            || frame[total - 1] != qvtframe::kEndByte || frame[total - 2] != frameChecksum(frame, total - 2))
            std::abort();
        // The frame is the last `total` bytes fed, and the encoder writes exactly them.
        const QByteArray payload = QByteArray(1, char(parser.command()))
                                   + QByteArray(reinterpret_cast<const char *>(parser.data()), length);
        quint8 encoded[qvtframe::kMaxFrameBytes];
        if (QvtParser::motionDataToFrame(payload, encoded) != total
            || std::memcmp(encoded, data + i + 1 - size_t(total), size_t(total)) != 0)
            std::abort();
    }
    return 0;
}
