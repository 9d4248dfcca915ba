#include "link/modbusservice.h"

#include "param/systemparam.h"
#include "link/constants.h"

#include <QThread>

ModBusService::ModBusService(QObject *parent) : QObject(parent) {}

ModBusService::~ModBusService()
{
    disconnnectModbus();
}

int ModBusService::connectModbus()
{
    if (QThread::currentThread() == thread())
        return reconnectEndpoints();
    int result = 0;
    // Writer thread (GUI, program) -> link thread; the caller waits for the result.
    const bool invoked = QMetaObject::invokeMethod(this, &ModBusService::reconnectEndpoints,
                                                   Qt::BlockingQueuedConnection, &result);
    return invoked ? result : 0;
}

int ModBusService::reconnectEndpoints()
{
    for (QModbusClient *client : qAsConst(clients)) {
        if (!client)
            continue;
        client->disconnectDevice();
        client->connectDevice();
    }
    return 1;
}

void ModBusService::disconnnectModbus()
{
    for (QModbusClient *client : qAsConst(clients)) {
        if (!client)
            continue;
        client->disconnectDevice();
        delete client;
    }
    clients.clear();
}

int ModBusService::connectedClientCount() const
{
    int count = 0;
    for (QModbusClient *client : clients)
        count += client && client->state() == QModbusDevice::ConnectedState;
    return count;
}

void ModBusService::opModbus()
{
    std::lock_guard<std::mutex> lock(paramMutex);
    systemParam[link::kModbusRequestParam].version = 0;
}
