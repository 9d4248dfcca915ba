#include "param/systemparam.h"

#include "param/recordmetatypes.h"
#include "param/storedvalue.h"

#include <QIODevice>

// Qt's container rules (empty, read the count, append element by element, empty again on the
// first failed element, keep a status that was already bad), without trusting the stored
// count: it must fit the bytes left, and values are read by the stored-value reader.
template <typename T>
static void readParamElement(QDataStream &in, T &element)
{
    in >> element;
}

static void readParamElement(QDataStream &in, QVariant &element)
{
    readStoredValue(in, &element);
}

template <typename T>
static void readParamList(QDataStream &in, QVector<T> &list)
{
    const QDataStream::Status before = in.status();
    if (!in.device() || !in.device()->isTransactionStarted())
        in.resetStatus();
    list.clear();
    quint32 count = 0;
    if (readStoredCount(in, storedElementBytes(in, static_cast<const T *>(nullptr)), &count)) {
        for (quint32 i = 0; i < count; ++i) {
            T element;
            readParamElement(in, element);
            if (in.status() != QDataStream::Ok) {
                list.clear();
                break;
            }
            list.append(element);
        }
    }
    if (before != QDataStream::Ok) {
        in.resetStatus();
        in.setStatus(before);
    }
}

QDataStream &operator<<(QDataStream &out, const SystemParamStruct &r)
{
    registerParamRecordMetaTypes();
    out << r.value << r.title << r.unit << r.description << r.classify << r.channel
        << r.permission << r.type << r.min << r.max << r.version;
    out << r.item << r.itemtitle << r.itemdesc << r.itemunit << r.itemmin << r.itemmax
        << r.itemtype << r.itemversion;
    return out;
}

QDataStream &operator>>(QDataStream &in, SystemParamStruct &r)
{
    registerParamRecordMetaTypes();
    readStoredValue(in, &r.value);
    in >> r.title >> r.unit >> r.description >> r.classify >> r.channel
        >> r.permission >> r.type >> r.min >> r.max >> r.version;
    readParamList(in, r.item);
    readParamList(in, r.itemtitle);
    readParamList(in, r.itemdesc);
    readParamList(in, r.itemunit);
    readParamList(in, r.itemmin);
    readParamList(in, r.itemmax);
    readParamList(in, r.itemtype);
    readParamList(in, r.itemversion);
    return in;
}
