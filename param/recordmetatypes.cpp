/*
 * Registers the record types with Qt's metatype system once per process and hands out their ids,
 * which other code compares with QVariant::userType().
 */
#include "param/recordmetatypes.h"

#include "param/machinemodelpart.h"
#include "param/paramitemstruct.h"
#include "param/paramtype.h"
#include "param/sequencetemplate.h"
#include "param/texts.h"
#include "param/parselist.h"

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
    // Threads that arrive during the first registration wait until it has finished, so none
    // returns with only some types registered.
    std::call_once(once, registerOnce);
}

int sequenceTemplateTypeId()
{
    // A function-local static is initialised once, even under concurrent calls; later calls only
    // read it.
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
