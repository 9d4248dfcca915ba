// The remote hooks of the script interpreters: the bus service's client operations.
#include "script/qtexecute.h"
#include "script/remotecalls.h"

#include "link/dbusservice.h"

// A missing argument reads as an invalid variant, which becomes 0 or an empty text in the
// conversions. The target is handed on unconverted.
int busCallRemoteParser(const QVariantList &arguments)
{
    if (!dbusService)
        return 0;
    return dbusService->remoteCallParse(arguments.value(0), arguments.value(1).toInt(), arguments.value(2).toString())
               ? 1
               : 0;
}

// The list order is target, number, item, attribute, value. The value stays a variant, so its type
// is kept up to the service call.
int busSetRemoteParam(const QVariantList &arguments)
{
    if (!dbusService)
        return -1;
    return dbusService->remoteSetParam(arguments.value(0), arguments.value(1).toInt(), arguments.value(2).toInt(),
                                       arguments.value(3).toInt(), arguments.value(4));
}

QVariant busGetRemoteParam(const QVariantList &arguments)
{
    if (!dbusService)
        return QVariant(-1);
    return dbusService->remoteGetParam(arguments.value(0), arguments.value(1).toInt(), arguments.value(2).toInt(),
                                       arguments.value(3).toInt());
}

// The hooks only forward, so code without an interpreter object can use the same operations
// through the free functions.
int QTExecute::callRemoteParser(const QVariantList &arguments) { return busCallRemoteParser(arguments); }
int QTExecute::setRemoteParam(const QVariantList &arguments) { return busSetRemoteParam(arguments); }
QVariant QTExecute::getRemoteParam(const QVariantList &arguments) { return busGetRemoteParam(arguments); }
