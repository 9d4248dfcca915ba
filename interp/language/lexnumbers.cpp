#include "interp/language/lexnumbers.h"

#include <QByteArray>
#include <limits>

namespace lexnumbers {

int toInt32(const char *text, int length)
{
    int index = 0;
    bool negative = false;
    if (index < length && (text[index] == '+' || text[index] == '-')) {
        negative = text[index] == '-';
        ++index;
    }
    const qint64 limit = negative ? -qint64(std::numeric_limits<int>::min())
                                  : qint64(std::numeric_limits<int>::max());
    qint64 magnitude = 0;
    for (; index < length && text[index] >= '0' && text[index] <= '9'; ++index) {
        magnitude = magnitude * 10 + (text[index] - '0');
        if (magnitude >= limit) {
            magnitude = limit;
            break;
        }
    }
    return int(negative ? -magnitude : magnitude);
}

// A literal of at most 15 significant digits and 22 decimals is an exact integer divided by an
// exact power of ten: one IEEE division, rounded once, is the correctly rounded value that the
// general conversion gives too, without copying the text to terminate it.
static bool shortDecimal(const char *text, int length, double &value)
{
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const auto isDigit = [](char c) { return unsigned(c - '0') < 10u; };
    const char *p = text;
    const char *const end = text + length;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const char *const integerStart = p;
    while (p < end && isDigit(*p))
        ++p;
    const char *const integerEnd = p;
    const char *fractionStart = p;
    if (p < end && *p == '.') {
        fractionStart = ++p;
        while (p < end && isDigit(*p))
            ++p;
    }
    const char *const fractionEnd = p;
    // Anything else than digits and one point goes the general way.
    if (p != end)
        return false;
    const int decimals = int(fractionEnd - fractionStart);
    if ((integerEnd - integerStart) + decimals == 0 || decimals > 22)
        return false;
    // The significant digits are those from the first non-zero one on; a wrapped mantissa has
    // more than 15 of them and is not used.
    quint64 mantissa = 0;
    int significant = 0;
    for (const char *q = integerStart; q < integerEnd; ++q) {
        mantissa = mantissa * 10 + quint64(*q - '0');
        significant += mantissa != 0 ? 1 : 0;
    }
    for (const char *q = fractionStart; q < fractionEnd; ++q) {
        mantissa = mantissa * 10 + quint64(*q - '0');
        significant += mantissa != 0 ? 1 : 0;
    }
    // A negative zero goes the general way.
    if (significant > 15 || (negative && mantissa == 0))
        return false;
    value = double(mantissa) / kPowersOfTen[decimals];
    if (negative)
        value = -value;
    return true;
}

double toDouble(const char *text, int length)
{
    double fast = 0.0;
    if (shortDecimal(text, length, fast))
        return fast;
    bool ok = false;
    const double value = QByteArray::fromRawData(text, length).toDouble(&ok);
    return ok ? value : 0.0;
}

} // namespace lexnumbers
