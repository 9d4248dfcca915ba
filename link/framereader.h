#pragma once
// The fields of a received frame's data at fixed offsets, little-endian. A field that
// reaches past the received bytes reads its missing bytes as 0, so a short frame reads as a
// record cleared to zero; bytes past the layout are never looked at.
#include <QByteArray>
#include <QtGlobal>

class FrameReader {
public:
    FrameReader(const quint8 *data, int length) : bytes(data), count(data ? length : 0) {}

    quint8 u8(int offset) const { return offset >= 0 && offset < count ? bytes[offset] : 0; }
    qint8 i8(int offset) const { return qint8(u8(offset)); }
    quint16 u16(int offset) const { return quint16(u8(offset) | (u8(offset + 1) << 8)); }
    quint32 u32(int offset) const { return quint32(u16(offset)) | (quint32(u16(offset + 2)) << 16); }
    qint32 i32(int offset) const { return qint32(u32(offset)); }
    // At most `wanted` bytes from offset: a count carried in the data cannot reach past what
    // actually arrived.
    QByteArray take(int offset, int wanted) const
    {
        if (offset < 0 || offset >= count || wanted <= 0)
            return QByteArray();
        return QByteArray(reinterpret_cast<const char *>(bytes + offset), qMin(wanted, count - offset));
    }
    int length() const { return count; }

private:
    const quint8 *bytes;
    int count;
};
