#pragma once
// The value of one address word: a QVariant in its own 16 bytes whose copies, moves,
// assignments and destruction happen in place while it holds nothing or a plain number (bool,
// integer, real), exactly as QVariant itself treats those after its out-of-line calls. Any
// other value (a text, a list) is handled by QVariant. Readers that need the QVariant get the
// very object (`variant()`), so streams, record fields and scripts see what they always saw.
//
// Every parsed block carries 44 of these and is copied into each move and segment record, so
// these copies are the bulk of a block's bookkeeping.
#include "param/variantnumbers.h"

#include <QVariant>
#include <QString>
#include <cstring>
#include <new>
#include <utility>

class WordValue {
public:
    WordValue() noexcept { new (&v) QVariant(); }
    // Explicit, so that a choice between a word value and a QVariant reads as a QVariant.
    explicit WordValue(const QVariant &value) { construct(value); }
    WordValue(double value) noexcept : WordValue() { setPlain(QMetaType::Double).data.d = value; }
    WordValue(int value) noexcept : WordValue() { setPlain(QMetaType::Int).data.i = value; }
    WordValue(bool value) noexcept : WordValue() { setPlain(QMetaType::Bool).data.b = value; }
    WordValue(const WordValue &other) { construct(other.v); }
    WordValue(WordValue &&other) noexcept { new (&v) QVariant(std::move(other.v)); }
    ~WordValue()
    {
        if (!plainCell())
            v.~QVariant();
    }

    WordValue &operator=(const WordValue &other)
    {
        assign(other.v);
        return *this;
    }
    WordValue &operator=(WordValue &&other) noexcept
    {
        v.swap(other.v);
        return *this;
    }
    WordValue &operator=(const QVariant &other)
    {
        assign(other);
        return *this;
    }
    WordValue &operator=(double value) { return *this = WordValue(value); }
    WordValue &operator=(int value) { return *this = WordValue(value); }
    WordValue &operator=(bool value) { return *this = WordValue(value); }

    const QVariant &variant() const { return v; }
    operator const QVariant &() const { return v; }

    bool isValid() const { return v.isValid(); }
    bool isNull() const { return v.isNull(); }
    QVariant::Type type() const { return v.type(); }
    int userType() const { return v.userType(); }
    QString toString() const { return v.toString(); }

    // QVariant's conversions, with the plain numbers read in place.
    double toDouble() const { return paramVariantToDouble(v); }
    int toInt() const { return paramVariantToInt(v); }
    bool toBool() const { return paramVariantToBool(v); }

    // Cells in raw storage made empty values.
    static void constructEmpty(WordValue *cells, int count)
    {
        for (int i = 0; i < count; ++i)
            new (&cells[i]) WordValue();
    }
    // A record that holds word values may be copied as bytes; these complete such a copy.
    // True when every one of `count` cells holds nothing or a plain number: a byte copy of
    // those is a whole copy.
    static bool allPlain(const WordValue *cells, int count) { return plainFlags(rowFlags(cells, count)); }
    // The type word of every cell ORed together: plain types (0 to 7) stay below 8 and leave
    // the shared bit clear, whatever their mix; the null bit does not count. Rows of several
    // records may be ORed together and tested once.
    static quint32 rowFlags(const WordValue *cells, int count)
    {
        quint32 flags = 0;
        // Unrolled: a block's rows are scanned at every copy, move and release of the block,
        // and the loop's own steps would cost more than the loads.
#pragma GCC unroll 22
        for (int i = 0; i < count; ++i)
            flags |= cells[i].flagsWord();
        return flags;
    }
    static bool plainFlags(quint32 flags) { return (flags & kVariantNotPlainBits) == 0; }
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
    // borrowed a value which is not plain (a text's shared data, say) are emptied, owning
    // nothing, so that a copy failing half-way leaves nothing owned twice.
    static void emptyBorrowed(WordValue *to, const WordValue *from, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (!from[i].plainCell())
                new (&to[i].v) QVariant();
        }
    }
    // Then those cells get their own copy.
    static void copyNotPlain(WordValue *to, const WordValue *from, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (!from[i].plainCell())
                to[i].v = from[i].v;
        }
    }
    // After the bytes of `count` cells were moved out of `from`: the values that are not plain
    // now belong to the copy, so their source cells are emptied.
    static void completeByteMove(WordValue *from, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (!from[i].plainCell())
                new (&from[i].v) QVariant();
        }
    }
    // Releases what the cells own and leaves them empty, ready to be overwritten by bytes.
    static void clearCells(WordValue *cells, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (!cells[i].plainCell()) {
                cells[i].v.~QVariant();
                new (&cells[i].v) QVariant();
            }
        }
    }

private:
    // This cell's type word (see variantTypeWord): one load and one mask, for the loops over a
    // block's 44 cells.
    quint32 flagsWord() const { return variantTypeWord(v); }
    bool plainCell() const { return variantIsPlain(v); }

    void construct(const QVariant &value)
    {
        if (variantIsPlain(value)) {
            new (&v) QVariant();
            v.data_ptr() = value.data_ptr();
        } else {
            new (&v) QVariant(value);
        }
    }
    void assign(const QVariant &value) { assignVariant(v, value); }
    // Makes the cell a non-null value of a plain type; the caller writes the number.
    QVariant::Private &setPlain(int type)
    {
        QVariant::Private &d = v.data_ptr();
        d.type = uint(type);
        d.is_shared = false;
        d.is_null = false;
        return d;
    }

    union {
        QVariant v;
    };
};

inline bool operator==(const WordValue &a, const WordValue &b) { return a.variant() == b.variant(); }
inline bool operator!=(const WordValue &a, const WordValue &b) { return !(a == b); }
inline bool operator==(const WordValue &a, const QVariant &b) { return a.variant() == b; }
inline bool operator!=(const WordValue &a, const QVariant &b) { return !(a == b); }
inline bool operator==(const QVariant &a, const WordValue &b) { return a == b.variant(); }
inline bool operator!=(const QVariant &a, const WordValue &b) { return !(a == b); }

static_assert(sizeof(WordValue) == sizeof(QVariant), "a word value is one QVariant cell");
