// The Modbus service: endpoints, their configuration and the connection of their clients.
#include "link/modbusservice.h"

#include "link/constants.h"
#include "link/texts.h"
#include "param/systemparam.h"

#include <QModbusRtuSerialMaster>
#include <QModbusTcpClient>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QThread>
#include <QTimer>
#include <iterator>

using namespace link;

namespace {

// The template every new record starts from, with the seven default tables.
ModbusEndpointStruct defaultEndpoint()
{
    // Host, port and serial values come from the struct's own initialisers; only the tables, which
    // start at -1, need setting.
    ModbusEndpointStruct endpoint;
    endpoint.ioCfgTab = kModbusIoConfigParam;
    endpoint.adInCfgTab = kModbusAnalogInConfigParam;
    endpoint.daOutCfgTab = kModbusAnalogOutConfigParam;
    endpoint.ioInDataTab = kModbusInputsParam;
    endpoint.ioOutDataTab = kModbusOutputsParam;
    endpoint.adInDataTab = kModbusAnalogInputsParam;
    endpoint.daOutDataTab = kModbusAnalogOutputsParam;
    return endpoint;
}

// The array order is fixed: three configuration tables, then four data tables. Both add functions
// build their arrays in this order, and the parameter type accepts only arrays of exactly seven.
void setTables(ModbusEndpointStruct &endpoint, const int (&tables)[7])
{
    endpoint.ioCfgTab = tables[0];
    endpoint.adInCfgTab = tables[1];
    endpoint.daOutCfgTab = tables[2];
    endpoint.ioInDataTab = tables[3];
    endpoint.ioOutDataTab = tables[4];
    endpoint.adInDataTab = tables[5];
    endpoint.daOutDataTab = tables[6];
}

// Negative table numbers of endpoint 0 take their defaults; set ones stay.
void fillUnsetTables(ModbusEndpointStruct &endpoint)
{
    const ModbusEndpointStruct defaults = defaultEndpoint();
    // Both lists must name the fields in the same order, because the loop pairs them by index.
    int *tables[] = {&endpoint.ioCfgTab, &endpoint.adInCfgTab, &endpoint.daOutCfgTab, &endpoint.ioInDataTab,
                     &endpoint.ioOutDataTab, &endpoint.adInDataTab, &endpoint.daOutDataTab};
    const int defaultTables[] = {defaults.ioCfgTab, defaults.adInCfgTab, defaults.daOutCfgTab, defaults.ioInDataTab,
                                 defaults.ioOutDataTab, defaults.adInDataTab, defaults.daOutDataTab};
    for (int k = 0; k < 7; ++k) {
        // Zero counts as a set table number; only negative ones are replaced.
        if (*tables[k] < 0)
            *tables[k] = defaultTables[k];
    }
}

// A list that is too short reads as 0, which most settings below take as their first option. The
// index must not be negative.
int itemAsInt(const QVector<QVariant> &items, int index)
{
    return index < items.size() ? paramVariantToInt(items.at(index)) : 0;
}

} // namespace

