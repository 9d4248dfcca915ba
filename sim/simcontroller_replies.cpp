// The simulated controller's answers, one handler per command.
#include "sim/simbytes.h"
#include "sim/simconstants.h"
#include "sim/simcontroller.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

using sim::appendU16;
using sim::appendU32;
using sim::appendU8;

namespace {

// First part of the dotted address in the lowest byte.
quint32 ipv4Word(const QHostAddress &address)
{
    return qbswap(address.toIPv4Address());
}

} // namespace

void SimController::registerReplies()
{
    // Discovery (UDP only): the TCP port and whether another program holds the controller.
    frameHandlers[sim::kDiscovery] = [this](const Received &r) {
        if (r.transport != Transport::Udp)
            return;
        QByteArray data;
        appendU16(data, tcpPort());
        appendU8(data, options.inUse ? 1 : 0);
        reply(r, sim::kDiscovery, data);
    };
    frameHandlers[sim::kDeviceInfo] = [this](const Received &r) {
        QByteArray data;
        for (quint16 word : sim::kVersionWords)
            appendU16(data, word);
        QByteArray model = options.model.toLatin1().left(sim::kModelTextBytes);
        model.append(QByteArray(sim::kModelTextBytes - model.size(), '\0'));
        data.append(model);
        data.append(reinterpret_cast<const char *>(sim::kDeviceId), int(sizeof sim::kDeviceId));
        reply(r, sim::kDeviceInfo, data);
    };
    // Network configuration: the address the program reached us on and the listening port,
    // so the program's connect target stays this controller.
    frameHandlers[sim::kNetworkConfig] = [this](const Received &r) {
        QHostAddress own = options.listenAddress;
        if (client && (own == QHostAddress::AnyIPv4 || own == QHostAddress::Any))
            own = client->localAddress();
        QByteArray data;
        appendU32(data, ipv4Word(own));
        appendU32(data, sim::kNetmaskWord);
        appendU32(data, 0);
        appendU32(data, 0);
        data.append(reinterpret_cast<const char *>(sim::kHardwareAddress), int(sizeof sim::kHardwareAddress));
        appendU8(data, 0);
        appendU8(data, 0);
        appendU16(data, tcpPort());
        reply(r, sim::kNetworkConfig, data);
    };
    // Keep-alive: uptime, clock and two counters, and the in-use flag.
    frameHandlers[sim::kKeepAlive] = [this](const Received &r) {
        QByteArray data;
        appendU32(data, quint32(clock.elapsed() / 1000));
        appendU32(data, sim::kClockHz);
        appendU32(data, quint32(goodFrames));
        appendU32(data, quint32(tcpParser.errorCount() + udpParser.errorCount()));
        appendU8(data, options.inUse ? 1 : 0);
        reply(r, sim::kKeepAlive, data);
    };
    registerMemoryReplies();
    registerFlashFaults();
    registerMotion();
}
