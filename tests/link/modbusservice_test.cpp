// The Modbus service: its endpoints and their settings without a connection, then its poll
// against the libmodbus test server on 127.0.0.1.
#include "forms/qtcustomform.h"
#include "link/modbusservice.h"
#include "link/tcptool.h"
#include "param/paramgroups.h"
#include "param/systemparam.h"
#include "script/qtexecute.h"
#include "support/modbusserverprocess.h"
#include "support/paramtable.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
#include <QMetaMethod>
#include <QModbusRtuSerialMaster>
#include <QSignalSpy>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using vornvtest::waitFor;

namespace {

// Takes paramMutex itself, and a std::mutex is not recursive, so a caller that already holds the
// lock would deadlock. The same holds for setItems() and itemOf().
void sizeGroup(int number, int count)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    resizeParamGroup(number, count);
}

// Sizes the group to the list and then replaces its items under one lock, so a service thread
// never meets a group of the new size with the old values.
void setItems(int number, const QVector<QVariant> &items)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    resizeParamGroup(number, items.size());
    systemParam[number].item = items;
}

// The value is read through the variant for callers that hold the lock, and leaves as a QVariant
// of its own, so a test can compare it after the lock is gone.
QVariant itemOf(int number, int index)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return paramHandleValueLocked(ParamHandle(number, index));
}

// Asks the Modbus client rather than the endpoint record, so the tests see the name that Qt would
// open. The endpoint must have its client already.
QString serialPortOf(const ModbusEndpointStruct &endpoint)
{
    return endpoint.client->connectionParameter(QModbusDevice::SerialPortNameParameter).toString();
}

} // namespace

// Counting starts at methodOffset(), which leaves out what the base class declares. Adding,
// removing, renaming or reordering a signal, slot or invokable method of the service fails here.
TEST(ModBusService, SlotsKeepTheirNamesAndOrder)
{
    const char *expected[] = {
        "slotSetDefaultRtu(QString,int,int,int,int,int)", "slotSetDefaultTcp(QString,int,int)",
        "slotAddRtuEndpoint(QString,int,int,int,int,int,int,int,int,int,int,int,int)",
        "slotAddTcpEndpoint(QString,int,int,int,int,int,int,int,int,int)", "slotConnectAll()", "opModbus()",
        "connectModbus()", "disconnnectModbus()", "ioTimeout()",
        "onWriteReg(int,QModbusDataUnit::RegisterType,int,QList<quint16>)",
        "onReadReg(int,QModbusDataUnit::RegisterType,int,int)", "onReplyFinished()",
    };
    const QMetaObject &meta = ModBusService::staticMetaObject;
    EXPECT_STREQ(meta.className(), "ModBusService");
    // Asserted before the loop, which visits only the expected entries and would pass over an
    // additional method at the end.
    ASSERT_EQ(meta.methodCount() - meta.methodOffset(), int(std::size(expected)));
    for (int i = 0; i < int(std::size(expected)); ++i)
        EXPECT_EQ(meta.method(meta.methodOffset() + i).methodSignature(), QByteArray(expected[i]));
}