// The port, baud, data bits, parity and stop bits items hold option numbers, not values, and one
// out of range falls back to a default. The time-out and the retries are taken as plain numbers.
ModbusRtuSettings modbusRtuSettings(const QVector<QVariant> &items, const QStringList &ports)
{
    ModbusRtuSettings settings;
    const int portIndex = itemAsInt(items, kModbusPortItem);
    // Option 5 with two usable ports picks the first port; the default name is used only when
    // there is no port at all.
    if (portIndex >= 0 && portIndex < ports.size())
        settings.portName = ports.at(portIndex);
    else
        settings.portName = ports.isEmpty() ? QString::fromLatin1(linktexts::kModbusDefaultPort) : ports.first();
    const int baudIndex = itemAsInt(items, kModbusBaudItem);
    settings.baudRate = baudIndex >= 0 && baudIndex < int(std::size(kModbusBaudRates)) ? kModbusBaudRates[baudIndex]
                                                                                       : kModbusFallbackBaud;
    const int dataBitsIndex = itemAsInt(items, kModbusDataBitsItem);
    // The four options count up from kModbusFirstDataBits, so option 2 means that value plus 2.
    settings.dataBits = dataBitsIndex >= 0 && dataBitsIndex <= 3 ? kModbusFirstDataBits + dataBitsIndex
                                                                 : kModbusDefaultDataBits;
    // The option numbers differ from Qt's parity values, in which even is 2 and odd is 3, so they
    // cannot be passed through.
    switch (itemAsInt(items, kModbusParityItem)) {
    case 1: settings.parity = QSerialPort::EvenParity; break;
    case 2: settings.parity = QSerialPort::OddParity; break;
    default: settings.parity = QSerialPort::NoParity; break;
    }
    settings.stopBits = itemAsInt(items, kModbusStopBitsItem) == 1 ? QSerialPort::TwoStop : QSerialPort::OneStop;
    // The size is tested here because itemAsInt would turn a missing time-out into 0 instead of
    // the default.
    settings.timeoutMs = items.size() > kModbusTimeoutItem ? itemAsInt(items, kModbusTimeoutItem) : kModbusTimeoutMs;
    settings.retries = items.size() > kModbusRetriesItem ? itemAsInt(items, kModbusRetriesItem) : 0;
    return settings;
}

// The endpoints get their clients before the timer starts, so the first tick finds them in place.
// The timer is a child and so follows the service to another thread.
ModBusService::ModBusService(QObject *parent) : QObject(parent)
{
    pollTimer = new QTimer(this);
    probeSerialPorts();
    ensureDefaultEndpoint();
    connect(pollTimer, &QTimer::timeout, this, &ModBusService::ioTimeout);
    connectModbus();
    pollTimer->start(kModbusPollPeriodMs);
}

// The clients are deleted here, while the endpoint list and the wait members still exist; left to
// the QObject base, they would be deleted only after those members were gone.
ModBusService::~ModBusService()
{
    pollTimer->stop();
    for (ModbusEndpointStruct &endpoint : endpoints)
        releaseClient(endpoint);
    endAllWaits();
}

// Keeps element 0 present, which rebuildClients relies on when it takes the first endpoint's
// client.
void ModBusService::ensureDefaultEndpoint()
{
    if (endpoints.isEmpty())
        endpoints.append(defaultEndpoint());
}

// Edits endpoint 0 in place and leaves its present client running; the new address takes effect at
// the next connectModbus. Tables already set are kept, and the serial fields stay stored.
void ModBusService::setDefaultTcp(const QString &host, int port, int slave)
{
    if (endpoints.isEmpty())
        endpoints.append(ModbusEndpointStruct());
    ModbusEndpointStruct &endpoint = endpoints[0];
    endpoint.isTcp = true;
    endpoint.host = host;
    endpoint.port = port;
    endpoint.slaveId = slave;
    fillUnsetTables(endpoint);
}

// Clearing isTcp sends makeClient down its serial branch at the next rebuild; the TCP host and
// port stay stored.
void ModBusService::setDefaultRtu(const QString &port, int slave, int baud, int dataBits, int parity, int stopBits)
{
    if (endpoints.isEmpty())
        endpoints.append(ModbusEndpointStruct());
    ModbusEndpointStruct &endpoint = endpoints[0];
    endpoint.isTcp = false;
    endpoint.serialPort = port;
    endpoint.slaveId = slave;
    endpoint.baudRate = baud;
    endpoint.dataBits = dataBits;
    endpoint.parity = parity;
    endpoint.stopBits = stopBits;
    fillUnsetTables(endpoint);
}

