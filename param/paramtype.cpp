/*
 * Wraps a type code and a value into one QVariant, registering the record metatypes on the first
 * call and reusing the id afterwards.
 */
#include "param/paramtype.h"

#include "param/recordmetatypes.h"

int paramEditStrcutTypeId()
{
    static const int id = [] {
        registerParamRecordMetaTypes();
        return qMetaTypeId<ParamEditStrcut>();
    }();
    return id;
}

QVariant makeParamEdit(int type, const QVariant &value)
{
    ParamEditStrcut edit;
    edit.type = type;
    edit.value = value;
    return QVariant(paramEditStrcutTypeId(), &edit);
}
