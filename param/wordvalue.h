#pragma once
// The value of one address word in 8 bytes. Every parsed block carries 44 of these and is
// copied into each move and segment record, so their size is most of a queued segment's and
// their copies are the bulk of a block's bookkeeping.
//
// The cell holds the plain values in place and anything else behind a pointer, NaN-boxed:
//
//   0x7FFF pppp pppp pppp   a heap QVariant at p: a text, a list, any other type, and a real
//                           whose own bits start with 0x7FFE or 0x7FFF (some NaNs)
//   0x7FFE 0ntt xxxx xxxx   nothing, a bool, an integer or a null real: type t, null flag n,
//                           the value's low 32 bits x
//   anything else           a real that is not null, as its own bits
//
// `variant()` gives back a QVariant of the same type, null flag and value bits as the one the
// cell was given, so streams, record fields and scripts see what they always saw. Cells without
// a heap value are whole when copied as bytes: the row helpers below copy rows that way. The
// heap tag is the largest signed 16-bit top, so a row is tested by a running maximum.
#include "param/variantnumbers.h"

#include <QVariant>
#include <QString>
#include <cstring>
#include <new>
#include <utility>

class WordValue {
public:
    WordValue() noexcept : bits(kNothing) {}
    // Explicit, so that a choice between a word value and a QVariant reads as a QVariant.
    explicit WordValue(const QVariant &value) : bits(encode(value)) {}
    WordValue(double value) : bits(encodeReal(value)) {}
    WordValue(int value) noexcept : bits(boxed(QMetaType::Int, false, quint32(value))) {}
    WordValue(bool value) noexcept : bits(boxed(QMetaType::Bool, false, value ? 1u : 0u)) {}
    WordValue(const WordValue &other) : bits(other.onHeap() ? heapCell(*other.heap()) : other.bits) {}
    WordValue(WordValue &&other) noexcept : bits(other.bits) { other.bits = kNothing; }
    ~WordValue() { release(); }

    WordValue &operator=(const WordValue &other)
    {
        if (!other.onHeap()) {
            release();
            bits = other.bits;
        } else if (onHeap()) {
            *heap() = *other.heap();
        } else {
            bits = heapCell(*other.heap());
        }
        return *this;
    }
    // Swaps, as QVariant's move assignment does: the source is left with the old value.
    WordValue &operator=(WordValue &&other) noexcept
    {
        std::swap(bits, other.bits);
        return *this;
    }
    WordValue &operator=(const QVariant &value)
    {
        quint64 cell;
        if (inPlace(value, &cell)) {
            release();
            bits = cell;
        } else if (onHeap()) {
            *heap() = value;
        } else {
            bits = heapCell(value);
        }
        return *this;
    }
    WordValue &operator=(double value) { return *this = WordValue(value); }
    WordValue &operator=(int value) { return *this = WordValue(value); }
    WordValue &operator=(bool value) { return *this = WordValue(value); }

    QVariant variant() const
    {
        if (isReal())
            return QVariant(real());
        if (onHeap())
            return *heap();
        QVariant value;
        QVariant::Private &d = value.data_ptr();
        d.data.ull = quint64(payload());
        d.type = boxedType();
        d.is_null = boxedNull();
        return value;
    }
    operator QVariant() const { return variant(); }

    bool isValid() const
    {
        if (isReal())
            return true;
        return onHeap() ? heap()->isValid() : boxedType() != QMetaType::UnknownType;
    }
    bool isNull() const
    {
        if (isReal())
            return false;
        return onHeap() ? heap()->isNull() : boxedNull();
    }
    QVariant::Type type() const
    {
        if (isReal())
            return QVariant::Double;
        return onHeap() ? heap()->type() : QVariant::Type(boxedType());
    }
    int userType() const
    {
        if (isReal())
            return QMetaType::Double;
        return onHeap() ? heap()->userType() : int(boxedType());
    }
    QString toString() const { return variant().toString(); }