// Host and port identify an endpoint, the host without regard to case: adding "Board1" port 502
// after "board1" port 502 updates the slave address and tables of the first and appends nothing.
// No connection is made here.
void ModBusService::addTcpEndpoint(const QString &host, int port, int slaveId, int ioCfgTab, int adInCfgTab,
                                   int daOutCfgTab, int ioInDataTab, int ioOutDataTab, int adInDataTab,
                                   int daOutDataTab)
{
    const int tables[7] = {ioCfgTab, adInCfgTab, daOutCfgTab, ioInDataTab, ioOutDataTab, adInDataTab, daOutDataTab};
    for (ModbusEndpointStruct &endpoint : endpoints) {
        if (endpoint.isTcp && endpoint.host.compare(host, Qt::CaseInsensitive) == 0 && endpoint.port == port) {
            endpoint.slaveId = slaveId;
            setTables(endpoint, tables);
            return;
        }
    }
    ModbusEndpointStruct endpoint;
    endpoint.isTcp = true;
    endpoint.host = host;
    endpoint.port = port;
    endpoint.slaveId = slaveId;
    setTables(endpoint, tables);
    endpoints.append(endpoint);
}

// Returns the endpoint's index in the list. The port name alone identifies it, so adding a known
// port overwrites its slave address, line settings and tables and returns the old index, while a
// new port after two endpoints returns 2.
int ModBusService::addRtuEndpoint(const QString &port, int slaveId, int baudRate, int dataBits, int parity,
                                  int stopBits, int ioCfgTab, int adInCfgTab, int daOutCfgTab, int ioInDataTab,
                                  int ioOutDataTab, int adInDataTab, int daOutDataTab)
{
    const int tables[7] = {ioCfgTab, adInCfgTab, daOutCfgTab, ioInDataTab, ioOutDataTab, adInDataTab, daOutDataTab};
    // Shared by the update and the append below, so both set the same fields.
    auto applySerial = [&](ModbusEndpointStruct &endpoint) {
        endpoint.slaveId = slaveId;
        endpoint.baudRate = baudRate;
        endpoint.dataBits = dataBits;
        endpoint.parity = parity;
        endpoint.stopBits = stopBits;
        setTables(endpoint, tables);
    };
    for (int i = 0; i < endpoints.size(); ++i) {
        ModbusEndpointStruct &endpoint = endpoints[i];
        if (!endpoint.isTcp && endpoint.serialPort.compare(port, Qt::CaseInsensitive) == 0) {
            applySerial(endpoint);
            return i;
        }
    }
    // A new record has isTcp false from its initialiser, which makes it a serial endpoint.
    ModbusEndpointStruct endpoint;
    endpoint.serialPort = port;
    applySerial(endpoint);
    endpoints.append(endpoint);
    return endpoints.size() - 1;
}

// Opening a port is the only sure test that it is usable; the list text is the option list
// of #9045 item 0, whose choice is pulled back into range without a change notification.
void ModBusService::probeSerialPorts()
{
    serialPorts.clear();
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        QSerialPort port(info);
        // A port that does not open, for instance because another program holds it, is left out.
        if (!port.open(QIODevice::ReadWrite))
            continue;
        serialPorts.append(info.portName());
        names.append(info.portName());
        port.close();
    }
    // Locked only after the ports have been tried, since opening them can be slow and would hold
    // up other users of the parameters.
    std::lock_guard<std::mutex> lock(paramMutex);
    SystemParamStruct &settings = systemParam[kModbusConnectionParam];
    // The options stand in the order of serialPorts, so an option number is also an index into
    // that list. With no usable port the old text stays.
    if (!names.isEmpty() && !settings.itemunit.isEmpty())
        settings.itemunit[kModbusPortItem] = names.join(QStringLiteral("<<"));
    // For example, choice 3 with two usable ports becomes 0.
    if (!settings.item.isEmpty() && paramVariantToInt(settings.item.at(kModbusPortItem)) >= serialPorts.size())
        settings.item[kModbusPortItem] = 0;
}

