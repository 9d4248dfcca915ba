// The built-ins that talk to the controller directly: FRAM, the factory password, the SPI
// flash with its image of the axis groups #1010 to #1015, and parameter messages.
//
// Flash image at flash address 0:
//   0  u32 LE  total length, these 4 bytes included
//   4  u32 BE  magic 23130
//   8  u32 BE  version 539300401
//   12         for #1010 .. #1015: u32 BE item count, then each item as a streamed QVariant
// Written in 1024-byte chunks into the controller's page buffer, each 4096-byte page
// committed; read back in requests of at most 1024 bytes.
#include "script/builtins.h"

#include "machine/vorn1system.h"
#include "param/constants.h"
#include "param/paramnumbers.h"
#include "param/systemparam.h"
#include "platform/applicationfolder.h"
#include "platform/durablefile.h"
#include "script/constants.h"
#include "script/hostfunctiontable.h"
#include "script/qtexecute.h"
#include "script/texts.h"

#include <QDataStream>
#include <QThread>
#include <QtEndian>
#include <chrono>

using namespace script;

namespace {

QVector<QVariant> groupItems(int number)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return systemParam[number].item;
}

QByteArray flashImage()
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(kParamStreamVersion);
    out << kFlashMagic << kFlashImageVersion;
    for (int k = 0; k < kFlashAxisGroupCount; ++k)
        out << groupItems(kAxisGroupFirstParam + k);
    QByteArray image(kFlashLengthBytes, '\0');
    qToLittleEndian<quint32>(quint32(body.size() + kFlashLengthBytes), image.data());
    return image + body;
}

// Full pages: four chunks, then the commit; the last partial page: its full chunks, one
// remainder chunk, then its commit.
void sendFlashImage(const QByteArray &image)
{
    const int length = image.size();
    const int fullPages = length / kFlashPageBytes;
    for (int page = 0; page < fullPages; ++page) {
        for (int offset = 0; offset < kFlashPageBytes; offset += kFlashChunkBytes)
            machineSystem.sendSpiFlashWrite(offset, image.constData() + page * kFlashPageBytes + offset,
                                            kFlashChunkBytes);
        machineSystem.sendSpiFlashCommit(page);
    }
    const int rest = length % kFlashPageBytes;
    if (rest == 0)
        return;
    const char *pageStart = image.constData() + fullPages * kFlashPageBytes;
    int offset = 0;
    for (; offset + kFlashChunkBytes <= rest; offset += kFlashChunkBytes)
        machineSystem.sendSpiFlashWrite(offset, pageStart + offset, kFlashChunkBytes);
    if (offset < rest)
        machineSystem.sendSpiFlashWrite(offset, pageStart + offset, rest - offset);
    machineSystem.sendSpiFlashCommit(fullPages);
}

void clearFlashBuffer()
{
    std::lock_guard<std::mutex> lock(interpreter1.flashMutex);
    interpreter1.flashBuffer.clear();
}

QByteArray takeFlashBuffer()
{
    std::lock_guard<std::mutex> lock(interpreter1.flashMutex);
    QByteArray bytes = interpreter1.flashBuffer;
    interpreter1.flashBuffer.clear();
    return bytes;
}

// One flash read, answered into interpreter1's buffer whichever interpreter asks. The size
// is noted before the request leaves, so a reply that comes before the wait is not missed;
// the lock is not held while the link takes the packet, because the link appends under it.
// False when no reply came within the bound or the link went offline.
bool flashRequest(quint32 address, int length)
{
    std::unique_lock<std::mutex> lock(interpreter1.flashMutex);
    const int noted = interpreter1.flashBuffer.size();
    lock.unlock();
    machineSystem.sendSpiFlashRead(address, length);
    lock.lock();
    interpreter1.flashReady.wait_for(lock, std::chrono::milliseconds(kFlashReplyWaitMs), [noted] {
        return interpreter1.flashBuffer.size() > noted || !machineSystem.isOnline();
    });
    return interpreter1.flashBuffer.size() > noted;
}

// Reads `length` bytes from flash address 0 in chunks; empty when a chunk did not come.
QByteArray readFlashImage(int length)
{
    clearFlashBuffer();
    const int fullChunks = length / kFlashChunkBytes;
    for (int k = 0; k < fullChunks; ++k) {
        if (!flashRequest(quint32(k) * kFlashChunkBytes, kFlashChunkBytes))
            return {};
    }
    if (length % kFlashChunkBytes != 0
        && !flashRequest(quint32(fullChunks) * kFlashChunkBytes, length % kFlashChunkBytes))
        return {};
    return takeFlashBuffer();
}