    // QVariant's conversions, with the values in the cell read in place.
    double toDouble() const
    {
        if (isReal())
            return real();
        qint32 number = 0;
        return boxedNumber(number) ? double(number) : variant().toDouble();
    }
    int toInt() const
    {
        qint32 number = 0;
        return !isReal() && boxedNumber(number) ? number : variant().toInt();
    }
    bool toBool() const
    {
        qint32 number = 0;
        return !isReal() && boxedNumber(number) ? number != 0 : variant().toBool();
    }

    // Word values that are both reals compare as numbers; any other pair as QVariants.
    friend bool operator==(const WordValue &a, const WordValue &b)
    {
        if (a.isReal() && b.isReal())
            return a.real() == b.real();
        return a.variant() == b.variant();
    }

    // Cells in raw storage made empty values.
    static void constructEmpty(WordValue *cells, int count)
    {
        for (int i = 0; i < count; ++i)
            new (&cells[i]) WordValue();
    }
    // A record that holds word values may be copied as bytes; these complete such a copy.
    // True when none of `count` cells holds a heap value: a byte copy of those is a whole copy.
    static bool allPlain(const WordValue *cells, int count) { return plainFlags(rowFlags(cells, count)); }
    // Nonzero when one of the cells holds a heap value. Rows of several records may be ORed
    // together and tested once.
    static quint32 rowFlags(const WordValue *cells, int count)
    {
        // Two cells per step: the signed maximum of each 16-bit lane, whose top lanes reach the
        // heap tag only if a cell has it. A block's rows are scanned at every copy, move and
        // release of the block, so this is two vector instructions per two cells.
        using Lanes = qint16 __attribute__((vector_size(16)));
        Lanes top = Lanes{} + qint16(-0x8000);
        int i = 0;
#pragma GCC unroll 11
        for (; i + 2 <= count; i += 2) {
            Lanes pair;
            std::memcpy(&pair, &cells[i], sizeof pair);
            top = top > pair ? top : pair;
        }
        quint32 flags = (top[kTopLane] == kHeapTop) | (top[kTopLane + 4] == kHeapTop);
        if (i < count)
            flags |= cells[i].onHeap() ? 1u : 0u;
        return flags;
    }
    static bool plainFlags(quint32 flags) { return flags == 0; }
    // Assigns a row of cells: one byte copy when both rows are plain, else cell by cell.
    static void assignRow(WordValue *to, const WordValue *from, int count)
    {
        if (plainFlags(rowFlags(to, count) | rowFlags(from, count))) {
            std::memcpy(static_cast<void *>(to), static_cast<const void *>(from), sizeof(WordValue) * size_t(count));
            return;
        }
        for (int i = 0; i < count; ++i)
            to[i] = from[i];
    }
    // After the bytes of `count` cells were copied from `from` to `to`: the cells of `to` that
    // borrowed a heap value are emptied, owning nothing, so that a copy failing half-way
    // leaves nothing owned twice.
    static void emptyBorrowed(WordValue *to, const WordValue *from, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (from[i].onHeap())
                to[i].bits = kNothing;
        }
    }
    // Then those cells get their own copy.
    static void copyNotPlain(WordValue *to, const WordValue *from, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (from[i].onHeap())
                to[i] = from[i];
        }
    }
    // After the bytes of `count` cells were moved out of `from`: the heap values now belong
    // to the copy, so their source cells are emptied.
    static void completeByteMove(WordValue *from, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (from[i].onHeap())
                from[i].bits = kNothing;
        }
    }
    // Releases what the cells own and leaves them empty, ready to be overwritten by bytes.
    static void clearCells(WordValue *cells, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (cells[i].onHeap()) {
                delete cells[i].heap();
                cells[i].bits = kNothing;
            }
        }
    }

