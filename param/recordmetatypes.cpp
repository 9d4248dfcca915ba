#include "param/recordmetatypes.h"

#include "param/machinemodelpart.h"
#include "param/paramitemstruct.h"
#include "param/paramtype.h"
#include "param/sequencetemplate.h"
#include "param/texts.h"
#include "param/parselist.h"

#include <QMetaType>
#include <mutex>

static void registerOnce()
{
    qRegisterMetaTypeStreamOperators<SEQUENCETEMPLATE>(apptexts::kSequenceTemplateStreamName);
    qRegisterMetaTypeStreamOperators<MACHINEMODELPART>(apptexts::kMachineModelPartStreamName);
    registerParseListMetaType();
    qRegisterMetaType<ParamItemStruct>("ParamItemStruct");
    qRegisterMetaType<ParamEditStrcut>("ParamEditStrcut");
}

void registerParamRecordMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, registerOnce);
}

int sequenceTemplateTypeId()
{
    static const int id = qMetaTypeId<SEQUENCETEMPLATE>();
    return id;
}

int machineModelPartTypeId()
{
    static const int id = qMetaTypeId<MACHINEMODELPART>();
    return id;
}

int parseListTypeId()
{
    static const int id = qMetaTypeId<PARSELIST>();
    return id;
}

int paramItemStructTypeId()
{
    static const int id = qMetaTypeId<ParamItemStruct>();
    return id;
}

bool isStoredBuiltinType(int typeId)
{
    switch (typeId) {
    case QMetaType::UnknownType:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::QChar:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        return true;
    default:
        return false;
    }
}

bool isStoredRecordType(int typeId)
{
    registerParamRecordMetaTypes();
    return typeId == sequenceTemplateTypeId() || typeId == machineModelPartTypeId()
           || typeId == parseListTypeId();
}
