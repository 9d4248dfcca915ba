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
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

struct ValueCase {
    const char *name;
    QVariant value;
    bool plain;  // held in the cell itself, without Qt's type handlers
};

std::vector<ValueCase> valueCases()
{
    return {
        {"nothing", QVariant(), true},
        {"real", QVariant(12.5), true},
        {"negative zero", QVariant(-0.0), true},
        {"not a number", QVariant(std::nan("")), true},
        {"integer", QVariant(-7), true},
        {"bool", QVariant(true), true},
        {"null real", QVariant(QVariant::Double), true},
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

// The plain check of a whole row sees a text among numbers wherever it stands.
TEST(WordValue, PlainCheckFindsATextAnywhereInARow)
{
    for (int at = 0; at < kAddressWordCount; ++at) {
        WordValue row[kAddressWordCount];
        for (int i = 0; i < kAddressWordCount; ++i)
            row[i] = i % 2 ? WordValue(i) : WordValue(0.5 * i);
        EXPECT_TRUE(WordValue::allPlain(row, kAddressWordCount));
        row[at] = QVariant(QStringLiteral("x"));
        EXPECT_FALSE(WordValue::allPlain(row, kAddressWordCount)) << at;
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
