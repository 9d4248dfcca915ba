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
    int index = 0;
    bool negative = false;
    if (index < length && (text[index] == '+' || text[index] == '-')) {
        negative = text[index] == '-';
        ++index;
    }
    qint64 mantissa = 0;
    int digitCount = 0;
    int significant = 0;
    int decimals = 0;
    bool point = false;
    for (; index < length; ++index) {
        const char c = text[index];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        ++digitCount;
        if (mantissa != 0 || c != '0')
            ++significant;
        if (significant > 15)
            return false;
        mantissa = mantissa * 10 + (c - '0');
        decimals += point ? 1 : 0;
    }
    // No digit at all, too many decimals and a negative zero go the general way.
    if (digitCount == 0 || decimals > 22 || (negative && mantissa == 0))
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
