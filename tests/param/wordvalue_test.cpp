// Word values and the parsed block's copies: whatever a word holds (nothing, a number, a text,
// a list, a value Qt keeps shared), every copy, move and assignment of a word or of a whole
// block gives the same QVariant, streams the same bytes and reads the same as a #332 field.
#include "param/parseblock.h"
#include "param/parselist.h"
#include "param/parselistfield.h"
#include "param/wordvalue.h"

#include <QByteArray>
#include <QDataStream>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

struct ValueCase {
    const char *name;
    QVariant value;
    bool plain;  // held in the cell itself, without a heap copy
};

QVariant realFromBits(quint64 bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return QVariant(value);
}

// Every kind a cell keeps in place, at its edges, and the ones it keeps on the heap: the
// reals whose bits look like the cell's own tags among them.
std::vector<ValueCase> valueCases()
{
    return {
        {"nothing", QVariant(), true},
        {"real", QVariant(12.5), true},
        {"negative zero", QVariant(-0.0), true},
        {"smallest denormal", QVariant(std::numeric_limits<double>::denorm_min()), true},
        {"largest real", QVariant(std::numeric_limits<double>::max()), true},
        {"infinity", QVariant(std::numeric_limits<double>::infinity()), true},
        {"negative infinity", QVariant(-std::numeric_limits<double>::infinity()), true},
        {"not a number", QVariant(std::nan("")), true},
        {"quiet NaN with payload", realFromBits(0x7FF800000000BEEFull), true},
        {"signalling NaN with payload", realFromBits(0x7FF0000000000123ull), true},
        {"negative NaN with payload", realFromBits(0xFFFFFFFFFFFFFFFFull), true},
        {"NaN with the in-place tag", realFromBits(0x7FFE010000000000ull), false},
        {"NaN with the in-place tag and a payload", realFromBits(0x7FFE000200000007ull), false},
        {"NaN with the heap tag", realFromBits(0x7FFF00000000BEEFull), false},
        {"largest NaN", realFromBits(0x7FFFFFFFFFFFFFFFull), false},
        {"integer", QVariant(-7), true},
        {"zero integer", QVariant(0), true},
        {"smallest integer", QVariant(std::numeric_limits<int>::min()), true},
        {"largest integer", QVariant(std::numeric_limits<int>::max()), true},
        {"bool", QVariant(true), true},
        {"false", QVariant(false), true},
        {"null real", QVariant(QVariant::Double), true},
        {"null integer", QVariant(QVariant::Int), true},
        {"null bool", QVariant(QVariant::Bool), true},
        {"long integer", QVariant(qlonglong(1) << 40), false},
        {"unsigned integer", QVariant(4000000000u), false},
        {"text", QVariant(QStringLiteral("刀具")), false},
        {"empty text", QVariant(QString()), false},
        {"list", QVariant(QVariantList{1.0, QStringLiteral("a")}), false},
        {"shared rectangle", QVariant(QRectF(1, 2, 3, 4)), false},
    };
}

// A value or a whole block as the stream writes it.
template <typename T>
QByteArray streamed(const T &value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_15);
    out << value;
    return bytes;
}

// Same type, null flag and stream form: the same value down to the bits of a real.
void expectSameValue(const QVariant &got, const QVariant &expected)
{
    EXPECT_EQ(got.userType(), expected.userType());
    EXPECT_EQ(got.isNull(), expected.isNull());
    EXPECT_EQ(streamed(got), streamed(expected));
}

PARSEBLOCK blockHolding(const QVariant &value)
{
    PARSEBLOCK block;
    block.line = 12;
    block.feedRate = 300.0;
    block.words[WordX] = value;
    block.words[WordE] = value;
    block.wordsBefore[WordY] = value;
    block.words[WordF] = QVariant(300.0);
    return block;
}

void expectBlockHolds(const PARSEBLOCK &block, const QVariant &value)
{
    expectSameValue(block.words[WordX], value);
    expectSameValue(block.words[WordE], value);
    expectSameValue(block.wordsBefore[WordY], value);
    expectSameValue(block.words[WordF], QVariant(300.0));
    EXPECT_EQ(block.line, 12);
    EXPECT_EQ(block.feedRate, 300.0);
}

