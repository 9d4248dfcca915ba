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

double toDouble(const char *text, int length)
{
    bool ok = false;
    const double value = QByteArray::fromRawData(text, length).toDouble(&ok);
    return ok ? value : 0.0;
}

} // namespace lexnumbers
