#include "link/modbusservice.h"
#include "link/support/linkfixture.h"
#include "link/tcptool.h"
#include "param/runmode.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QThread>
#include <gtest/gtest.h>

// Scripts and other processes connect by these signatures, misspellings included.
TEST(TCPTool, SignalsAndSlotsKeepTheirNamesAndOrder)
{
    const char *expected[] = {
        "TryConnectSignal()", "UdpRebindSignal()", "m_netlink_signal()", "m_xgoto_signal()", "m_ygoto_signal()",
        "m_zgoto_signal()", "m_agoto_signal()", "m_bgoto_signal()", "m_cgoto_signal()", "m_extrst_signal()",
        "m_spindlectrl_signal()", "modbus_sig()",
        "modubs_wirtereg_sig(int,QModbusDataUnit::RegisterType,int,QList<quint16>)",
        "modubs_readreg_sig(int,QModbusDataUnit::RegisterType,int,int)", "connnect_sig()", "disconnnect_sig()",
        "loaddown_param_sig()", "sigSetDefaultRtu(QString,int,int,int,int,int)", "sigSetDefaultTcp(QString,int,int)",
        "sigAddRtuEndpoint(QString,int,int,int,int,int,int,int,int,int,int,int,int)",
        "sigAddTcpEndpoint(QString,int,int,int,int,int,int,int,int,int)",
        "Disconnected()", "ReadMessage()", "TryConnectSlot()", "tmrKeepAliveTimeout()", "SendData(QByteArray)",
        "sendFrame(QByteArray)", "processPengingDatagram()", "UdpRebind()", "setParam()", "onConnected()",
        "onSocketError(QAbstractSocket::SocketError)",
    };
    const QMetaObject &meta = TCPTool::staticMetaObject;
    EXPECT_STREQ(meta.className(), "TCPTool");
    ASSERT_EQ(meta.methodCount() - meta.methodOffset(), int(std::size(expected)));
    for (int i = 0; i < int(std::size(expected)); ++i) {
        const QMetaMethod method = meta.method(meta.methodOffset() + i);
        EXPECT_EQ(method.methodSignature(), QByteArray(expected[i])) << "method " << i;
        EXPECT_EQ(method.methodType(), i < 21 ? QMetaMethod::Signal : QMetaMethod::Slot) << expected[i];
        EXPECT_EQ(method.access(), QMetaMethod::Public) << expected[i];
    }
}

TEST(TCPTool, PacketsAreDroppedSilentlyWhileOffline)
{
    linktest::setUpLinkParams(QStringLiteral("127.0.0.1"), 1);
    TCPTool link;
    linktest::MessageLog log;
    EXPECT_FALSE(link.sendFrame(QByteArray("\x11", 1)));
    EXPECT_FALSE(link.sendFrame(QByteArray(1412, '\x10')));
    EXPECT_TRUE(log.messages().isEmpty()) << qPrintable(log.messages().join('\n'));
}

// A container has no controller: no timers, sockets or Modbus service, and discovery only
// leaves three device rows.
TEST(TCPTool, ContainerHasNoSocketsAndKeepsThreeDeviceRows)
{
    linktest::setUpLinkParams(QStringLiteral("127.0.0.1"), 1);
    runMode = kContainerMode;
    TCPTool link;
    link.initLink();
    link.BroadcastGetIpCommand(false);
    runMode = kStandaloneMode;
    EXPECT_EQ(link.keepAliveTimer, nullptr);
    EXPECT_EQ(link.reconnectTimer, nullptr);
    EXPECT_EQ(link.modbusService, nullptr);
    EXPECT_TRUE(link.udpSockets.isEmpty());
    EXPECT_EQ(linktest::itemCount(1004), 3);
    EXPECT_EQ(linktest::itemCount(1005), 3);
}

TEST(TCPTool, Ipv4WordsAreWrittenLowestByteFirst)
{
    EXPECT_EQ(formatIpv4(0x0100A8C0u), QStringLiteral("192.168.0.1"));
    EXPECT_EQ(formatIpv4(0xFFFFFFFFu), QStringLiteral("255.255.255.255"));
}

TEST(ModBusService, ConnectFromAnotherThreadRunsOnTheServiceThread)
{
    QThread linkThread;
    ModBusService service;
    service.moveToThread(&linkThread);
    linkThread.start();
    EXPECT_EQ(service.connectModbus(), 1);
    QMetaObject::invokeMethod(&service, [&service] { service.moveToThread(qApp->thread()); },
                              Qt::BlockingQueuedConnection);
    linkThread.quit();
    linkThread.wait();
}