// #9045's items as the RTU settings of endpoint 0; items the parameter lacks read 0.
TEST(ModBusService, RtuSettingsOfEndpointZeroFollowItsTable)
{
    // One case: the items of the parameter, the ports taken as usable, and the settings they must
    // give. The name only labels a failure.
    struct Row {
        const char *name;
        QVector<QVariant> items;
        QStringList ports;
        ModbusRtuSettings expected;
    };
    const QStringList two{QStringLiteral("ttyA"), QStringLiteral("ttyB")};
    // The items are, in order, the choices of port, rate, data bits, parity and stop bits, then
    // the time-out and the retries. In "chosen port" 1 picks ttyB, 8 picks 115200, 3 picks 8 data
    // bits, and the two ones pick even parity and two stop bits. Choices outside their list fall
    // back to the first port, 9600, 8 data bits, no parity and one stop bit; without ports the
    // name is COM1. A missing time-out gives 1000 ms.
    const Row rows[] = {
        {"empty", {}, {}, {QStringLiteral("COM1"), 1200, 5, QSerialPort::NoParity, QSerialPort::OneStop, 1000, 0}},
        {"chosen port", {1, 8, 3, 1, 1}, two,
         {QStringLiteral("ttyB"), 115200, 8, QSerialPort::EvenParity, QSerialPort::TwoStop, 1000, 0}},
        {"out of range", {-1, 9, 4, 2, 2}, two,
         {QStringLiteral("ttyA"), 9600, 8, QSerialPort::OddParity, QSerialPort::OneStop, 1000, 0}},
        {"negative rate", {5, -1, -1, 3, 0}, {},
         {QStringLiteral("COM1"), 9600, 8, QSerialPort::NoParity, QSerialPort::OneStop, 1000, 0}},
        {"six items", {0, 3, 3, 0, 0, 250}, two,
         {QStringLiteral("ttyA"), 9600, 8, QSerialPort::NoParity, QSerialPort::OneStop, 250, 0}},
        {"seven items", {0, 3, 3, 0, 0, 250, 2}, two,
         {QStringLiteral("ttyA"), 9600, 8, QSerialPort::NoParity, QSerialPort::OneStop, 250, 2}},
    };
    for (const Row &row : rows) {
        const ModbusRtuSettings s = modbusRtuSettings(row.items, row.ports);
        EXPECT_EQ(s.portName, row.expected.portName) << row.name;
        EXPECT_EQ(s.baudRate, row.expected.baudRate) << row.name;
        EXPECT_EQ(s.dataBits, row.expected.dataBits) << row.name;
        EXPECT_EQ(s.parity, row.expected.parity) << row.name;
        EXPECT_EQ(s.stopBits, row.expected.stopBits) << row.name;
        EXPECT_EQ(s.timeoutMs, row.expected.timeoutMs) << row.name;
        EXPECT_EQ(s.retries, row.expected.retries) << row.name;
    }
}

// Gives each test a fresh parameter table with known serial settings. They are stored before the
// test body constructs its service, because the constructor already builds the client of endpoint
// 0 from them.
class ModbusEndpoints : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        // First port, 9600 baud, 8 data bits, no parity, one stop bit and 300 ms. The seventh item
        // is absent, so the retries are 0.
        setItems(9045, {0, 3, 3, 0, 0, 300});
    }
    void TearDown() override { vornvtest::resetParamTable(); }
};

// Checks what the constructor alone sets up: nothing here calls connectModbus(), yet the endpoint
// has its tables and a configured client.
TEST_F(ModbusEndpoints, NewServiceHasOneRtuEndpointWithTheDefaultTables)
{
    ModBusService service;
    ASSERT_EQ(service.endpoints.size(), 1);
    const ModbusEndpointStruct &endpoint = service.endpoints.first();
    EXPECT_FALSE(endpoint.isTcp);
    EXPECT_EQ(endpoint.slaveId, 1);
    const int tables[] = {endpoint.ioCfgTab, endpoint.adInCfgTab, endpoint.daOutCfgTab, endpoint.ioInDataTab,
                          endpoint.ioOutDataTab, endpoint.adInDataTab, endpoint.daOutDataTab};
    EXPECT_EQ(std::vector<int>(std::begin(tables), std::end(tables)),
              (std::vector<int>{1035, 1036, 1038, 1029, 1030, 1037, 1039}));
    ASSERT_NE(qobject_cast<QModbusRtuSerialMaster *>(endpoint.client), nullptr);
    EXPECT_EQ(endpoint.client->timeout(), 300);  // #9045 item 5
    EXPECT_EQ(endpoint.client->numberOfRetries(), 0);
    EXPECT_EQ(endpoint.client->connectionParameter(QModbusDevice::SerialBaudRateParameter).toInt(), 9600);
    // With usable ports the name depends on the machine that runs the test, so only the fallback
    // name can be fixed here.
    if (service.serialPorts.isEmpty()) {
        EXPECT_EQ(serialPortOf(endpoint), QStringLiteral("COM1"));
    }
}

