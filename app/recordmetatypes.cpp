/*
 * Registers the parameter records' types with Qt and hands out their type ids. The registrations
 * run once however many threads ask for them; the id functions do not trigger them, but look up
 * their own id on first use and keep it.
 */
#include "app/recordmetatypes.h"

#include "app/machinemodelpart.h"
#include "app/paramitemstruct.h"
#include "app/paramtype.h"
#include "app/sequencetemplate.h"
#include "app/texts.h"
#include "interp/motion/parselist.h"

#include <mutex>

static void registerOnce()
{
    // Qt streams a QVariant of a custom type under its registered name, so changing these names
    // makes data saved earlier unreadable.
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