private:
    static constexpr qint16 kHeapTop = 0x7FFF;
    static constexpr qint16 kBoxedTop = 0x7FFE;
    static constexpr int kTopShift = 48;
    static constexpr quint64 kBoxedBase = quint64(kBoxedTop) << kTopShift;
    static constexpr quint64 kHeapBase = quint64(kHeapTop) << kTopShift;
    static constexpr quint64 kPointerMask = (1ull << kTopShift) - 1;
    static constexpr int kTypeShift = 32;
    static constexpr quint64 kNullBit = 1ull << 40;
    // The 16-bit lane of a cell that holds its top bits.
    static constexpr int kTopLane = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 3 : 0;
    // An invalid QVariant: no type, null.
    static constexpr quint64 kNothing = kBoxedBase | kNullBit;

    // Bits that do not start with either tag are a real.
    static bool isRealBits(quint64 b) { return (b >> (kTopShift + 1)) != (quint64(kBoxedTop) >> 1); }
    static constexpr quint64 boxed(quint32 type, bool null, quint32 value)
    {
        return kBoxedBase | (null ? kNullBit : 0) | (quint64(type) << kTypeShift) | value;
    }
    static quint64 realBits(double value)
    {
        quint64 b;
        std::memcpy(&b, &value, sizeof b);
        return b;
    }
    static quint64 encodeReal(double value)
    {
        const quint64 b = realBits(value);
        return isRealBits(b) ? b : heapCell(QVariant(value));
    }
    // The in-place cell of a value, false when it needs the heap.
    static bool inPlace(const QVariant &value, quint64 *cell)
    {
        const QVariant::Private &d = value.data_ptr();
        if (variantTypeWord(value) == QMetaType::Double) {  // not null, not shared
            *cell = realBits(d.data.d);
            return isRealBits(*cell);
        }
        if (d.is_shared)
            return false;
        switch (d.type) {
        case QMetaType::Double:  // null: the one that is not was taken above
            break;
        case QMetaType::Int:
            *cell = boxed(QMetaType::Int, d.is_null, quint32(d.data.i));
            return true;
        case QMetaType::Bool:
            *cell = boxed(QMetaType::Bool, d.is_null, quint8(d.data.uc));
            return true;
        case QMetaType::UnknownType:
            *cell = boxed(QMetaType::UnknownType, d.is_null, 0);
            return true;
        default:
            return false;
        }
        // A null real: kept in place only with the zero a null real is made with.
        if (d.data.ull != 0)
            return false;
        *cell = boxed(QMetaType::Double, true, 0);
        return true;
    }
    static quint64 encode(const QVariant &value)
    {
        quint64 cell;
        return inPlace(value, &cell) ? cell : heapCell(value);
    }
    // User-space addresses fit in 48 bits; one that does not (tagged pointers, a 57-bit
    // address space) would be cut, so it stops the program instead.
    static quint64 heapCell(const QVariant &value)
    {
        const quint64 address = quint64(reinterpret_cast<quintptr>(new QVariant(value)));
        if ((address & ~kPointerMask) != 0)
            qFatal("WordValue: heap address 0x%llx beyond 48 bits", static_cast<unsigned long long>(address));
        return kHeapBase | address;
    }

    bool onHeap() const { return (bits >> kTopShift) == quint64(kHeapTop); }
    bool isReal() const { return isRealBits(bits); }
    QVariant *heap() const { return reinterpret_cast<QVariant *>(quintptr(bits & kPointerMask)); }
    void release()
    {
        if (onHeap())
            delete heap();
    }
    double real() const
    {
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    quint32 payload() const { return quint32(bits); }
    // The number an in-place integer, bool or nothing stands for (a bool as 0 or 1, nothing as
    // 0), as QVariant converts them; false for any other cell.
    bool boxedNumber(qint32 &number) const
    {
        if (onHeap())
            return false;
        switch (boxedType()) {
        case QMetaType::Int: number = qint32(payload()); return true;
        case QMetaType::Bool: number = payload() != 0 ? 1 : 0; return true;
        case QMetaType::UnknownType: number = 0; return true;
        default: return false;
        }
    }
    uint boxedType() const { return uint(bits >> kTypeShift) & 0xFFu; }
    bool boxedNull() const { return (bits & kNullBit) != 0; }

    quint64 bits;
};

inline bool operator!=(const WordValue &a, const WordValue &b) { return !(a == b); }
inline bool operator==(const WordValue &a, const QVariant &b) { return a.variant() == b; }
inline bool operator!=(const WordValue &a, const QVariant &b) { return !(a == b); }
inline bool operator==(const QVariant &a, const WordValue &b) { return a == b.variant(); }
inline bool operator!=(const QVariant &a, const WordValue &b) { return !(a == b); }

static_assert(sizeof(WordValue) == 8, "a word value is one 8-byte cell");