// The two default setters rewrite endpoint 0 in place. The two add calls look for a record with
// the same target, update it if there is one and append otherwise. For TCP the target is host and
// port, for RTU the port name without regard to case; the slave id is no part of it.
TEST_F(ModbusEndpoints, ConfigurationUpdatesOrAppendsEndpoints)
{
    ModBusService service;
    service.endpoints[0].ioInDataTab = 2000;
    service.setDefaultTcp(QStringLiteral("192.168.1.10"), 502, 3);
    ASSERT_EQ(service.endpoints.size(), 1);
    EXPECT_TRUE(service.endpoints[0].isTcp);
    EXPECT_EQ(service.endpoints[0].host, QStringLiteral("192.168.1.10"));
    EXPECT_EQ(service.endpoints[0].slaveId, 3);
    EXPECT_EQ(service.endpoints[0].ioInDataTab, 2000);  // set tables stay

    // Port 503 differs from the 502 of endpoint 0, so the same host still makes a second record.
    service.addTcpEndpoint(QStringLiteral("192.168.1.10"), 503, 4, -1, -1, -1, -1, -1, -1, -1);
    ASSERT_EQ(service.endpoints.size(), 2);
    EXPECT_EQ(service.endpoints[1].ioCfgTab, -1);  // unset tables stay unset on new records
    // Same host and port with slave 5 in place of 4: record 1 is updated, and the seven tables
    // replace its -1 entries.
    service.addTcpEndpoint(QStringLiteral("192.168.1.10"), 503, 5, 1, 2, 3, 4, 5, 6, 7);
    ASSERT_EQ(service.endpoints.size(), 2);
    EXPECT_EQ(service.endpoints[1].slaveId, 5);
    EXPECT_EQ(service.endpoints[1].daOutDataTab, 7);

    // Turns endpoint 0 from TCP back into RTU, so that the next call can find it by its port name.
    service.setDefaultRtu(QStringLiteral("ttyX"), 2, 19200, 7, 2, 2);
    // "TTYx" matches "ttyX", so the call returns index 0 and overwrites the slave, the rate and
    // the tables.
    EXPECT_EQ(service.addRtuEndpoint(QStringLiteral("TTYx"), 9, 4800, 8, 0, 1, 11, 12, 13, 14, 15, 16, 17), 0);
    EXPECT_EQ(service.endpoints[0].slaveId, 9);
    EXPECT_EQ(service.endpoints[0].baudRate, 4800);
    EXPECT_EQ(service.endpoints[0].ioCfgTab, 11);
    // An empty name matches neither record and is appended as index 2. The name is settled on
    // connecting, where it becomes COM1.
    EXPECT_EQ(service.addRtuEndpoint(QString(), 1, 2400, 7, 2, 2, -1, -1, -1, -1, -1, -1, -1), 2);

    // The 1 is a result, not a count: three endpoints exist here, and the tests with a single
    // endpoint expect 1 as well.
    ASSERT_EQ(service.connectModbus(), 1);
    const ModbusEndpointStruct &rtu = service.endpoints[2];
    ASSERT_NE(qobject_cast<QModbusRtuSerialMaster *>(rtu.client), nullptr);
    EXPECT_EQ(serialPortOf(rtu), QStringLiteral("COM1"));
    EXPECT_EQ(rtu.client->connectionParameter(QModbusDevice::SerialBaudRateParameter).toInt(), 2400);
    // Parity is handed through as Qt's own value, where 2 is even parity. In the items of #9045
    // the choice 2 means odd parity instead.
    EXPECT_EQ(rtu.client->connectionParameter(QModbusDevice::SerialParityParameter).toInt(), 2);
    // The 300 ms of #9045 apply to endpoint 0 only; an appended endpoint keeps 1000 ms.
    EXPECT_EQ(rtu.client->timeout(), 1000);
    EXPECT_EQ(service.endpoints[1].client->connectionParameter(QModbusDevice::NetworkPortParameter).toInt(), 503);
}

// A choice beyond the usable ports returns to 0, a negative choice stays; the list text is
// replaced only when some port opened.
TEST_F(ModbusEndpoints, ProbeKeepsTheChoiceOfPortInRange)
{
    {
        // The block gives paramMutex back before the service is constructed, because the probe in
        // the constructor changes this same group.
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[9045].itemunit[0] = QStringLiteral("old<<list");
        systemParam[9045].item[0] = 1000;
    }
    ModBusService service;
    EXPECT_EQ(itemOf(9045, 0).toInt(), 0);
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        // The connection probes again: a port another process holds at that moment leaves the
        // text of the first probe standing.
        const QString shown = systemParam[9045].itemunit[0];
        // Three outcomes are possible. If the latest probe opened ports, the text lists exactly
        // those. If it opened none but the text changed, an earlier probe wrote it, and each name
        // must at least be a port of this machine. Otherwise the old text still stands.
        if (!service.serialPorts.isEmpty()) {
            EXPECT_EQ(shown, service.serialPorts.join(QStringLiteral("<<")));
        } else if (shown != QStringLiteral("old<<list")) {
            QStringList available;
            for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
                available << info.portName();
            for (const QString &name : shown.split(QStringLiteral("<<")))
                EXPECT_TRUE(available.contains(name)) << name.toStdString();
        }
        // Stored only after the constructor's probe has been checked, so that the explicit probe
        // below is the one that meets a negative choice.
        systemParam[9045].item[0] = -1;
    }
    service.probeSerialPorts();
    EXPECT_EQ(itemOf(9045, 0).toInt(), -1);
    // The choice of -1 stays in the parameter, but the connection needs a real name and takes the
    // first usable port, or COM1 if there is none.
    ASSERT_EQ(service.connectModbus(), 1);
    EXPECT_EQ(serialPortOf(service.endpoints[0]),
              service.serialPorts.isEmpty() ? QStringLiteral("COM1") : service.serialPorts.first());
}

