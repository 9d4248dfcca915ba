#pragma once
// The two widget built-in methods that reach embedded child instances: "Widget" "app" and
// "TabWidget" "addSlaveCard". The widget built-ins call these for those methods.
#include <QVariant>

struct HostCall;

void widgetAppMethod(const HostCall &call, QVariant &result);
void tabWidgetAddSlaveCard(const HostCall &call, QVariant &result);
