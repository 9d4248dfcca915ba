#pragma once
// Little-endian fields of the frames the simulated controller reads and writes.
#include <QByteArray>
#include <QtEndian>

namespace sim {

inline void appendU8(QByteArray &out, quint8 v) { out.append(char(v)); }

inline void appendU16(QByteArray &out, quint16 v)
{
    char le[2];
    qToLittleEndian(v, le);
    out.append(le, 2);
}

inline void appendU32(QByteArray &out, quint32 v)
{
    char le[4];
    qToLittleEndian(v, le);
    out.append(le, 4);
}

// Fields of received data; one past the end reads as 0.
inline quint8 u8At(const QByteArray &data, int offset)
{
    return offset >= 0 && offset < data.size() ? quint8(data.at(offset)) : 0;
}
inline quint16 u16At(const QByteArray &data, int offset)
{
    return quint16(u8At(data, offset) | (u8At(data, offset + 1) << 8));
}
inline quint32 u32At(const QByteArray &data, int offset)
{
    return quint32(u16At(data, offset)) | (quint32(u16At(data, offset + 2)) << 16);
}

} // namespace sim