TEST_F(ModbusEndpoints, PollMaskFollowsTheConfigurationTables)
{
    // One case: the two input configurations, whether the machine is online, and the expected
    // mask. In both tables item 0 enables polling, item 1 allows it while offline, item 2 is the
    // slave and item 3 the number of inputs. In the digital table item 7 is the number of outputs.
    struct Row {
        const char *name;
        int ioItems;
        QVector<QVariant> io;        // items 0 .. 8 of the digital configuration
        QVector<QVariant> analogIn;  // items 0 .. 4
        bool online;
        int mask;
    };
    // Bit 0 stands for the digital outputs, bit 1 for the digital inputs and bit 2 for the
    // analogue inputs. In "online" 16 digital inputs, no outputs and 4 analogue inputs give
    // 0b0110. The same tables give 0 while offline because item 1 is 0. A digital table of 29
    // items is not polled, though its counts are set.
    const Row rows[] = {
        {"both digital", 30, {1, 1, 1, 16, 1, 0, 0, 20, 0}, {0, 0, 0, 0, 0}, false, 0b0011},
        {"29 items", 29, {1, 1, 1, 16, 1, 0, 0, 20, 0}, {0, 0, 0, 0, 0}, false, 0b0000},
        {"offline", 30, {1, 0, 1, 16, 1, 0, 0, 0, 0}, {1, 0, 1, 4, 0}, false, 0b0000},
        {"online", 30, {1, 0, 1, 16, 1, 0, 0, 0, 0}, {1, 0, 1, 4, 0}, true, 0b0110},
        {"disabled", 30, {0, 1, 1, 16, 1, 0, 0, 20, 0}, {0, 1, 1, 4, 0}, true, 0b0000},
    };
    ModBusService service;
    // Item 12 of this group is the online flag, which the loop stores, so the group needs more
    // than 12 items.
    sizeGroup(324, 16);
    for (const Row &row : rows) {
        QVector<QVariant> io = row.io;
        // Growing the list adds invalid QVariants, which read as 0; only the length matters for
        // the "29 items" case.
        io.resize(row.ioItems);
        setItems(1035, io);
        setItems(1036, row.analogIn);
        // The analogue outputs are enabled but have a count of 0, so they add no bit in any row.
        setItems(1038, {1, 1, 1, 0, 0});
        ParamHandle(324, 12).store(row.online);
        service.updatePollMask(service.endpoints[0]);
        EXPECT_EQ(service.endpoints[0].phaseMask, row.mask) << row.name;
    }
}

// A version of 1 on #9044 marks a request as pending, and one pass of opModbus() must take it back
// to 0.
TEST_F(ModbusEndpoints, PollRequestClearsItsPendingMark)
{
    ModBusService service;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[9044].version = 1;
    }
    service.opModbus();
    // Declared after the service, so the lock is released before the service is destroyed.
    std::lock_guard<std::mutex> lock(paramMutex);
    EXPECT_EQ(systemParam[9044].version, 0);
}

// A synchronous request on the service's own thread would wait for a reply that thread
// must deliver: it fails at once instead.
TEST_F(ModbusEndpoints, SynchronousRequestOnTheServiceThreadFailsAtOnce)
{
    ModBusService service;
    TCPTool link;
    // Starts with a value in it, so the check below shows that a failed read empties the list.
    QList<quint16> values{7};
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(service.readRegisters(link, 1, QModbusDataUnit::HoldingRegisters, 0, 1, &values));
    EXPECT_TRUE(values.isEmpty());
    // Well under the client's 300 ms time-out, so the failure cannot come from waiting it out.
    EXPECT_LT(clock.elapsed(), 100);
}

