// Number literals of the scanner: the short-decimal path must give the same bits as the
// general conversion for every literal the grammar can produce.
#include "interp/language/lexnumbers.h"

#include <QByteArray>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace {

// The reference result. Text that is no number counts as 0.0, so ".", "-" and "1.2.3" must give
// zero from the scanner's path too.
double generalConversion(const QByteArray &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : 0.0;
}

// Compares bytes, because == would take 0.0 and -0.0 for equal and miss a lost sign.
void expectSameBits(const QByteArray &text)
{
    const double fast = lexnumbers::toDouble(text.constData(), text.size());
    const double general = generalConversion(text);
    EXPECT_EQ(std::memcmp(&fast, &general, sizeof fast), 0)
        << text.constData() << ": " << fast << " vs " << general;
}

TEST(LexNumbers, DecimalsMatchTheGeneralConversionBitForBit)
{
    // Covers the edges of double precision: 9007199254740993 is 2^53 + 1, which a double cannot
    // hold, so the result depends on correct rounding.
    for (const char *text : {"0.1", ".5", "0.0", "-0.0", "+2.5", "-1.5", "12", "-7", "00012.3400",
                             "123456789012345.6", "1234567890123456.7", "0.30000000000000004",
                             "9007199254740993.0", "1.0000000000000000000001", ".", "-", "1.2.3",
                             "999999999999999", "0.000000000000000000000012"})
        expectSameBits(text);

    // A seed from the environment replaces the fixed one, and the trace prints it, so a failing
    // series can be repeated.
    const char *seedText = std::getenv("VORNV_LEXNUMBERS_SEED");
    const unsigned seed = seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : 20261217u;
    SCOPED_TRACE(::testing::Message() << "seed " << seed << " (VORNV_LEXNUMBERS_SEED)");
    std::mt19937_64 random(seed);
    for (int i = 0; i < 20000 && !::testing::Test::HasFailure(); ++i) {
        QByteArray text;
        if (random() % 4 == 0)
            text += random() % 2 ? '-' : '+';
        const int whole = int(random() % 12);
        const int decimals = int(random() % 12);
        for (int d = 0; d < whole; ++d)
            text += char('0' + random() % 10);
        text += '.';
        // At least one decimal is written, so the point is never last, while whole may be 0 and
        // give text like ".5".
        for (int d = 0; d < std::max(1, decimals); ++d)
            text += char('0' + random() % 10);
        expectSameBits(text);
    }
}

TEST(LexNumbers, IntegersSaturate)
{
    // The length is passed separately and counts the sign. Values beyond 32 bits stop at the
    // nearest limit and do not wrap.
    EXPECT_EQ(lexnumbers::toInt32("2147483647", 10), 2147483647);
    EXPECT_EQ(lexnumbers::toInt32("99999999999", 11), 2147483647);
    EXPECT_EQ(lexnumbers::toInt32("-99999999999", 12), -2147483647 - 1);
}

} // namespace
