// The machine-model part list and the designer's JavaScript extension.
#include "script/builtins.h"

#include "param/constants.h"
#include "param/machinemodelpart.h"
#include "param/paramgroups.h"
#include "param/systemparam.h"
#include "script/constants.h"
#include "script/hostfunctiontable.h"
#include "script/javascriptfile.h"
#include "script/texts.h"


namespace {

constexpr int kModelPartClassify = 2;

// One default part appended, then the group set up for one record: a fresh list keeps just
// that record, a list of parts keeps its first part.
void createMachineModelPart(int number)
{
    if (number < ::kParamNumberMin || number > ::kParamNumberMax)
        return;
    std::lock_guard<std::mutex> lock(paramMutex);
    SystemParamStruct &record = systemParam[number];
    record.classify = kModelPartClassify;
    record.type = kRecordListParamType;
    record.item.append(QVariant::fromValue(MACHINEMODELPART()));
    initParamGroup(number, 1);
}

} // namespace

void registerModelBuiltins(HostFunctionTable &table)
{
    table.setBody(QStringLiteral("CreatMachineModelPart"),
                  [](const HostCall &call, QVariant &) { createMachineModelPart(call.widgetParam.toInt()); });
    table.setBody(QStringLiteral("JavaScript"),
                  [](const HostCall &call, QVariant &result) {
                      result = script::runExtendWidgetFunc(call.widgetName, call.widgetFunc,
                                                           call.widgetParam.toString(), script::ScriptEncoding::Utf8);
                  });
}
