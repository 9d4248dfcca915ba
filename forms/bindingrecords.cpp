/*
 * Puts the binding records back to their start values and registers the widget record with Qt's
 * meta-type system under a fixed name; the function-local static makes that happen once, on the
 * first call.
 */
#include "forms/bindingrecords.h"

void TableAttributeStruct::resetTableDescription()
{
    nodeNum = 0;
    nodeSerial = 0;
    nodeInterval = 1;
    nodeTitle.clear();
    rows = 0;
    serial = 0;
    interval = 1;
    filter = QVariant();
    nodeFilter = QVariant();
}

void WidgetAttributeStruct::reset()
{
    paramLists.clear();
    conditions.clear();
    dynamic = false;
    visibleCondition = -1;
    disableCondition = -1;
    readOnlyCondition = -1;
    smartInput = false;
    itemBase = 0;
    numberBase = 0;
    text.clear();
}

int widgetAttributeStructTypeId()
{
    static const int id = qRegisterMetaType<WidgetAttributeStruct>("WidgetAttributeStruct");
    return id;
}
