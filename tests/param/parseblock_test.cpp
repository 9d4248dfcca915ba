/*
 * Checks the record of one parsed program block and the helpers around it: packing a G code with
 * its tenths digit into one integer, mapping address letters to array positions, and copying,
 * comparing and streaming the record. The letter positions index the word arrays of both
 * PARSEBLOCK and BlockStatementStruct, so their order is part of the data layout. A word that was
 * not given stays an invalid QVariant in PARSEBLOCK, while the accessors of BlockStatementStruct
 * turn it into 0.
 */
#include "param/parseblock.h"

#include <QDataStream>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {

struct EncodeCase {
    const char *name;
    double g;
    int expected;
};

TEST(GCodeNumber, EncodesTenthsOnlyForTheCodesThatKeepThem)
{
    // The tenths digit sits above the low 16 bits: 68.2 gives 68 + 2 * 65536 = 131140 and 43.4
    // gives 43 + 4 * 65536 = 262187. 2.25 is exact in binary, so it is a true tie and rounds up to
    // 2.3. NaN, infinity and 1e12 have to be caught before a conversion to int, which is undefined
    // in C++ for values that do not fit; they give -1.
    const EncodeCase cases[] = {
        {"G68.2", 68.2, 131140},
        {"G53.1", 53.1, 65589},
        {"G43.4", 43.4, 262187},
        {"G2", 2.0, 2},
        {"G1.5 drops the digit", 1.5, 1},
        {"G54.1 drops the digit", 54.1, 54},
        {"G2.25 rounds half away from zero", 2.25, makeGCodeNumber(2, 3)},
        {"G2.04 rounds down", 2.04, 2},
        {"G0", 0.0, 0},
        {"G199", 199.0, 199},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), -1},
        {"infinite", std::numeric_limits<double>::infinity(), -1},
        {"too large for a code", 1e12, -1},
    };
    for (const EncodeCase &c : cases)
        EXPECT_EQ(encodeGCodeNumber(c.g), c.expected) << c.name;
}

TEST(GCodeNumber, SplitsIntoCodeAndTenths)
{
    EXPECT_EQ(gCodeBase(kGCode68_2), 68);
    EXPECT_EQ(gCodeTenths(kGCode68_2), 2);
    EXPECT_EQ(gCodeBase(kGCode53_1), 53);
    EXPECT_EQ(gCodeTenths(kGCode53_1), 1);
    EXPECT_EQ(gCodeBase(49), 49);
    EXPECT_EQ(gCodeTenths(49), 0);
    EXPECT_EQ(kGCode43_4, 262187);
}

TEST(AddressWords, OrderAndLetters)
{
    // A letter's place in this string is its index in the word arrays. Moving a letter would make
    // stored words appear under another address.
    const char order[] = "XYZABCIJKRLHPQDFSTUVWE";
    for (int i = 0; i < kAddressWordCount; ++i) {
        EXPECT_EQ(addressWordIndex(order[i]), i) << order[i];
        EXPECT_EQ(addressWordIndex(char(order[i] - 'A' + 'a')), i) << order[i];
    }
    EXPECT_EQ(WordE, 21);
    EXPECT_EQ(WordP, 12);
    // G and M have no place among the words; their codes are kept by group in gCodes and mCodes.
    EXPECT_EQ(addressWordIndex('G'), -1);
    EXPECT_EQ(addressWordIndex('M'), -1);
    EXPECT_EQ(addressWordIndex('#'), -1);
}

TEST(ParseBlock, DefaultHasInvalidWordsAndZeroFields)
{
    const PARSEBLOCK block;
    for (int i = 0; i < kAddressWordCount; ++i) {
        // An invalid QVariant means that the word was absent, which differs from a word given as
        // 0.
        EXPECT_FALSE(block.wordsBefore[i].isValid());
        EXPECT_FALSE(block.words[i].isValid());
    }
    for (int i = 0; i < kGCodeGroupCount; ++i)
        EXPECT_EQ(block.gCodes[i], 0);
    EXPECT_EQ(block.line, 0);
    EXPECT_EQ(block.feedRate, 0.0);
    EXPECT_FALSE(block.subFile);
}

TEST(ParseBlock, CopyIsWholeAndIndependent)
{
    PARSEBLOCK block;
    block.words[WordX] = 12.5;
    block.wordsBefore[WordT] = QStringLiteral("T3");
    block.gCodes[GroupRotation] = kGCode68_2;
    block.rotationVector[0] = 30.0;
    block.rotationVector[4] = 7.0;
    block.axisOffset[5] = -2.0;

    PARSEBLOCK copy = block;
    EXPECT_EQ(copy, block);
    EXPECT_EQ(copy.rotationAngle(0), 30.0);
    // Centre 1 is read from rotationVector[4] and angle 0 from rotationVector[0], so one array
    // holds the angles first and the centres from index 3.
    EXPECT_EQ(copy.rotationCentre(1), 7.0);
    copy.words[WordX] = 1.0;
    EXPECT_EQ(block.words[WordX].toDouble(), 12.5);
    EXPECT_NE(copy, block);
}

TEST(ParseBlock, StreamsBackEqual)
{
    PARSEBLOCK block;
    block.gCodesBefore[GroupMotion] = 1;
    block.mCodes[MGroupCoolant] = 8;
    block.wordsBefore[WordF] = 1200;
    block.words[WordP] = -0.5;
    block.line = 13;
    block.position = 1024;
    block.subFile = true;
    block.mainLine = 13;
    block.axisOffset[2] = 0.75;

    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Writer and reader must use the same version, because the words are QVariants and their
    // encoding depends on it.
    out.setVersion(19);
    out << block;
    QDataStream in(bytes);
    in.setVersion(19);
    PARSEBLOCK back;
    in >> back;
    EXPECT_EQ(in.status(), QDataStream::Ok);
    // Reaching the end shows that the reader consumes exactly what the writer produced; a leftover
    // field would otherwise pass unnoticed.
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(back, block);
}

TEST(BlockStatement, MissingWordsReadZero)
{
    BlockStatementStruct statement;
    statement.words[WordX] = 4.5;
    statement.wordGiven[WordX] = 1;
    statement.modalWords[WordZ] = QStringLiteral("2.5");
    EXPECT_TRUE(statement.given(WordX));
    // A missing word reads as 0.0, so only given() can tell it from a programmed zero.
    EXPECT_FALSE(statement.given(WordY));
    EXPECT_EQ(statement.word(WordX), 4.5);
    EXPECT_EQ(statement.word(WordY), 0.0);
    EXPECT_EQ(statement.modalWord(WordZ), 2.5);
}

} // namespace
