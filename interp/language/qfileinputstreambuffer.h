#pragma once
// A std::streambuf over a QIODevice, so that the flex scanner can read program files that Qt
// opened. Reads go through the 16 KiB buffer (bulk reads of a whole buffer or more go straight
// to the device); a seek into the bytes still buffered reads nothing again.
#include <QByteArray>
#include <streambuf>

class QIODevice;

class QFileInputStreamBuffer : public std::streambuf {
public:
    static constexpr int kBufferBytes = 16384;

    // The device is not owned; a null device reads as an empty file.
    explicit QFileInputStreamBuffer(QIODevice *device);

protected:
    std::streamsize xsgetn(char *destination, std::streamsize count) override;
    std::streamsize xsputn(const char *source, std::streamsize count) override;
    int_type underflow() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode mode = std::ios_base::in) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode mode = std::ios_base::in) override;

private:
    pos_type seekDevice(qint64 target);
    bool refill();
    void dropWindow();

    QIODevice *device;
    QByteArray buffer;
    qint64 windowStart = 0;  // device offset of the first buffered byte
    qint64 knownEnd = -1;    // device offset where a read found the end of the file
};
