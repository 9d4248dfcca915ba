#pragma once
// QVariant's toDouble, toInt and toBool, with the plain number types that settings, flags and
// word values hold read straight from the value: they are read many times per program block.
#include <QVariant>
#include <cstring>

// QVariant's type word read whole (type in bits 0 to 29, then the shared and null bits). No bit
// of kVariantNotPlainBits is set while the value is nothing or a plain number (types 0 to 7,
// not shared), whose bytes are then the whole value: QVariant neither constructs nor clears
// those through its handlers. The words of several values may be ORed and tested once.
constexpr quint32 kVariantNotPlainBits = 0x7FFFFFF8u;

inline quint32 variantTypeWord(const QVariant &value)
{
    quint32 word;
    std::memcpy(&word, reinterpret_cast<const char *>(&value) + sizeof(QVariant::Private::Data), sizeof word);
    return word;
}

inline bool variantIsPlain(const QVariant &value) { return (variantTypeWord(value) & kVariantNotPlainBits) == 0; }

// target = source; the bytes are copied as they are when both sides are plain, as QVariant's
// own assignment would copy them, without its handlers.
inline void assignVariant(QVariant &target, const QVariant &source)
{
    if (((variantTypeWord(target) | variantTypeWord(source)) & kVariantNotPlainBits) == 0)
        target.data_ptr() = source.data_ptr();
    else
        target = source;
}

inline double paramVariantToDouble(const QVariant &v)
{
    const QVariant::Private &d = v.data_ptr();
    if (!d.is_shared) {
        if (d.type == QMetaType::Double)
            return d.data.d;
        if (d.type == QMetaType::Int)
            return d.data.i;
        if (d.type == QMetaType::Bool)
            return d.data.b ? 1.0 : 0.0;
    }
    return v.toDouble();
}

inline int paramVariantToInt(const QVariant &v)
{
    const QVariant::Private &d = v.data_ptr();
    if (!d.is_shared) {
        if (d.type == QMetaType::Int)
            return d.data.i;
        if (d.type == QMetaType::Bool)
            return d.data.b ? 1 : 0;
    }
    return v.toInt();
}

inline bool paramVariantToBool(const QVariant &v)
{
    const QVariant::Private &d = v.data_ptr();
    if (!d.is_shared) {
        if (d.type == QMetaType::Bool)
            return d.data.b;
        if (d.type == QMetaType::Int)
            return d.data.i != 0;
    }
    return v.toBool();
}
