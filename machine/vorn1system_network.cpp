// Network configuration, FRAM, SPI flash, parameter messages and the factory access code.
#include "machine/commandpacket.h"
#include "machine/machineparams.h"
#include "machine/vorn1system.h"
#include "param/paramdispatch_deferred.h"
#include "platform/softassert.h"

#include <QDataStream>
#include <QHostInfo>
#include <QStringList>

namespace {

// Sends network settings, FRAM and SPI flash accesses, parameter messages and the two-part access
// code to the controller as command packets. Parameters are read from the shared table, cut or
// padded to the width the packet announces, and passed to emitPacket(). The network configuration
// is the one sender that defers its work, because resolving a host name can block and must wait
// until the parameter lock is free.
constexpr int kIpv4Parts = 4;
constexpr int kHardwareAddressBytes = 6;

quint32 ipv4Word(const QStringList &parts)
{
    quint32 word = 0;
    for (int i = 0; i < kIpv4Parts; ++i)
        word |= (parts.at(i).toUInt() & 0xFFu) << (8 * i);
    return word;
}

} // namespace

quint32 hostToIpv4(const QString &text)
{
    QStringList parts = text.split('.');
    // Four dot-separated parts are taken as a numeric address, so no lookup takes place.
    if (parts.size() == kIpv4Parts)
        return ipv4Word(parts);
    // A lookup may block for seconds: never while this thread holds the parameter table.
    VORNV_SOFT_ASSERT(!ParamWriteSection::isOpenOnThisThread(), 0u);
    const QHostInfo info = QHostInfo::fromName(text);
    if (info.addresses().isEmpty())
        return 0;
    // Only the first address found is used. An IPv6 one such as fe80::1 does not split into four
    // parts and gives 0, the same result as a failed lookup.
    parts = info.addresses().first().toString().split('.');
    return parts.size() == kIpv4Parts ? ipv4Word(parts) : 0;
}

// The items are read now; host names are resolved, and the packet built and sent, once the
// parameter write has released its lock.
void VORN1System::sendNetworkConfig()
{
    QStringList addresses;
    for (int i = 0; i < 4; ++i)
        addresses << machineParam(kNetworkParam, kControllerAddressItem + i).toString();
    const bool flag13 = machineParam(kNetworkParam, kNetworkFlagItem).toBool();
    const bool flag15 = machineParam(kNetworkParam, kUdpQueueCountItem).toBool();
    const int port = machineParam(kNetworkParam, ::kControllerPortItem).toInt();
    // The values are captured by copy because the table may change before this runs; the object
    // itself is captured by pointer and must still exist then.
    runAfterParamUnlock([this, addresses, flag13, flag15, port] {
        CommandPacket packet(machine::kOpNetworkConfig);
        for (const QString &address : addresses)
            packet.u32(hostToIpv4(address));
        for (int i = 0; i < kHardwareAddressBytes; ++i)
            packet.u8(0);
        packet.boolean(flag13);
        packet.boolean(flag15);
        packet.u16(port);
        emitPacket(packet.data());
    });
}

void VORN1System::sendFramRead(int address, int length)
{
    if (isOnline())
        emitPacket(CommandPacket(machine::kOpFramRead).u16(address).u16(length).data());
}

void VORN1System::sendFramWrite(int address, const QString &text)
{
    if (!isOnline())
        return;
    // The length travels in 16 bits, so the text is cut at 65535 bytes to keep the announced size
    // and the data equal.
    const QByteArray data = text.toLatin1().left(0xFFFF);
    emitPacket(CommandPacket(machine::kOpFramWrite).u16(address).u16(data.size()).raw(data).data());
}

void VORN1System::sendFramReadItems()
{
    if (!isOnline())
        return;
    const SystemParamStruct fram = machineParamRecord(kFramParam);
    emitPacket(CommandPacket(machine::kOpFramRead).u16(fram.channel).u16(fram.itemdesc.size()).data());
}

void VORN1System::sendFramWriteItems()
{
    if (!isOnline())
        return;
    const SystemParamStruct fram = machineParamRecord(kFramParam);
    const int count = fram.itemdesc.size();
    CommandPacket packet(machine::kOpFramWrite);
    packet.u16(fram.channel).u16(count);
    // The descriptions set the length, not the values: with 8 descriptions and 5 values, 8 bytes
    // go out and the last three are 0.
    for (int i = 0; i < count; ++i)
        packet.u8(i < fram.item.size() ? fram.item.at(i).toInt() : 0);
    emitPacket(packet.data());
}

void VORN1System::sendNetMessage(int number, int item, int attribute, const QVariant &value)
{
    if (!isOnline() || !value.isValid())
        return;
    QByteArray serialised;
    QDataStream stream(&serialised, QIODevice::WriteOnly);
    stream.setVersion(kParamStreamVersion);
    stream << value;
    // Item and attribute are masked to one byte each so that a negative or large value cannot
    // spill into the neighbouring field; an item of -1 becomes 0xFF.
    const quint32 address = (quint32(number) << machine::kNetMessageNumberShift)
                            + (quint32(item & 0xFF) << machine::kNetMessageItemShift) + quint32(attribute & 0xFF);
    emitPacket(CommandPacket(machine::kOpNetMessage).u32(address).u16(serialised.size()).raw(serialised).data());
}

void VORN1System::sendSpiFlashRead(quint32 address, int length)
{
    if (isOnline())
        emitPacket(CommandPacket(machine::kOpSpiFlashRead).u32(address).u16(length).data());
}

void VORN1System::sendSpiFlashWrite(int offset, const char *data, int length)
{
    // A negative length would make QByteArray measure the data as a zero-terminated string, so it
    // is refused here.
    if (!isOnline() || length < 0)
        return;
    emitPacket(CommandPacket(machine::kOpSpiFlashWrite).u16(offset).u16(length).raw(QByteArray(data, length)).data());
}

void VORN1System::sendSpiFlashCommit(int page)
{
    if (isOnline())
        emitPacket(CommandPacket(machine::kOpSpiFlashCommit).u16(page).data());
}

void VORN1System::setFactoryPassword(const QString &first, const QString &second)
{
    if (!isOnline())
        return;
    CommandPacket packet(machine::kOpFactoryPassword);
    for (const QString &text : {first, second}) {
        // Cutting comes before padding, which keeps the pad count from going negative. Both fields
        // thus have the same fixed width, and the second starts at a known place.
        QByteArray field = text.toLatin1().left(machine::kFactoryCodeBytes);
        field.append(QByteArray(machine::kFactoryCodeBytes - field.size(), '\0'));
        packet.raw(field);
    }
    emitPacket(packet.data());
}