// The six item lists of an image's stream part; false on anything short or malformed, so a
// bad image replaces nothing.
bool parseFlashImage(const QByteArray &body, QVector<QVector<QVariant>> &groups)
{
    QDataStream in(body);
    in.setVersion(kParamStreamVersion);
    quint32 magic = 0, version = 0;
    in >> magic >> version;
    if (magic != kFlashMagic || version != kFlashImageVersion)
        return false;
    groups.clear();
    for (int k = 0; k < kFlashAxisGroupCount; ++k) {
        quint32 count = 0;
        in >> count;
        // Every item takes at least five bytes (type and null flag).
        if (in.status() != QDataStream::Ok || count > quint32(body.size()) / 5)
            return false;
        QVector<QVariant> items;
        items.reserve(int(count));
        for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            QVariant item;
            in >> item;
            items.append(item);
        }
        if (in.status() != QDataStream::Ok)
            return false;
        groups.append(items);
    }
    return true;
}

void readParamToSpiflash(const HostCall &call, QVariant &)
{
    clearFlashBuffer();
    if (!flashRequest(0, kFlashHeaderBytes))
        return;
    const QByteArray header = takeFlashBuffer();
    if (header.size() < kFlashHeaderBytes)
        return;
    const quint32 length = qFromLittleEndian<quint32>(header.constData());
    if (length < quint32(kFlashHeaderBytes) || length > quint32(kFlashImageMaxBytes)
        || qFromBigEndian<quint32>(header.constData() + 4) != kFlashMagic
        || qFromBigEndian<quint32>(header.constData() + 8) != kFlashImageVersion)
        return;
    const QByteArray image = readFlashImage(int(length));
    if (image.size() != int(length))
        return;
    const QByteArray body = image.mid(kFlashLengthBytes);
    QVector<QVector<QVariant>> groups;
    if (!parseFlashImage(body, groups))
        return;
    if (!platform::writeFileDurably(applicationFolder() + call.widgetName, body))
        return;
    std::lock_guard<std::mutex> lock(paramMutex);
    for (int k = 0; k < kFlashAxisGroupCount; ++k)
        systemParam[kAxisGroupFirstParam + k].item = groups.at(k);
}

// The reply's bytes as text; empty when none came within the polls.
void readFram(const HostCall &call, QVariant &result)
{
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[kFramParam].value = kFramReadingRequest;
        systemParam[kFramParam].version = -1;
    }
    machineSystem.sendFramRead(call.widgetParam.toInt() & 0xFFFF, call.widgetFunc.toInt() & 0xFFFF);
    auto replied = [] {
        std::lock_guard<std::mutex> lock(paramMutex);
        return systemParam[kFramParam].version >= 0;
    };
    for (int poll = 0; poll < kFramPolls && !replied(); ++poll)
        QThread::msleep(1);
    std::lock_guard<std::mutex> lock(paramMutex);
    result = systemParam[kFramParam].version >= 0 ? systemParam[kFramParam].description : QString();
}

void sendNetMessage(const HostCall &call, QVariant &)
{
    const QStringList parts = call.widgetName.split(QString::fromUtf8(kListSeparator), Qt::KeepEmptyParts);
    if (parts.size() < kNetMessageParts)
        return;
    machineSystem.sendNetMessage(parts.at(0).toInt(), parts.at(1).toInt() & 0xFF, parts.at(2).toInt() & 0xFF,
                                 call.widgetParam);
}

// Bodies that do nothing while the controller is offline.
HostBody whenOnline(void (*body)(const HostCall &, QVariant &))
{
    return [body](const HostCall &call, QVariant &result) {
        if (machineSystem.isOnline())
            body(call, result);
    };
}

} // namespace

void registerControllerBuiltins(HostFunctionTable &table)
{
    table.setBody(QStringLiteral("readFram"), whenOnline(readFram));
    table.setBody(QStringLiteral("setFactoryPassword"), whenOnline([](const HostCall &call, QVariant &) {
                      machineSystem.setFactoryPassword(call.widgetName, call.widgetFunc);
                  }));
    table.setBody(QStringLiteral("writeParamToSpiflash"),
                  whenOnline([](const HostCall &, QVariant &) { sendFlashImage(flashImage()); }));
    table.setBody(QStringLiteral("readParamToSpiflash"), whenOnline(readParamToSpiflash));
    table.setBody(QStringLiteral("readSpiflash"), whenOnline([](const HostCall &call, QVariant &) {
                      clearFlashBuffer();
                      flashRequest(quint32(call.widgetParam.toInt()), call.widgetFunc.toInt() & 0xFFFF);
                  }));
    table.setBody(QStringLiteral("sendNetMessage"), sendNetMessage);
    // No vibration on this platform; the argument is taken as text and not used.
    table.setBody(QStringLiteral("vibrate"), [](const HostCall &call, QVariant &) { call.widgetParam.toString(); });
}
