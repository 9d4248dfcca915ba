// The remote hooks of the script interpreters: the bus service's client operations. Without
// the service (before start-up, in tests) they give the failure values of an unknown target.
#include "script/qtexecute.h"

#include "link/dbusservice.h"

int QTExecute::callRemoteParser(const QVariantList &arguments)
{
    if (!dbusService)
        return 0;
    return dbusService->remoteCallParse(arguments.value(0), arguments.value(1).toInt(), arguments.value(2).toString())
               ? 1
               : 0;
}

int QTExecute::setRemoteParam(const QVariantList &arguments)
{
    if (!dbusService)
        return -1;
    return dbusService->remoteSetParam(arguments.value(0), arguments.value(1).toInt(), arguments.value(2).toInt(),
                                       arguments.value(3).toInt(), arguments.value(4));
}

QVariant QTExecute::getRemoteParam(const QVariantList &arguments)
{
    if (!dbusService)
        return QVariant(-1);
    return dbusService->remoteGetParam(arguments.value(0), arguments.value(1).toInt(), arguments.value(2).toInt(),
                                       arguments.value(3).toInt());
}
