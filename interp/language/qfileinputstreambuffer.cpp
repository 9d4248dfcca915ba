#include "interp/language/qfileinputstreambuffer.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>

QFileInputStreamBuffer::QFileInputStreamBuffer(QIODevice *device)
    : device(device), buffer(kBufferBytes, '\0')
{
    setg(buffer.data(), buffer.data(), buffer.data());
}

// The buffer holds the device bytes [windowStart, windowStart + egptr() - eback()), and the
// device stands at the window's end. A jump back into the window (every END of a loop) then
// moves the get pointer only and reads nothing again.
bool QFileInputStreamBuffer::refill()
{
    const qint64 start = device->pos();
    // A loop that jumps back at the end of the file would otherwise ask the device for more
    // on every pass; the end found stays known until the device is repositioned.
    if (start == knownEnd)
        return false;
    const qint64 read = device->read(buffer.data(), kBufferBytes);
    if (read <= 0) {
        if (read == 0)
            knownEnd = start;
        return false;  // the bytes of the last window stay valid: the device has not moved
    }
    windowStart = start;
    setg(buffer.data(), buffer.data(), buffer.data() + read);
    return true;
}

void QFileInputStreamBuffer::dropWindow()
{
    knownEnd = -1;
    setg(buffer.data(), buffer.data(), buffer.data());
    windowStart = device != nullptr ? device->pos() : 0;
}

// Bytes already taken into the get area are handed out first, so that a bulk read after a
// character read neither skips nor repeats anything. Reads shorter than the buffer go through
// it, so that the window stays available to later seeks.
std::streamsize QFileInputStreamBuffer::xsgetn(char *destination, std::streamsize count)
{
    std::streamsize copied = 0;
    while (copied < count) {
        const std::streamsize buffered = egptr() - gptr();
        if (buffered > 0) {
            const std::streamsize taken = std::min(buffered, count - copied);
            std::memcpy(destination + copied, gptr(), size_t(taken));
            gbump(int(taken));
            copied += taken;
            continue;
        }
        if (device == nullptr)
            break;
        if (count - copied >= kBufferBytes) {
            const qint64 read = device->read(destination + copied, count - copied);
            dropWindow();
            return read > 0 ? copied + read : copied;
        }
        if (!refill())
            break;
    }
    return copied;
}

std::streamsize QFileInputStreamBuffer::xsputn(const char *source, std::streamsize count)
{
    if (device == nullptr)
        return 0;
    const qint64 written = device->write(source, count);
    if (written <= 0)
        return 0;
    dropWindow();
    return written;
}

std::streambuf::int_type QFileInputStreamBuffer::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (device == nullptr || !refill())
        return traits_type::eof();
    return traits_type::to_int_type(*gptr());
}

// The current position is where the reader stands, not where the device stands: bytes still
// in the get area have been read from the device but not by the reader.
std::streambuf::pos_type QFileInputStreamBuffer::seekoff(off_type offset,
                                                         std::ios_base::seekdir direction,
                                                         std::ios_base::openmode)
{
    if (device == nullptr)
        return pos_type(off_type(-1));
    qint64 target = offset;
    if (direction == std::ios_base::cur)
        target = device->pos() - (egptr() - gptr()) + offset;
    else if (direction == std::ios_base::end)
        target = device->size() + offset;
    return seekDevice(target);
}

std::streambuf::pos_type QFileInputStreamBuffer::seekpos(pos_type position, std::ios_base::openmode)
{
    if (device == nullptr)
        return pos_type(off_type(-1));
    return seekDevice(qint64(off_type(position)));
}

// A target inside the window only moves the get pointer; the device keeps standing at the
// window's end, so the position arithmetic above stays exact.
std::streambuf::pos_type QFileInputStreamBuffer::seekDevice(qint64 target)
{
    if (target < 0)
        return pos_type(off_type(-1));
    const qint64 windowBytes = egptr() - eback();
    if (windowBytes > 0 && target >= windowStart && target <= windowStart + windowBytes
        && device->pos() == windowStart + windowBytes) {
        setg(eback(), eback() + (target - windowStart), egptr());
        return pos_type(off_type(target));
    }
    if (!device->seek(target))
        return pos_type(off_type(-1));
    dropWindow();
    return pos_type(off_type(device->pos()));
}