TEST(WordValue, EveryCopyMoveAndAssignmentKeepsTheValue)
{
    for (const ValueCase &c : valueCases()) {
        SCOPED_TRACE(c.name);
        const WordValue word(c.value);
        expectSameValue(word, c.value);

        WordValue copy(word);
        expectSameValue(copy, c.value);
        WordValue moved(std::move(copy));
        expectSameValue(moved, c.value);

        // Assignment over each kind of value, plain and not.
        for (const ValueCase &before : valueCases()) {
            WordValue target(before.value);
            target = word;
            expectSameValue(target, c.value);
            WordValue fromVariant(before.value);
            fromVariant = c.value;
            expectSameValue(fromVariant, c.value);
            WordValue source(c.value);
            WordValue movedInto(before.value);
            movedInto = std::move(source);
            expectSameValue(movedInto, c.value);
        }
        EXPECT_EQ(WordValue::allPlain(&word, 1), c.plain);
    }
}

TEST(WordValue, NumbersReadAsQVariantReadsThem)
{
    for (const ValueCase &c : valueCases()) {
        SCOPED_TRACE(c.name);
        const WordValue word(c.value);
        if (std::isnan(c.value.toDouble()))
            EXPECT_TRUE(std::isnan(word.toDouble()));
        else
            EXPECT_EQ(word.toDouble(), c.value.toDouble());
        EXPECT_EQ(word.toInt(), c.value.toInt());
        EXPECT_EQ(word.toBool(), c.value.toBool());
        EXPECT_EQ(word.toString(), c.value.toString());
        EXPECT_EQ(word.isValid(), c.value.isValid());
        // QVariant's own comparison: a NaN equals nothing, itself included.
        EXPECT_EQ(word == c.value, c.value == c.value);
    }
    EXPECT_EQ(WordValue(2.5).variant(), QVariant(2.5));
    EXPECT_EQ(WordValue(3).variant().userType(), int(QMetaType::Int));
    EXPECT_EQ(WordValue(true).variant().userType(), int(QMetaType::Bool));
}

// The plain check of a whole row, of even or odd length, sees a text or any other value held
// on the heap among numbers wherever it stands.
TEST(WordValue, PlainCheckFindsATextAnywhereInARow)
{
    std::vector<ValueCase> cases = valueCases();
    cases.push_back({"short text", QVariant(QStringLiteral("x")), false});
    for (const ValueCase &c : cases) {
        for (const int length : {kAddressWordCount, kAddressWordCount - 1}) {
            for (int at = 0; at < length; ++at) {
                WordValue row[kAddressWordCount];
                for (int i = 0; i < kAddressWordCount; ++i)
                    row[i] = i % 2 ? WordValue(i) : WordValue(0.5 * i);
                EXPECT_TRUE(WordValue::allPlain(row, length));
                row[at] = c.value;
                EXPECT_EQ(WordValue::allPlain(row, length), c.plain) << c.name << " at " << at << " of " << length;
            }
        }
    }
}

// A row assigned over another, whatever either holds, gives each cell the value of its source
// and owns it: the target reads the same after the source row is gone.
TEST(WordValue, RowAssignmentKeepsEveryValue)
{
    const std::vector<ValueCase> cases = valueCases();
    for (const ValueCase &over : cases) {
        for (const ValueCase &from : cases) {
            auto source = std::make_unique<WordValue[]>(kAddressWordCount);
            WordValue target[kAddressWordCount];
            for (int i = 0; i < kAddressWordCount; ++i) {
                source[i] = i == 3 ? from.value : QVariant(1.0 * i);
                target[i] = i == 5 ? over.value : QVariant(-i);
            }
            WordValue::assignRow(target, source.get(), kAddressWordCount);
            std::vector<QVariant> expected;
            for (int i = 0; i < kAddressWordCount; ++i)
                expected.push_back(source[i].variant());
            source.reset();
            for (int i = 0; i < kAddressWordCount; ++i) {
                SCOPED_TRACE(std::string(from.name) + " over " + over.name + " at " + std::to_string(i));
                expectSameValue(target[i].variant(), expected[size_t(i)]);
            }
        }
    }
}

