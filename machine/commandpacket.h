/*
 * Builds a packet by appending: each field method adds its bytes and returns the same object, so
 * the order of chained calls is the byte layout.
 */
#pragma once
// A controller command packet under construction: the opcode byte, then little-endian fields.
#include <QByteArray>
#include <QtEndian>
#include <cstring>

class CommandPacket {
public:
    explicit CommandPacket(quint8 opcode) { bytes.append(char(opcode)); }

    // Keeps the low 8 bits without a range check: 256 becomes 0, -1 becomes 255.
    CommandPacket &u8(int v) { bytes.append(char(quint8(v & 0xFF))); return *this; }
    CommandPacket &boolean(bool v) { return u8(v ? 1 : 0); }
    CommandPacket &i16(int v) { return appendLittle(qint16(quint16(v & 0xFFFF))); }
    CommandPacket &u16(int v) { return appendLittle(quint16(v & 0xFFFF)); }
    CommandPacket &i32(qint32 v) { return appendLittle(v); }
    CommandPacket &u32(quint32 v) { return appendLittle(v); }
    CommandPacket &f32(float v)
    {
        // Copies the bit pattern, not the value, so 1.0 goes out as 00 00 80 3F.
        quint32 raw;
        std::memcpy(&raw, &v, sizeof raw);
        return appendLittle(raw);
    }
    CommandPacket &raw(const QByteArray &data) { bytes.append(data); return *this; }

    // The reference dies with the packet: on a temporary, use it within the same full expression.
    const QByteArray &data() const { return bytes; }

private:
    template <typename T>
    CommandPacket &appendLittle(T v)
    {
        char le[sizeof(T)];
        qToLittleEndian(v, le);
        bytes.append(le, int(sizeof(T)));
        return *this;
    }

    QByteArray bytes;
};