// The setter changes only the stored endpoint; the rebuild after it replaces the clients, so every
// endpoint's connection is interrupted.
void ModBusService::slotSetDefaultRtu(QString port, int slave, int baud, int dataBits, int parity, int stopBits)
{
    setDefaultRtu(port, slave, baud, dataBits, parity, stopBits);
    connectModbus();
}

void ModBusService::slotSetDefaultTcp(QString host, int port, int slave)
{
    setDefaultTcp(host, port, slave);
    connectModbus();
}

// The index from addRtuEndpoint is not needed, because the rebuild covers the whole list.
void ModBusService::slotAddRtuEndpoint(QString port, int slaveId, int baudRate, int dataBits, int parity,
                                       int stopBits, int ioCfgTab, int adInCfgTab, int daOutCfgTab,
                                       int ioInDataTab, int ioOutDataTab, int adInDataTab, int daOutDataTab)
{
    addRtuEndpoint(port, slaveId, baudRate, dataBits, parity, stopBits, ioCfgTab, adInCfgTab, daOutCfgTab,
                   ioInDataTab, ioOutDataTab, adInDataTab, daOutDataTab);
    connectModbus();
}

void ModBusService::slotAddTcpEndpoint(QString ip, int port, int slaveId, int ioCfgTab, int adInCfgTab,
                                       int daOutCfgTab, int ioInDataTab, int ioOutDataTab, int adInDataTab,
                                       int daOutDataTab)
{
    addTcpEndpoint(ip, port, slaveId, ioCfgTab, adInCfgTab, daOutCfgTab, ioInDataTab, ioOutDataTab, adInDataTab,
                   daOutDataTab);
    connectModbus();
}

void ModBusService::slotConnectAll()
{
    connectModbus();
}

int ModBusService::connectModbus()
{
    // On the service's own thread the rebuild must be called directly: a blocking queued call to
    // the same thread would deadlock.
    if (QThread::currentThread() == thread())
        return rebuildClients();
    int result = 0;
    // Writer thread (GUI, program) -> link thread, where the clients live; the caller waits.
    const bool invoked = QMetaObject::invokeMethod(this, &ModBusService::rebuildClients,
                                                   Qt::BlockingQueuedConnection, &result);
    // 0 means that the call could not be delivered. The 1 from rebuildClients says that the
    // clients were rebuilt, not that they are connected.
    return invoked ? result : 0;
}

// Every client is replaced, the changed endpoint's or not; one that fails to connect stays
// unconnected until the next rebuild and is not polled meanwhile.
int ModBusService::rebuildClients()
{
    // Comes before the probe: a serial port opens exclusively, so one still held by an old client
    // would fail the test and drop out of the list.
    disconnnectModbus();
    ensureDefaultEndpoint();
    probeSerialPorts();
    for (int i = 0; i < endpoints.size(); ++i) {
        ModbusEndpointStruct &endpoint = endpoints[i];
        releaseClient(endpoint);
        endpoint.busy = 0;
        endpoint.client = makeClient(i, endpoint);
        // A TCP connection is only started here and completes later through the event loop.
        endpoint.client->connectDevice();
    }
    // A synchronous request on endpoint 0 ends by its client's time-out, after every retry.
    const QModbusClient *first = endpoints.first().client;
    // With a time-out of 1000 ms and 2 retries there are three attempts, so a waiter allows 3000
    // ms plus the margin. A negative retry count is taken as 0.
    syncWaitMs = first->timeout() * (1 + qMax(0, first->numberOfRetries())) + kModbusSyncMarginMs;
    updateAllPollMasks();
    return 1;
}

