// The simulated controller's memories: FRAM, the SPI flash with its page buffer, and the
// factory password.
#include "sim/simbytes.h"
#include "sim/simconstants.h"
#include "sim/simcontroller.h"

using sim::appendU16;
using sim::appendU32;
using sim::u16At;
using sim::u32At;

namespace {

// The part of [offset, offset + length) that lies inside a memory of `size` bytes.
int clippedLength(int offset, int length, int size)
{
    if (offset < 0 || offset >= size || length <= 0)
        return 0;
    return qMin(length, size - offset);
}

} // namespace

void SimController::registerMemoryReplies()
{
    fram = QByteArray(sim::kFramBytes, '\0');
    flashPageBuffer = QByteArray(sim::kFlashPageBytes, sim::kBlankFlashByte);

    // FRAM write: bytes beyond the memory are dropped. No answer.
    frameHandlers[sim::kFramWrite] = [this](const Received &r) {
        const int address = u16At(r.data, 0);
        const QByteArray bytes = r.data.mid(4, u16At(r.data, 2));
        const int length = clippedLength(address, bytes.size(), fram.size());
        fram.replace(address, length, bytes.left(length));
    };
    // FRAM read: the answer carries the address, the length it holds and the bytes.
    frameHandlers[sim::kFramRead] = [this](const Received &r) {
        const int address = u16At(r.data, 0);
        const int length = qMin(clippedLength(address, u16At(r.data, 2), fram.size()), sim::kFlashChunkBytes);
        QByteArray data;
        appendU16(data, quint16(address));
        appendU16(data, quint16(length));
        data.append(fram.mid(address, length));
        reply(r, sim::kFramRead, data);
    };
    // Flash page buffer write, then the commit of the buffer as one 4096-byte page.
    frameHandlers[sim::kFlashWrite] = [this](const Received &r) {
        const int offset = u16At(r.data, 0);
        const QByteArray bytes = r.data.mid(4, qMin<int>(u16At(r.data, 2), sim::kFlashChunkBytes));
        const int length = clippedLength(offset, bytes.size(), flashPageBuffer.size());
        flashPageBuffer.replace(offset, length, bytes.left(length));
    };
    frameHandlers[sim::kFlashCommit] = [this](const Received &r) {
        const int page = u16At(r.data, 0);
        if (page < sim::kFlashPages)
            flashPages[page] = flashPageBuffer;
        flashPageBuffer = QByteArray(sim::kFlashPageBytes, sim::kBlankFlashByte);
    };
    // Flash read from the committed pages; blank flash reads 0xFF.
    frameHandlers[sim::kFlashRead] = [this](const Received &r) {
        const quint32 address = u32At(r.data, 0);
        const int size = sim::kFlashPages * sim::kFlashPageBytes;
        const int length = address >= quint32(size)
                               ? 0
                               : qMin(clippedLength(int(address), u16At(r.data, 4), size), sim::kFlashChunkBytes);
        QByteArray data;
        appendU32(data, address);
        appendU16(data, quint16(length));
        for (int k = 0; k < length; ++k) {
            const int at = int(address) + k;
            const QByteArray page = flashPages.value(at / sim::kFlashPageBytes);
            data.append(page.isEmpty() ? sim::kBlankFlashByte : page.at(at % sim::kFlashPageBytes));
        }
        reply(r, sim::kFlashRead, data);
    };
    frameHandlers[sim::kFactoryPassword] = [this](const Received &r) {
        reply(r, sim::kFactoryPassword, QByteArray(1, char(factoryPasswordResult)));
    };
}