TEST(ParsedBlockCopies, CopiesMovesAndAssignmentsKeepEveryWord)
{
    for (const ValueCase &c : valueCases()) {
        SCOPED_TRACE(c.name);
        const PARSEBLOCK original = blockHolding(c.value);
        const QByteArray bytes = streamed(original);

        PARSEBLOCK copy(original);
        expectBlockHolds(copy, c.value);
        EXPECT_EQ(streamed(copy), bytes);
        EXPECT_EQ(copy == original, c.value == c.value);

        // Assigned over a block that holds texts of its own, and over itself.
        PARSEBLOCK target = blockHolding(QVariant(QStringLiteral("old")));
        target = original;
        expectBlockHolds(target, c.value);
        target = *&target;
        expectBlockHolds(target, c.value);

        PARSEBLOCK source(original);
        PARSEBLOCK moved(std::move(source));
        expectBlockHolds(moved, c.value);
        EXPECT_EQ(streamed(moved), bytes);
        PARSEBLOCK movedOver = blockHolding(QVariant(QStringLiteral("old")));
        movedOver = std::move(moved);
        expectBlockHolds(movedOver, c.value);

        // The copies own their values: they outlive the original.
        auto temporary = std::make_unique<PARSEBLOCK>(blockHolding(c.value));
        PARSEBLOCK kept(*temporary);
        temporary.reset();
        expectBlockHolds(kept, c.value);

        // The segment record and its #332 fields see the same words.
        const PARSELIST segment(original);
        expectSameValue(segment.block.words[WordX], c.value);
        registerParseListMetaType();
        const QVariant held = QVariant::fromValue(segment);
        expectSameValue(parseListField(held, 99 + WordX), c.value);
        expectSameValue(parseListField(held, 24 + WordY), c.value);
    }
}

// A block is taken as bytes only when neither row holds a value that is not plain: a text in
// just one cell of one row must still be copied, moved and released as a value, wherever it is.
TEST(ParsedBlockCopies, ATextInOneCellOfEitherRowIsKept)
{
    const QVariant text(QStringLiteral("刀具"));
    for (const bool before : {true, false}) {
        for (const int at : {0, 7, kAddressWordCount - 1}) {
            SCOPED_TRACE(std::string(before ? "wordsBefore " : "words ") + std::to_string(at));
            auto source = std::make_unique<PARSEBLOCK>();
            for (int i = 0; i < kAddressWordCount; ++i) {
                source->wordsBefore[i] = QVariant(0.5 * i);
                source->words[i] = QVariant(i);
            }
            (before ? source->wordsBefore : source->words)[at] = text;
            const QByteArray bytes = streamed(*source);

            PARSEBLOCK copy(*source);
            PARSEBLOCK assigned;
            assigned = *source;
            PARSEBLOCK moved(std::move(*source));
            PARSEBLOCK movedOver = blockHolding(QVariant(QStringLiteral("old")));
            movedOver = std::move(moved);
            source.reset();
            for (const PARSEBLOCK *block : {&copy, &assigned, &movedOver}) {
                expectSameValue((before ? block->wordsBefore : block->words)[at], text);
                EXPECT_EQ(streamed(*block), bytes);
            }
        }
    }
}

// A streamed block reads back with the same words, texts included (the stored-value reader
// takes only the value types that settings and records hold, so not a rectangle).
TEST(ParsedBlockCopies, StreamFormReadsBackTheSameWords)
{
    for (const ValueCase &c : valueCases()) {
        SCOPED_TRACE(c.name);
        if (c.value.userType() == QMetaType::QRectF)
            continue;
        const PARSEBLOCK original = blockHolding(c.value);
        const QByteArray bytes = streamed(original);
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_5_15);
        PARSEBLOCK read = blockHolding(QVariant(QStringLiteral("old")));
        in >> read;
        EXPECT_EQ(in.status(), QDataStream::Ok);
        EXPECT_EQ(streamed(read), bytes);
    }
}

}  // namespace
