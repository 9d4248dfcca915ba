#include "interp/language/qfileinputstreambuffer.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>

QFileInputStreamBuffer::QFileInputStreamBuffer(QIODevice *device)
    : device(device), buffer(kBufferBytes, '\0')
{
    setg(buffer.data(), buffer.data(), buffer.data());
}

// Bytes already taken into the get area are handed out first, so that a bulk read after a
// character read neither skips nor repeats anything.
std::streamsize QFileInputStreamBuffer::xsgetn(char *destination, std::streamsize count)
{
    std::streamsize copied = 0;
    const std::streamsize buffered = egptr() - gptr();
    if (buffered > 0 && count > 0) {
        copied = std::min(buffered, count);
        std::memcpy(destination, gptr(), size_t(copied));
        gbump(int(copied));
    }
    if (copied == count || device == nullptr)
        return copied;
    const qint64 read = device->read(destination + copied, count - copied);
    return read > 0 ? copied + read : copied;
}

std::streamsize QFileInputStreamBuffer::xsputn(const char *source, std::streamsize count)
{
    if (device == nullptr)
        return 0;
    const qint64 written = device->write(source, count);
    return written > 0 ? written : 0;
}

std::streambuf::int_type QFileInputStreamBuffer::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (device == nullptr)
        return traits_type::eof();
    const qint64 read = device->read(buffer.data(), kBufferBytes);
    if (read <= 0) {
        setg(buffer.data(), buffer.data(), buffer.data());
        return traits_type::eof();
    }
    setg(buffer.data(), buffer.data(), buffer.data() + read);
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

std::streambuf::pos_type QFileInputStreamBuffer::seekDevice(qint64 target)
{
    if (target < 0 || !device->seek(target))
        return pos_type(off_type(-1));
    setg(buffer.data(), buffer.data(), buffer.data());
    return pos_type(off_type(device->pos()));
}
