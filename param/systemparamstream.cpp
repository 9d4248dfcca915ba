#include "param/systemparam.h"

#include "param/recordmetatypes.h"

#include <QIODevice>

// Qt's container rules (empty, read the count, append element by element, empty again on the
// first failed element, keep a status that was already bad), without reserving the stored
// count up front: a corrupt count must not become a huge allocation.
template <typename T>
static void readParamList(QDataStream &in, QVector<T> &list)
{
    const QDataStream::Status before = in.status();
    if (!in.device() || !in.device()->isTransactionStarted())
        in.resetStatus();
    list.clear();
    quint32 count = 0;
    in >> count;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        T element;
        in >> element;
        if (in.status() != QDataStream::Ok) {
            list.clear();
            break;
        }
        list.append(element);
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
    in >> r.value >> r.title >> r.unit >> r.description >> r.classify >> r.channel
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
