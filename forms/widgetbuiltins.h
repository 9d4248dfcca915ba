#pragma once
// The widget built-ins of the scripts: "setWidgetAttribute", "PopMenu" and the methods of the
// widget classes on the running interpreter's form, registered in the host-function table.
#include <QVariant>

class HostFunctionTable;
class QWidget;
struct HostCall;

void registerWidgetBuiltins(HostFunctionTable &table);

// A method of a widget class: the widget found for the call (of that class), the call, and the
// result preset by the dispatcher.
template <typename W>
struct WidgetMethod {
    const char *name;
    void (*run)(W *widget, const HostCall &call, QVariant &result);
};

// The table and tree methods, registered by registerWidgetBuiltins.
void tableWidgetMethods(const HostCall &call, QVariant &result);
void treeWidgetMethods(const HostCall &call, QVariant &result);
