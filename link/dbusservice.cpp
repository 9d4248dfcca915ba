#include "link/dbusservice.h"

#include <QtDebug>
#include <atomic>

DBusService::DBusService(QObject *parent) : QObject(parent) {}

void DBusService::announceClose()
{
    // The bus messages are not built yet: nothing is sent.
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
        qWarning("DBusService::announceClose: the bus service is not built; close_service not sent");
}

void DBusService::announceService()
{
    // The bus messages are not built yet: nothing is sent.
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
        qWarning("DBusService::announceService: the bus service is not built; register_service not sent");
}