// The clients are children of the service so that they follow it to its thread and end with
// it; the parameters are set in the order the boards' drivers expect.
QModbusClient *ModBusService::makeClient(int index, const ModbusEndpointStruct &endpoint)
{
    // TCP endpoints, endpoint 0 included, use the fixed time-out and a single attempt.
    if (endpoint.isTcp) {
        auto *client = new QModbusTcpClient(this);
        client->setConnectionParameter(QModbusDevice::NetworkAddressParameter, endpoint.host);
        client->setConnectionParameter(QModbusDevice::NetworkPortParameter, endpoint.port);
        client->setTimeout(kModbusTimeoutMs);
        client->setNumberOfRetries(0);
        return client;
    }
    auto *client = new QModbusRtuSerialMaster(this);
    // Serial endpoints after the first use the settings stored in their own record; endpoint 0
    // skips this block and reads the connection parameter.
    if (index > 0) {
        const QString port = endpoint.serialPort.isEmpty() ? QString::fromLatin1(linktexts::kModbusDefaultPort)
                                                           : endpoint.serialPort;
        client->setConnectionParameter(QModbusDevice::SerialPortNameParameter, port);
        client->setConnectionParameter(QModbusDevice::SerialBaudRateParameter, endpoint.baudRate);
        client->setConnectionParameter(QModbusDevice::SerialDataBitsParameter, endpoint.dataBits);
        client->setConnectionParameter(QModbusDevice::SerialParityParameter, endpoint.parity);
        client->setConnectionParameter(QModbusDevice::SerialStopBitsParameter, endpoint.stopBits);
        client->setTimeout(kModbusTimeoutMs);
        client->setNumberOfRetries(0);
        return client;
    }
    QVector<QVariant> items;
    {
        // The items are copied under the lock, so the client is configured without holding
        // paramMutex.
        std::lock_guard<std::mutex> lock(paramMutex);
        items = systemParam[kModbusConnectionParam].item;
    }
    // The port option is resolved against serialPorts, which rebuildClients has refreshed just
    // before.
    const ModbusRtuSettings settings = modbusRtuSettings(items, serialPorts);
    client->setConnectionParameter(QModbusDevice::SerialPortNameParameter, settings.portName);
    client->setConnectionParameter(QModbusDevice::SerialBaudRateParameter, settings.baudRate);
    client->setConnectionParameter(QModbusDevice::SerialDataBitsParameter, settings.dataBits);
    client->setConnectionParameter(QModbusDevice::SerialParityParameter, settings.parity);
    client->setConnectionParameter(QModbusDevice::SerialStopBitsParameter, settings.stopBits);
    client->setTimeout(settings.timeoutMs);
    client->setNumberOfRetries(settings.retries);
    return client;
}

void ModBusService::disconnnectModbus()
{
    if (QThread::currentThread() != thread()) {
        // Writer thread -> link thread, where the clients live; the caller waits.
        QMetaObject::invokeMethod(this, &ModBusService::disconnnectModbus, Qt::BlockingQueuedConnection);
        return;
    }
    // Only the clients go; the endpoints and their configuration stay in the list, so a later
    // connectModbus can restore them.
    for (ModbusEndpointStruct &endpoint : endpoints)
        releaseClient(endpoint);
    // The cut-off replies no longer reach the service, so without this their waiters would sit
    // until the time-out.
    endAllWaits();
}

// The replies of a client that goes away are not the boards' answers: they are cut off
// before the client aborts them, so they raise no alarms; their waiters end with a failure.
void ModBusService::releaseClient(ModbusEndpointStruct &endpoint)
{
    // An endpoint without a client is left alone, which makes a second release harmless, as when
    // rebuildClients releases again after disconnnectModbus.
    if (!endpoint.client)
        return;
    // Outstanding replies are found as children of the client, and only their connections to this
    // service are removed.
    for (QModbusReply *reply : endpoint.client->findChildren<QModbusReply *>())
        reply->disconnect(this);
    // The client's own signals are cut as well before disconnectDevice, so closing it triggers no
    // slot of the service.
    endpoint.client->disconnect(this);
    endpoint.client->disconnectDevice();
    delete endpoint.client;
    // The null pointer marks the endpoint as released, and clearing busy drops the mark of a
    // request whose reply will no longer arrive.
    endpoint.client = nullptr;
    endpoint.busy = 0;
}
