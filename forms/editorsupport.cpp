/*
 * Stateless helpers for bound editors: finding the reference an editor works on, formatting a
 * duration, converting a size limit and publishing the program line. Only the last one writes
 * shared state, the system parameter table, and it holds paramMutex while doing so.
 */
#include "forms/editorsupport.h"

#include "param/constants.h"
#include "param/systemparam.h"
#include "forms/constants.h"
#include "forms/texts.h"
#include "forms/trackviewhook.h"
#include "interp/language/formexpressions.h"

#include <cmath>
#include <limits>

namespace forms {

bool findBoundReference(const QList<QVariant> &expressions, int itemBase, int numberBase, ParamItemStruct &reference)
{
    const int referenceType = qMetaTypeId<ParamItemStruct>();
    for (const QVariant &expression : expressions) {
        QVariant value = expression;
        FormExpressions::evaluateBinding(value, itemBase, numberBase);
        // The fallback searches the original expression, not `value`, which evaluation may have
        // replaced with a plain result.
        if (value.userType() != referenceType)
            value = FormExpressions::firstParamItem(expression);
        if (value.userType() != referenceType)
            continue;
        reference = value.value<ParamItemStruct>();
        // The first reference found ends the search even when its kind is ParamRefNone;
        // `reference` is then already overwritten although the result is false.
        return reference.kind != ParamRefNone;
    }
    return false;
}

QString durationText(qint64 seconds)
{
    const QChar pad(QLatin1Char('0'));
    return QString::fromUtf8(kDurationFormat)
        .arg(seconds / kSecondsPerDay, 2, 10, pad)
        .arg((seconds % kSecondsPerDay) / kSecondsPerHour, 2, 10, pad)
        .arg((seconds % kSecondsPerHour) / kSecondsPerMinute, 2, 10, pad)
        .arg(seconds % kSecondsPerMinute, 2, 10, pad);
}

void publishProgramLine(int lineFromOne)
{
    if (!formhooks::currentTrackView())
        return;
    std::lock_guard<std::mutex> lock(paramMutex);
    SystemParamStruct &line = systemParam[kProgramLineParam];
    SystemParamStruct &link = systemParam[kProgramLinkParam];
    line.version = lineFromOne;
    link.channel = lineFromOne;
    link.permission = paramVariantToInt(line.value);
}

qint32 sizeLimitBytes(double thousands)
{
    const double bytes = std::trunc(thousands * double(kBytesPerLimitUnit));
    // NaN has to go before the cast, whose result would be undefined. Otherwise 1.5 gives 1500,
    // while 3000000 would be 3000000000 and is held at 2147483647.
    if (std::isnan(bytes))
        return 0;
    return qint32(qBound(double(std::numeric_limits<qint32>::min()), bytes,
                         double(std::numeric_limits<qint32>::max())));
}

} // namespace forms