// ---- Polling against the libmodbus server.
namespace {

// Polls a real server process. A test first fills the configuration tables, then calls
// connectTo(), then waits for requests or for changed parameters. Both the service and the server
// can be replaced within a test while the parameter table stays.
class ModbusPolling : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        sizeGroup(324, 16);
        QVector<QVariant> errors(84, QStringLiteral("Modbus"));
        setItems(9049, errors);
        // The full 30 items are needed, since a shorter digital table is not polled at all.
        QVector<QVariant> io(30, 0);
        io[0] = 1;  // enabled, also while offline, slave 1
        io[1] = 1;
        io[2] = 1;
        setItems(1035, io);
        sizeGroup(1029, 32);
        sizeGroup(1030, 32);
        // Both analogue directions start disabled, so the requests the server records come from
        // the digital part unless a test enables more.
        setItems(1036, {0, 0, 0, 0, 0});
        setItems(1038, {0, 0, 0, 0, 0});
    }
    void TearDown() override
    {
        // The service goes first, so that it no longer polls when the table it reads is reset.
        service.reset();
        interpreter1.form = nullptr;
        vornvtest::resetParamTable();
    }
    // Changes one item in place; the index must lie within the 30 items that SetUp() made.
    void setIo(int item, const QVariant &value)
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[1035].item[item] = value;
    }
    // The service with endpoint 0 a TCP client of the server, connected.
    void connectTo(const QStringList &serverArguments)
    {
        // The old service is destroyed before its server is replaced. The new server must be
        // running before setDefaultTcp(), because its port is known only then, and the endpoint
        // must be TCP before connectModbus() creates its client.
        service.reset();
        server = std::make_unique<vornvtest::ModbusServerProcess>();
        ASSERT_TRUE(server->start(serverArguments));
        service = std::make_unique<ModBusService>();
        service->setDefaultTcp(QStringLiteral("127.0.0.1"), server->port(), 1);
        service->connectModbus();
        ASSERT_TRUE(waitFor([this] {
            return service->endpoints[0].client->state() == QModbusDevice::ConnectedState;
        })) << "no connection to the test server";
    }
    // Compares with "at least", because polling goes on during the wait and may pass the count
    // between two checks.
    bool waitForRequests(int count, std::chrono::milliseconds deadline = 5s)
    {
        return waitFor([&] { return server->requests().size() >= count; }, deadline);
    }
    QVariant lastErrorFile() { return itemOf(9997, 0); }

    // Declared before the service and therefore destroyed after it, so the client is gone before
    // its server.
    std::unique_ptr<vornvtest::ModbusServerProcess> server;
    std::unique_ptr<ModBusService> service;
};

} // namespace

// Register 4 holds 32, which is bit 5 alone, so item 5 of #1029 becomes 1 and item 4 stays 0. The
// form gets one signal with group, item and value.
TEST_F(ModbusPolling, ChangedInputBitWritesItsItemAndSignalsTheMainFormOnce)
{
    setIo(3, 16);  // 16 inputs as one input register at address 4
    setIo(4, 1);
    setIo(5, 4);
    QtCustomForm form(0, QString(), WId(0), nullptr);
    interpreter1.form = &form;
    QSignalSpy keys(&form, &QtCustomForm::ext_key_signal);
    connectTo({QStringLiteral("--input"), QStringLiteral("4:32")});
    // Several polls must have happened, so that a signal per poll instead of per change would show
    // up in the count.
    ASSERT_TRUE(waitForRequests(4));
    ASSERT_TRUE(waitFor([&] { return keys.size() >= 1; }));
    const auto requests = server->requests();
    // Function 4 reads input registers, as item 4 asks for, and 16 inputs fill exactly one 16-bit
    // register.
    EXPECT_EQ(requests.first().function, 4);
    EXPECT_EQ(requests.first().address, 4);
    EXPECT_EQ(requests.first().count, 1);
    EXPECT_EQ(itemOf(1029, 5).toInt(), 1);
    EXPECT_EQ(itemOf(1029, 4).toInt(), 0);
    // The condition is never true, so this only lets polling run on for 300 ms.
    waitFor([] { return false; }, 300ms);  // later polls of the same value
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys.first(), (QList<QVariant>{1029, 5, 1}));
}

