#include "link/modbusservice.h"
#include "link/tcptool.h"

#include "param/paramgroups.h"
#include "param/systemparam.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

namespace {

int payloadWarnings = 0;

void countPayloadWarnings(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.contains(QStringLiteral("payload too large")))
        ++payloadWarnings;
}

void setOnline(bool online)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    resizeParamGroup(324, 14);
    systemParam[324].item[12] = online;
}

} // namespace

TEST(TCPTool, PacketsAreDroppedOfflineAndWhenTooLarge)
{
    TCPTool link;
    setOnline(false);
    EXPECT_FALSE(link.sendFrame(QByteArray("\x11", 1)));

    setOnline(true);
    payloadWarnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countPayloadWarnings);
    EXPECT_FALSE(link.sendFrame(QByteArray(1411, '\x10')));
    qInstallMessageHandler(previous);
    EXPECT_EQ(payloadWarnings, 1);
    setOnline(false);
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
