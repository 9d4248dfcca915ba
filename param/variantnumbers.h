#pragma once
// QVariant's toDouble, toInt and toBool, with the plain number types that settings, flags and
// word values hold read straight from the value: they are read many times per program block.
#include <QVariant>

inline double paramVariantToDouble(const QVariant &v)
{
    const QVariant::Private &d = v.data_ptr();
    if (!d.is_shared) {
        if (d.type == QMetaType::Double)
            return d.data.d;
        if (d.type == QMetaType::Int)
            return d.data.i;
        if (d.type == QMetaType::Bool)
            return d.data.b ? 1.0 : 0.0;
    }
    return v.toDouble();
}

inline int paramVariantToInt(const QVariant &v)
{
    const QVariant::Private &d = v.data_ptr();
    if (!d.is_shared) {
        if (d.type == QMetaType::Int)
            return d.data.i;
        if (d.type == QMetaType::Bool)
            return d.data.b ? 1 : 0;
    }
    return v.toInt();
}

inline bool paramVariantToBool(const QVariant &v)
{
    const QVariant::Private &d = v.data_ptr();
    if (!d.is_shared) {
        if (d.type == QMetaType::Bool)
            return d.data.b;
        if (d.type == QMetaType::Int)
            return d.data.i != 0;
    }
    return v.toBool();
}