// Sends the same 20 outputs once packed into registers and once as single coils, chosen by item 8
// of the configuration.
TEST_F(ModbusPolling, OutputsAreWrittenAsPackedRegistersOrAsCoils)
{
    struct Row {
        const char *name;
        int mode;
        int function;
        int count;
        QList<int> values;
    };
    // Outputs 0, 1 and 15 give 1 + 2 + 0x8000 = 0x8003. Twenty outputs round up to two whole
    // registers, so output 21 is sent too, as bit 5 of the second one: 0x0020. Coils are sent by
    // exact count, so there the list stops at output 19.
    const Row rows[] = {
        {"registers", 1, 16, 2, {0x8003, 0x0020}},
        {"coils", 0, 15, 20, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QVector<QVariant> outputs(22, 0);
        for (int on : {0, 1, 15, 21})
            outputs[on] = 1;
        setItems(1030, outputs);  // items 22 .. 31 missing: their bits are 0
        setIo(7, 20);
        setIo(8, row.mode);
        setIo(9, 8);
        // Offers two holding registers and twenty coils from address 8 on, so both modes find
        // their target. Each row has a new server, whose first request therefore belongs to that
        // row.
        connectTo({QStringLiteral("--holding"), QStringLiteral("8:0,0"), QStringLiteral("--coils"),
                   QStringLiteral("8:") + QStringLiteral("0,").repeated(19) + QStringLiteral("0")});
        ASSERT_TRUE(waitForRequests(1));
        const auto request = server->requests().first();
        EXPECT_EQ(request.function, row.function);
        EXPECT_EQ(request.address, 8);
        EXPECT_EQ(request.count, row.count);
        EXPECT_EQ(request.values, row.values);
    }
}

TEST_F(ModbusPolling, AnalogueInputsAreSignedUnlessMarkedUnsigned)
{
    // Enabled, also while offline, slave 1, two inputs from address 0.
    setItems(1036, {1, 1, 1, 2, 0});
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        resizeParamGroup(1037, 2);
        // A 1 marks the item as unsigned. The same raw 65535 must then read 65535 in item 0 and -1
        // in item 1.
        systemParam[1037].itemversion = {1, 0};
    }
    connectTo({QStringLiteral("--input"), QStringLiteral("0:65535,65535")});
    ASSERT_TRUE(waitFor([] { return itemOf(1037, 1).toInt() == -1; }));
    EXPECT_EQ(itemOf(1037, 0).toInt(), 65535);
}

TEST_F(ModbusPolling, ExceptionAndTimeOutRaiseTheModbusAlarm)
{
    // The slave address comes from this item, not from the 1 that connectTo() passes to the
    // endpoint, as the line number checked below shows.
    setIo(2, 7);
    setIo(3, 16);
    setIo(4, 1);
    setIo(5, 100);  // outside the server's registers: exception 2
    connectTo({QStringLiteral("--input"), QStringLiteral("0:0")});
    ASSERT_TRUE(waitFor([this] { return lastErrorFile().toString().endsWith(QLatin1String("(Mobus exception: 0x2)")); }))
        << qPrintable(lastErrorFile().toString());
    EXPECT_EQ(itemOf(9997, 1).toInt(), 7 + 1);  // the slave address as the line

    // The tables are unchanged, so the same request now goes to a server that does not answer. The
    // 0x5 is QModbusDevice::TimeoutError.
    connectTo({QStringLiteral("--silent")});
    ASSERT_TRUE(waitFor([this] { return lastErrorFile().toString().endsWith(QLatin1String("(code: 0x5)")); }, 4s))
        << qPrintable(lastErrorFile().toString());
}

// A reply that never finishes frees its endpoint after 2000 ms, and the next tick polls it.
TEST_F(ModbusPolling, SilentEndpointIsPolledAgainAfterTwoSeconds)
{
    setIo(3, 16);
    setIo(4, 1);
    connectTo({QStringLiteral("--silent")});
    // Puts the client's own time-out far beyond the test, so that only the 2000 ms limit of the
    // service can free the endpoint.
    service->endpoints[0].client->setTimeout(60000);
    ASSERT_TRUE(waitForRequests(1));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitForRequests(2, 4s));
    // The clock starts when the request is noticed, a little after it was sent, so the lower bound
    // lies below 2000. The upper one leaves room for the next tick.
    EXPECT_GT(clock.elapsed(), 1700);
    EXPECT_LT(clock.elapsed(), 2600);
}
